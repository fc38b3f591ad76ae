// Linked into every test executable and, in the test build, into every
// benchmark: the process gets a program folder of its own before any
// static object is constructed (TestProgramFolder.h).
#include "testsupport/TestProgramFolder.h"

namespace {
__attribute__((constructor(101))) void MakeProgramFolder()
{
    CTestProgramFolder::ForThisProcess();
}
} // namespace
