/*
 * Shows one checkable row per entry of AlarmShieldRows, ticked from the shield list, and turns the
 * ticks back into a list of types when the set button is clicked. OnSet sends that list and keeps
 * it in m_sent; the reply enters through OnReplyCB, is posted to the dialog and ends in OnReply,
 * which writes m_sent to the shield list only when errorCode is 0. From a successful send until
 * the reply, m_pending keeps a second send out.
 */
#include "client/alarm/widgets/CDlgAlarmShiledSet.h"

#include "client/alarm/core/AlarmShieldRows.h"
#include "client/alarm/widgets/AlarmTexts.h"
#include "client/model/CVMgrDeviceUserAlarmShield.h"
#include "platform/ui/PostedEvent.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

CDlgAlarmShiledSet::CDlgAlarmShiledSet(CVMgrDeviceUserAlarmShield& shields, QWidget* parent)
    : QDialog(parent), m_shields(shields)
{
    setObjectName("254");
    setWindowTitle(LangQ(69000));
    auto* group = new QGroupBox(this);
    group->setObjectName("1303");
    m_list = new QTreeWidget(group);
    m_list->setObjectName("1232");
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({LangQ(69011), LangQ(69012)});
    m_list->header()->setDefaultAlignment(Qt::AlignLeft);
    m_list->setColumnWidth(0, 80);
    m_list->setColumnWidth(1, 316);
    m_list->setMinimumSize(420, 420);
    const auto& rows = AlarmShieldRows();
    const std::vector<bool> ticks = ShieldTicksFromList(m_shields.GetShieldList());
    // Row, tick and table entry are matched by position alone, and OnSet reads the rows back in
    // this order, so sorting the list or inserting other rows would shield the wrong types.
    for (size_t i = 0; i < rows.size(); ++i) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(1, LangQ(rows[i].textId));
        item->setData(0, Qt::UserRole, rows[i].alarmType);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, ticks[i] ? Qt::Checked : Qt::Unchecked);
        item->setTextAlignment(0, Qt::AlignHCenter);
    }
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_list);
    m_set = new QPushButton(LangQ(60007), this);
    m_set->setObjectName("1");
    auto* exit = new QPushButton(LangQ(10002), this);
    exit->setObjectName("2");
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(m_set);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    connect(m_set, &QPushButton::clicked, this, [this] { OnSet(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

CDlgAlarmShiledSet::~CDlgAlarmShiledSet()
{
    // No reply is posted from here on (one arriving now is released by the
    // library's side exactly once); a pending command is released.
    m_live.Release();
    m_pending.Reset();
}

void CDlgAlarmShiledSet::OnSet()
{
    // The disabled button stops clicks, but OnSet is public; a second send would overwrite m_sent
    // while the first reply is still due.
    if (m_pending)
        return;
    std::vector<bool> ticks;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        ticks.push_back(m_list->topLevelItem(i)->checkState(0) == Qt::Checked);
    // Kept as a member because the rows stay tickable during the wait: OnReply must store what was
    // sent, not what is ticked by then.
    m_sent = ShieldTypesToSend(ticks);
    m_set->setText(LangQ(60012));
    m_set->setEnabled(false);
    const int result = VADERID_MCSetUsrAlarmShield(m_sent.data(), static_cast<int>(m_sent.size()), m_live.User(),
                                                   &CDlgAlarmShiledSet::OnReplyCB, m_pending.Receive());
    if (result != 0 || !m_pending) {
        // Not queued: nothing will answer.
        m_pending.Reset();
        m_set->setText(LangQ(60007));
        m_set->setEnabled(true);
        UiMessageBox(this, LangQ(69002), MessageButtons::Ok);
    }
}

void CDlgAlarmShiledSet::OnReplyCB(_IDNMngCmdMsg* message, void* user)
{
    // Runs on the library's thread, so it touches no widget and only passes the reply on.
    if (message)
        PostToLiveTarget<CDlgAlarmShiledSet>(user, CMngCmdMsgPtr(message));
}

bool CDlgAlarmShiledSet::event(QEvent* event)
{
    return DeliverPosted(event) || QDialog::event(event);
}

void CDlgAlarmShiledSet::OnReply(const _IDNMngCmdMsg& message)
{
    // The command is over whatever its result, so a refused set can be repeated with the ticks
    // still in place.
    m_pending.Reset();
    m_set->setText(LangQ(60007));
    m_set->setEnabled(true);
    if (message.errorCode != 0) {
        UiMessageBox(this, LangQ(69002), MessageButtons::Ok);
        return;
    }
    UiMessageBox(this, LangQ(69001), MessageButtons::Ok);
    // The command takes unsigned types and the shield list signed ones, hence the element-wise
    // copy.
    std::vector<int32_t> types(m_sent.begin(), m_sent.end());
    m_shields.SetShieldList(std::move(types));
}
