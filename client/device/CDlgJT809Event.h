// The superior platform's inspection requests: queued as they arrive,
// paged through, and answered one by one (login data 4098 through the
// reply function the main window gives). Closing only hides the window.
// User-interface thread only.
#pragma once

#include <QDialog>

#include <functional>
#include <list>
#include <memory>
#include <mutex>

struct _tagJT809Message;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

class CDlgJT809Event : public QDialog {
public:
    // (command, data, length) → 0 when sent.
    using ReplyFn = std::function<int(int, const void*, int)>;
    explicit CDlgJT809Event(QWidget* parent = nullptr);
    ~CDlgJT809Event() override;

    void SetReplyFunction(ReplyFn reply) { m_reply = std::move(reply); }
    // Takes the block over, appends it and makes it the current one.
    void AddMessage(_tagJT809Message* message);
    void OnPrevious();
    void OnNext();
    void OnHandle();

    int Count() const;
    int CurrentIndex() const;
    QLineEdit* TypeField() const { return m_type; }
    QTextEdit* Content() const { return m_content; }
    QLineEdit* ReplyEdit() const { return m_replyEdit; }
    QPushButton* Previous() const { return m_previous; }
    QPushButton* Next() const { return m_next; }
    QPushButton* Handle() const { return m_handle; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Refresh();

    mutable std::recursive_mutex m_lock;
    std::list<std::unique_ptr<_tagJT809Message>> m_messages;
    std::list<std::unique_ptr<_tagJT809Message>>::iterator m_current;
    ReplyFn m_reply;
    QLineEdit* m_type;
    QTextEdit* m_content;
    QLineEdit* m_replyEdit;
    QLabel* m_count;
    QPushButton* m_previous;
    QPushButton* m_next;
    QPushButton* m_handle;
};
