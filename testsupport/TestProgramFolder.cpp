#include "testsupport/TestProgramFolder.h"

#include "base/AppFolders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Entries that are linked rather than copied: programs, libraries and the
// folders of the shared resources (read, never written, by the code under
// test). Everything else (ini templates, the libraries' own small language
// folders) is copied, so a test that writes over it changes only its copy.
bool IsLinked(const fs::directory_entry& entry)
{
    std::error_code error;
    if (entry.is_directory(error))
        return fs::exists(fs::path(ZUQ_RESOURCE_SOURCE_DIR) / entry.path().filename(), error);
    const fs::perms perms = entry.status(error).permissions();
    return (perms & fs::perms::owner_exec) != fs::perms::none || entry.path().extension() == ".so";
}

} // namespace

CTestProgramFolder::CTestProgramFolder() : m_build(GetProgramFolder())
{
    char tmpl[] = "/tmp/zuq_program_XXXXXX";
    if (!mkdtemp(tmpl))
        return;
    const fs::path folder = tmpl;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_build, error)) {
        const fs::path target = folder / entry.path().filename();
        if (IsLinked(entry))
            fs::create_symlink(entry.path(), target, error);
        else if (entry.is_directory(error))
            fs::copy(entry.path(), target, fs::copy_options::recursive, error); // small: language pages
        else if (entry.is_regular_file(error))
            fs::copy_file(entry.path(), target, error);
    }
    m_path = folder.string() + "/";
    setenv(kProgramFolderVariable, m_path.c_str(), 1);
}

CTestProgramFolder::~CTestProgramFolder()
{
    if (m_path.empty())
        return;
    unsetenv(kProgramFolderVariable);
    std::error_code error;
    fs::remove_all(m_path, error);
}

namespace {
CTestProgramFolder* g_processFolder = nullptr;

// Runs after the static objects' destructors (exit runs those first).
__attribute__((destructor(101))) void RemoveProcessFolder()
{
    delete g_processFolder;
    g_processFolder = nullptr;
}
} // namespace

void CTestProgramFolder::ForThisProcess()
{
    if (!g_processFolder)
        g_processFolder = new CTestProgramFolder();
}
