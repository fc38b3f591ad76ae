// A language whose text of id n reads "T<n>", so golden texts show which id
// a function chose; loaded once for a test suite.
#pragma once

#include "client/core/tests/TestLanguage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TextsLanguageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char tmpl[] = "/tmp/zuq_texts_XXXXXX";
        s_folder = mkdtemp(tmpl);
        std::ofstream out(s_folder + "/texts.txt");
        for (int id = 10000; id <= 99999; ++id)
            out << id << "=T" << id << "\n";
        out.close();
        s_language = new CTestLanguage(s_folder);
    }
    static void TearDownTestSuite()
    {
        delete s_language;
        s_language = nullptr;
        std::filesystem::remove_all(s_folder);
    }

    static inline std::string s_folder;
    static inline CTestLanguage* s_language = nullptr;
};
