// Message boxes, questions and file and folder pickers: every question the
// program puts to the operator goes through one replaceable service, so
// tests answer it without a modal window. The default service shows Qt
// dialogs. User-interface thread only.
#pragma once

#include <QString>

#include <functional>

class QObject;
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

// Shows a box through the service, one box at a time. A box can only be
// asked for while another is open by code that runs in the open box's
// event loop: a handler of something pushed (an alarm, a status, a reply,
// a timer). Such a box never opens inside the open one: a notice (Ok) is
// held and shown once the open box has closed (the same text once), a
// question gets its refusing answer at once (IDCANCEL, or IDNO for YesNo)
// without being shown.
int UiMessageBox(QWidget* parent, const QString& text, MessageButtons buttons);

// Whether a box of UiMessageBox is open (its answer not given yet).
bool IsMessageBoxOpen();
// Runs work once no box of UiMessageBox is open: at once when none is,
// else after the last one closed (in order; dropped when context is gone).
// For a handler of pushed events that would open a window of its own.
void RunWhenNoMessageBox(QObject* context, std::function<void()> work);
