/*
 * Answers message boxes and pickers at once from preset fields, recording what was asked, so no
 * window opens and no test blocks. With answerLater set, boxes shown without waiting queue their
 * callbacks until the test answers them, oldest first.
 */
#include "testsupport/RecordingMessageBoxes.h"

int CRecordingMessageBoxes::MessageBox(QWidget*, const QString& text, MessageButtons shown)
{
    texts.push_back(text);
    buttons.push_back(shown);
    return answer;
}

void CRecordingMessageBoxes::OpenMessageBox(QWidget* parent, const QString& text, MessageButtons shown,
                                            std::function<void(int)> done)
{
    notWaited.push_back(text);
    if (answerLater) {
        // This path bypasses MessageBox, so it records text and buttons itself to keep both lists
        // in step.
        texts.push_back(text);
        buttons.push_back(shown);
        open.push_back(std::move(done));
        return;
    }
    // Here done runs before this function returns, so the caller must be ready for its answer
    // already.
    done(MessageBox(parent, text, shown));
}

QString CRecordingMessageBoxes::OpenFileName(QWidget*, const QString&, const QString& start, const QString&)
{
    startFolders.push_back(start);
    return openFile;
}

QString CRecordingMessageBoxes::SaveFileName(QWidget*, const QString&, const QString& start, const QString&)
{
    startFolders.push_back(start);
    return saveFile;
}

QString CRecordingMessageBoxes::FolderName(QWidget*, const QString&, const QString& start)
{
    startFolders.push_back(start);
    return folder;
}
