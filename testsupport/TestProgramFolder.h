// A program folder of the test process's own.
//
// The constructor makes a folder under /tmp and fills it from the build's
// program folder: the programs and libraries there and the shared resource
// folders are linked, everything else (ini templates, pictures, the
// libraries' own language folders) copied.
// It then points ZUQ_PROGRAM_FOLDER at it (AppFolders.h), so every module
// of the process finds its templates, texts and themes as before, while
// what the code under test writes there (logs, settings, language folders)
// stays out of the build. The destructor removes the folder.
//
// One per process, made before any static object of the test executable
// is constructed (so a global such as the client's application object
// already reads the moved folder) and removed after the last is destroyed:
// CTestProgramFolder::ForThisProcess, which the test mains call through a
// constructor function.
#pragma once

#include <string>

class CTestProgramFolder {
public:
    CTestProgramFolder();
    ~CTestProgramFolder();
    CTestProgramFolder(const CTestProgramFolder&) = delete;
    CTestProgramFolder& operator=(const CTestProgramFolder&) = delete;

    // Makes the process's folder at load time and removes it at exit.
    static void ForThisProcess();

    // The temporary program folder, ending in "/"; empty when it could not
    // be made (the build's folder is then used).
    const std::string& Path() const { return m_path; }
    // The build's program folder, ending in "/".
    const std::string& BuildFolder() const { return m_build; }

private:
    std::string m_path;
    std::string m_build;
};
