// The message-box service of the tests: records every text and its buttons
// and answers with what the test set, in place of the operator.
#pragma once

#include "platform/ui/widgets/MessageBoxService.h"

#include <QString>

#include <vector>

class CRecordingMessageBoxes : public IMessageBoxService {
public:
    int answer = IDOK; // every message box's answer
    QString openFile;  // the pickers' answers (empty: cancelled)
    QString saveFile;
    QString folder;
    std::vector<QString> startFolders; // where each picker was asked to open
    std::vector<QString> texts;        // every message box's text, in order
    std::vector<MessageButtons> buttons;
    std::vector<QString> notWaited; // the texts of boxes shown without waiting (answered the same)
    // Set: a box shown without waiting stays open until AnswerOpen.
    bool answerLater = false;
    std::vector<std::function<void(int)>> open;
    void AnswerOpen(int given)
    {
        auto done = std::move(open.front());
        open.erase(open.begin());
        done(given);
    }

    int MessageBox(QWidget* parent, const QString& text, MessageButtons shown) override;
    void OpenMessageBox(QWidget* parent, const QString& text, MessageButtons shown,
                        std::function<void(int)> done) override;
    QString OpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter) override;
    QString FolderName(QWidget* parent, const QString& caption, const QString& folder) override;
};
