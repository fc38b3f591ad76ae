// The pages built in this program read the English texts. (The shared Qt
// test main makes the QApplication before this environment is set up.)
#include "termparam/core/CSollentaApp.h"

#include <gtest/gtest.h>

namespace {

class EnglishPages : public ::testing::Environment {
public:
    void SetUp() override { theSollentaApp().SetLanguage("english"); }
};

const auto* const g_englishPages = ::testing::AddGlobalTestEnvironment(new EnglishPages);

} // namespace
