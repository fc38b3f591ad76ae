/*
 * Queues incoming messages, shows one at a time and passes the operator's answer to the m_reply
 * callback. AddMessage appends and selects the newest, OnPrevious and OnNext move the selection,
 * and OnHandle answers the selected message and removes it. m_lock guards both the list and
 * m_current, where end() means nothing is selected. Each of these changes is followed by Refresh,
 * which takes the lock itself and therefore runs after the changing block has released it.
 */
#include "client/device/CDlgJT809Event.h"

#include "client/device/DeviceDialogKit.h"
#include "client/model/MainDlgRecords.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QTextEdit>
#include <QVBoxLayout>

#include <iterator>

using namespace devkit;

namespace {

constexpr int kJT809ReplyEmptyText = 91161;

} // namespace

CDlgJT809Event::CDlgJT809Event(QWidget* parent) : QDialog(parent)
{
    setObjectName("263");
    setWindowTitle(T(83390));
    m_current = m_messages.end();
    auto* form = new QFormLayout;
    m_type = Field(form, 83391, "1336");
    m_content = new QTextEdit(this);
    m_content->setObjectName("1337");
    m_content->setReadOnly(true);
    form->addRow(T(83392), m_content);
    m_replyEdit = Field(form, 83393, "1338", false);
    m_count = new QLabel(this);
    m_count->setObjectName("1341");
    form->addRow(T(83394), m_count);
    m_previous = Button(this, "1014", 83395);
    m_next = Button(this, "1015", 83396);
    m_handle = Button(this, "1335", 83397);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {m_previous, m_next, m_handle})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(m_previous, &QPushButton::clicked, this, [this] { OnPrevious(); });
    connect(m_next, &QPushButton::clicked, this, [this] { OnNext(); });
    connect(m_handle, &QPushButton::clicked, this, [this] { OnHandle(); });
    // The buttons stay off until Refresh finds a selected message.
    for (QPushButton* b : {m_previous, m_next, m_handle})
        b->setEnabled(false);
}

CDlgJT809Event::~CDlgJT809Event()
{
    std::lock_guard lock(m_lock);
    m_messages.clear();
}

// Closing only hides the window, so the queue and the selection are still there when it is shown
// again.
void CDlgJT809Event::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}

// Takes ownership: the message must come from new and the caller must not delete it. Null is
// ignored.
void CDlgJT809Event::AddMessage(_tagJT809Message* message)
{
    if (!message)
        return;
    {
        std::lock_guard lock(m_lock);
        m_messages.emplace_back(message);
        // The selection jumps to the new message even if the operator was viewing an older one.
        m_current = std::prev(m_messages.end());
    }
    Refresh();
}

int CDlgJT809Event::Count() const
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_messages.size());
}

// Counts from 0, so the third message gives 2; -1 means none is selected. The cast is needed
// because std::distance wants both iterators of one type, and begin() is a const_iterator in a
// const method.
int CDlgJT809Event::CurrentIndex() const
{
    std::lock_guard lock(m_lock);
    return m_current == m_messages.end()
               ? -1
               : static_cast<int>(std::distance(
                     m_messages.begin(), std::list<std::unique_ptr<_tagJT809Message>>::const_iterator(m_current)));
}

void CDlgJT809Event::Refresh()
{
    std::lock_guard lock(m_lock);
    m_count->setText(QString::number(m_messages.size()));
    if (m_messages.empty() || m_current == m_messages.end()) {
        m_type->clear();
        m_content->clear();
        m_replyEdit->clear();
        for (QPushButton* b : {m_previous, m_next, m_handle})
            b->setEnabled(false);
        return;
    }
    const _tagJT809Message& message = **m_current;
    if (message.command == kJT809PushCommand) {
        m_type->setText(T(83399));
        m_content->setPlainText(Q(jt809::RequestText(message)));
    }
    m_handle->setEnabled(true);
    // With three messages queued and the middle one selected both directions are on; with a single
    // message both are off and only handling is possible.
    m_previous->setEnabled(m_current != m_messages.begin());
    m_next->setEnabled(std::next(m_current) != m_messages.end());
}

void CDlgJT809Event::OnPrevious()
{
    {
        std::lock_guard lock(m_lock);
        if (m_current != m_messages.begin() && m_current != m_messages.end())
            --m_current;
    }
    Refresh();
}

void CDlgJT809Event::OnNext()
{
    {
        std::lock_guard lock(m_lock);
        // The end() test must come first, as std::next may not be applied to end().
        if (m_current != m_messages.end() && std::next(m_current) != m_messages.end())
            ++m_current;
    }
    Refresh();
}

// Only a push command needs an answer; a message with another command is simply removed.
void CDlgJT809Event::OnHandle()
{
    {
        std::lock_guard lock(m_lock);
        if (m_current == m_messages.end())
            return;
        const _tagJT809Message& message = **m_current;
        if (message.command == kJT809PushCommand) {
            // An empty answer answers nothing: it is refused, as an empty
            // text is, and the request stays queued for a real one.
            if (m_replyEdit->text().trimmed().isEmpty()) {
                ShowLangMessage(kJT809ReplyEmptyText, this);
                m_replyEdit->setFocus();
                return;
            }
            std::vector<uint8_t> reply;
            // A reply that does not fit is refused; the request stays queued.
            if (!jt809::BuildReply(message, m_replyEdit->text().toStdString(), &reply)) {
                ShowLangMessage(83398, this);
                return;
            }
            if (m_reply)
                m_reply(kJT809ReplyCommand, reply.data(), static_cast<int>(reply.size()));
        }
        // Erasing frees the message that the reference above points to, so it has to follow the
        // reply. The selection then returns to the oldest one: handling B of A, B, C shows A. In
        // an emptied list begin() equals end(), which is again no selection.
        m_messages.erase(m_current);
        m_current = m_messages.begin();
    }
    Refresh(); // the reply text stays while messages are queued
}
