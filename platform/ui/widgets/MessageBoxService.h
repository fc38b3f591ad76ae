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
enum class MessageButtonWord { Ok, Cancel, Yes, No };

class IMessageBoxService {
public:
    virtual ~IMessageBoxService() = default;
    // Shows text with the buttons; returns IDOK, IDCANCEL, IDYES or IDNO.
    virtual int MessageBox(QWidget* parent, const QString& text, MessageButtons buttons) = 0;
    // Shows the box and returns at once; done gets the answer when it is
    // given, exactly once (0 when the box went with its parent unanswered).
    // The box leaves its window free: the operator may go on working in
    // it, and close it. A service that answers in place (as tests do)
    // may keep this default, which asks MessageBox and answers before it
    // returns.
    virtual void OpenMessageBox(QWidget* parent, const QString& text, MessageButtons buttons,
                                std::function<void(int)> done)
    {
        done(MessageBox(parent, text, buttons));
    }
    // Closes every box of OpenMessageBox not answered yet; each gives its
    // refusing answer (Cancel, No, or OK for a notice), as when the operator
    // closes it. A service that answers in place has none open.
    virtual void CloseOpenBoxes() {}
    // A file to open or to save, or a folder; the empty text when cancelled.
    virtual QString OpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& path,
                                 const QString& filter) = 0;
    virtual QString FolderName(QWidget* parent, const QString& caption, const QString& folder) = 0;
};

// The words on the buttons of the Qt boxes: OK, Cancel, Yes and No are
// named by this function (an empty text keeps Qt's own word); null leaves
// Qt's words.
void SetMessageBoxButtonTexts(std::function<QString(MessageButtonWord)> texts);
// The title of the Qt boxes: named by this function when a box is made (a
// program names itself in the operator's language); an empty text, or
// null, gives the application's display name.
void SetMessageBoxTitle(std::function<QString()> title);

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
// without being shown. While the client closes (EndWindowLoops, WindowLoops.h)
// nothing is shown: a question gets its refusing answer, a notice is
// dropped.
int UiMessageBox(QWidget* parent, const QString& text, MessageButtons buttons);

// The same box without waiting: returns at once, and done gets the answer
// when the operator gives it (never once context has gone, nor when the
// box goes with its parent unanswered). Nothing waits on the stack of
// the caller, so a handler of pushed events asks this way and whatever
// arrives meanwhile is handled as usual. The rule of one box at a time is
// the same: while another box is open a question is refused at once
// (done runs before this returns) and a notice is held.
void UiMessageBoxAsync(QWidget* parent, const QString& text, MessageButtons buttons, QObject* context,
                       std::function<void(int)> done = nullptr);

// Closes every box of UiMessageBoxAsync still open, each with its refusing
// answer, and drops the notices held for later: the client closes with
// nothing left open. A box of UiMessageBox, whose caller waits below on the
// stack, is its window's to close.
void CloseMessageBoxes();

// Whether a box of UiMessageBox or UiMessageBoxAsync is open (its answer
// not given yet).
bool IsMessageBoxOpen();
// Whether a box's own event loop runs (a box of UiMessageBox, whose caller
// waits below it on the stack): a window that would run a loop of its own
// waits for it, never for a box shown without waiting.
bool IsMessageBoxLoopRunning();
// Runs work once no box of UiMessageBox is open: at once when none is,
// else after the last one closed (in order; dropped when context is gone).
// For a handler of pushed events that would open a window of its own.
void RunWhenNoMessageBox(QObject* context, std::function<void()> work);
// Runs work once no box's event loop runs: at once when none does, else
// after it ended, while a box shown without waiting may stay open. For
// work that must not wait for the operator's answer (the re-login).
void RunWhenNoMessageBoxLoop(QObject* context, std::function<void()> work);
