#include "RecordingMessageBoxes.h"

int CRecordingMessageBoxes::MessageBox(QWidget*, const QString& text, MessageButtons shown)
{
    texts.push_back(text);
    buttons.push_back(shown);
    return answer;
}

QString CRecordingMessageBoxes::OpenFileName(QWidget*, const QString&, const QString&, const QString&)
{
    return openFile;
}

QString CRecordingMessageBoxes::SaveFileName(QWidget*, const QString&, const QString&, const QString&)
{
    return saveFile;
}

QString CRecordingMessageBoxes::FolderName(QWidget*, const QString&, const QString&)
{
    return folder;
}
