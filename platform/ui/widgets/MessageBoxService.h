// Message boxes, questions and file and folder pickers: every question the
// program puts to the operator goes through one replaceable service, so
// tests answer it without a modal window. The default service shows Qt
// dialogs. User-interface thread only.
#pragma once

#include <QString>

class QWidget;

// Button results, as the system's callers compare them.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };

class IMessageBoxService {
public:
    virtual ~IMessageBoxService() = default;
    // Shows text with the buttons; returns IDOK, IDCANCEL, IDYES or IDNO.
    virtual int MessageBox(QWidget* parent, const QString& text, MessageButtons buttons) = 0;
    // A file to open or to save, or a folder; the empty text when cancelled.
    virtual QString OpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& path,
                                 const QString& filter) = 0;
    virtual QString FolderName(QWidget* parent, const QString& caption, const QString& folder) = 0;
};

// The service in use (the Qt dialogs unless replaced).
IMessageBoxService& GetMessageBoxService();
// Replaces the service; null restores the Qt dialogs. The service must
// outlive its installation.
void SetMessageBoxService(IMessageBoxService* service);

class CScopedMessageBoxService {
public:
    explicit CScopedMessageBoxService(IMessageBoxService* service) { SetMessageBoxService(service); }
    ~CScopedMessageBoxService() { SetMessageBoxService(nullptr); }
    CScopedMessageBoxService(const CScopedMessageBoxService&) = delete;
    CScopedMessageBoxService& operator=(const CScopedMessageBoxService&) = delete;
};

// Shorthand for GetMessageBoxService().MessageBox.
int UiMessageBox(QWidget* parent, const QString& text, MessageButtons buttons);
