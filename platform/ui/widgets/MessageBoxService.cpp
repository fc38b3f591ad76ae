#include "MessageBoxService.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {

class CQtMessageBoxService : public IMessageBoxService {
public:
    int MessageBox(QWidget* parent, const QString& text, MessageButtons buttons) override
    {
        QMessageBox::StandardButtons set = QMessageBox::Ok;
        QMessageBox::Icon icon = QMessageBox::Information;
        switch (buttons) {
        case MessageButtons::Ok:
            break;
        case MessageButtons::OkCancel:
            set = QMessageBox::Ok | QMessageBox::Cancel;
            icon = QMessageBox::Question;
            break;
        case MessageButtons::YesNo:
            set = QMessageBox::Yes | QMessageBox::No;
            icon = QMessageBox::Question;
            break;
        case MessageButtons::YesNoCancel:
            set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            icon = QMessageBox::Question;
            break;
        }
        QMessageBox box(icon, QApplication::applicationDisplayName(), text, set, parent);
        switch (box.exec()) {
        case QMessageBox::Ok:
            return IDOK;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        default:
            return buttons == MessageButtons::Ok ? IDOK : buttons == MessageButtons::YesNo ? IDNO : IDCANCEL;
        }
    }

    QString OpenFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) override
    {
        return QFileDialog::getOpenFileName(parent, caption, folder, filter);
    }

    QString SaveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter) override
    {
        return QFileDialog::getSaveFileName(parent, caption, path, filter);
    }

    QString FolderName(QWidget* parent, const QString& caption, const QString& folder) override
    {
        return QFileDialog::getExistingDirectory(parent, caption, folder);
    }
};

CQtMessageBoxService g_qtService;
IMessageBoxService* g_service = &g_qtService; // user-interface thread only

} // namespace

IMessageBoxService& GetMessageBoxService()
{
    return *g_service;
}

void SetMessageBoxService(IMessageBoxService* service)
{
    g_service = service ? service : &g_qtService;
}

int UiMessageBox(QWidget* parent, const QString& text, MessageButtons buttons)
{
    return GetMessageBoxService().MessageBox(parent, text, buttons);
}
