// What an operator checks in a window's picture, for window tests: every
// text the window shows comes from the language files of the language it
// runs in, and no text is cut by its widget.
//
//   CLanguageTextSet english(theApp.GetProgramFolder() + "Language/english");
//   EXPECT_THAT_WINDOW_TEXTS(window, english, {"Bus 1", "rec C"});
//
// Captions (labels, buttons, check boxes, group boxes, tabs, list and table
// headers, the window title) must be made of the language's texts: after
// every language text and every data text the test names is taken out of a
// caption, no letter may remain. Figures, times and punctuation are data
// anyway. Every other text (edits, list cells, combo boxes) may hold any
// data, but never a letter of the other script: no Chinese character in an
// English window, and no Latin word in a Chinese one that neither the
// language nor the data names.
//
// A caption is cut when its font's width of the text (of its longest line)
// passes the room its widget gives it: the contents rectangle of a label,
// the size hint of a button or check box against its size, a header
// section's size, a tab's rectangle, a read-only field's frame (its value
// cannot be scrolled by typing), a tree cell's rectangle (a tree elides
// its cells' texts in place). A caption, edit, choice or list is cut too when
// its parents show only part of it (a page wider than the frame it lies
// in); what a scroll area holds scrolls and is not cut.
#pragma once

#include <QString>
#include <QStringList>

#include <set>
#include <string>
#include <vector>

class QWidget;

class CLanguageTextSet {
public:
    CLanguageTextSet() = default;
    // Every "id=text" of the folder's *.txt files (the "\n", "\t" and "\\"
    // escapes of the language library undone).
    explicit CLanguageTextSet(const std::string& folder);
    void AddFolder(const std::string& folder);
    bool Chinese() const { return m_chinese; }
    void SetChinese(bool chinese) { m_chinese = chinese; }
    const std::vector<QString>& Texts() const { return m_byLength; }
    bool Empty() const { return m_byLength.empty(); }

private:
    std::set<QString> m_texts;
    std::vector<QString> m_byLength; // longest first
    bool m_chinese = false;
};

// One line per miss: the widget (class and object name), the text and what
// is wrong with it. Only widgets visible in root are looked at.
std::vector<std::string> CheckWindowTexts(const QWidget* root, const CLanguageTextSet& language,
                                          const QStringList& data = {});

// The misses as one message for a test's failure output.
std::string JoinMisses(const std::vector<std::string>& misses);

#define EXPECT_THAT_WINDOW_TEXTS(window, language, ...)                                                                \
    do {                                                                                                               \
        const std::vector<std::string> zuqMisses = CheckWindowTexts(&(window), (language), ##__VA_ARGS__);             \
        EXPECT_TRUE(zuqMisses.empty()) << JoinMisses(zuqMisses);                                                       \
    } while (0)
