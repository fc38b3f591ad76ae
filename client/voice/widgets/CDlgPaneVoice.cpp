/*
 * Gives the voice panes their common list, context menu and drop handling, and leaves what a drop
 * or a status means to the derived pane. A drag passes through DropFormat, which picks the format,
 * and AcceptsDrop, which checks the bytes; dropEvent then hands them to Drop, which calls
 * OnDropChannel or OnDropNode. Posted statuses come in through event. The list fills the pane, and
 * its row data is the key by which FindRow finds a row.
 */
#include "client/voice/widgets/CDlgPaneVoice.h"

#include "client/controls/CXListCtrl.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/services/DevDragData.h"
#include "client/voice/widgets/IVoicePaneOwner.h"
#include "platform/ui/PostedEvent.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QResizeEvent>

#include <cstring>

namespace {

constexpr const char* kDevChnDragFormat = "V_DEV_CHN_DRAG";

// Splits eight bytes into two 32-bit numbers in the machine's own byte order; on any other length
// it returns false and leaves a and b as they were. On a little-endian machine 03 00 00 00 07 00
// 00 00 gives 3 and 7, which a node drop reads as kind 3, id 7.
bool ReadPair(const QByteArray& bytes, int32_t* a, int32_t* b)
{
    if (bytes.size() != 8)
        return false;
    std::memcpy(a, bytes.constData(), 4);
    std::memcpy(b, bytes.constData() + 4, 4);
    return true;
}

} // namespace

CDlgPaneVoice::CDlgPaneVoice(const CClientModel& model, const CVoiceSessions& voice, IVoicePaneOwner* owner, int listId,
                             const std::vector<std::pair<int, int>>& columns, QWidget* parent)
    : QWidget(parent), m_model(model), m_voice(voice), m_owner(owner), m_list(new CXListCtrl(this))
{
    m_list->setObjectName(QString::number(listId));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setRootIsDecorated(false);
    m_list->setAcceptDrops(false); // the pane is the drop target
    // The counter ends at the number of visible columns: after three it is 3, and the hidden two
    // take places 3 and 4.
    for (const auto& [text, width] : columns)
        m_list->InsertColumn(m_visibleColumns++, LangText(text), CXListCtrl::LVCFMT_LEFT, width);
    m_list->InsertColumn(m_visibleColumns, "Relation", CXListCtrl::LVCFMT_LEFT, 0);
    m_list->InsertColumn(m_visibleColumns + 1, "Status", CXListCtrl::LVCFMT_LEFT, 0);
    m_list->SetHiddenColumns(m_visibleColumns, m_visibleColumns + 1);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (m_list->GetItemCount() == 0)
            return;
        QMenu menu(this);
        FillMenu(&menu);
        if (!menu.isEmpty())
            menu.exec(m_list->viewport()->mapToGlobal(at));
    });
    setAcceptDrops(true);
}

CVDvsDevice* CDlgPaneVoice::FindDevice(int deviceId) const
{
    return m_model.devices.FindDevice(deviceId);
}

QString CDlgPaneVoice::GroupName(CVDvsDevice* device) const
{
    // A null device or an unknown group gives an empty name; a long name is cut to 260 characters.
    CVDevGroup* group = device ? m_model.devices.FindGroup(device->GetGroupId()) : nullptr;
    return group ? QString::fromStdString(group->GetName()).left(260) : QString();
}

int CDlgPaneVoice::FindRow(int data) const
{
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        if (m_list->GetRowData(row) == data)
            return row;
    return -1;
}

bool CDlgPaneVoice::AcceptsDrop(const QString& format, const QByteArray& bytes) const
{
    int32_t a = 0, b = 0;
    if (!ReadPair(bytes, &a, &b))
        return false;
    if (format == kDevChnDragFormat)
        return true;
    return format == kDevNodeDragFormat && AcceptsNodeKind(a);
}

void CDlgPaneVoice::Drop(const QString& format, const QByteArray& bytes)
{
    if (!AcceptsDrop(format, bytes))
        return;
    int32_t a = 0, b = 0;
    // The result needs no check, since AcceptsDrop has read the same bytes.
    ReadPair(bytes, &a, &b);
    if (format == kDevChnDragFormat)
        OnDropChannel(a, b);
    else
        OnDropNode(a, b);
}

namespace {
// The format of the mime data the pane takes, or an empty text.
QString DropFormat(const QMimeData* mime)
{
    if (!mime)
        return {};
    // Channel data wins when both formats are present.
    if (mime->hasFormat(kDevChnDragFormat))
        return kDevChnDragFormat;
    if (mime->hasFormat(kDevNodeDragFormat))
        return kDevNodeDragFormat;
    return {};
}
} // namespace

void CDlgPaneVoice::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends no moves and no drop to a widget that ignored the enter, so unfit bytes are turned
    // away here.
    const QString format = DropFormat(event->mimeData());
    if (!format.isEmpty() && AcceptsDrop(format, event->mimeData()->data(format)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CDlgPaneVoice::dragMoveEvent(QDragMoveEvent* event)
{
    const QString format = DropFormat(event->mimeData());
    if (!format.isEmpty() && AcceptsDrop(format, event->mimeData()->data(format)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CDlgPaneVoice::dropEvent(QDropEvent* event)
{
    const QString format = DropFormat(event->mimeData());
    if (format.isEmpty())
        return;
    event->acceptProposedAction();
    Drop(format, event->mimeData()->data(format));
}

bool CDlgPaneVoice::event(QEvent* event)
{
    // An event DeliverPosted takes ends here; the rest must reach QWidget::event, which calls the
    // drag, drop and resize handlers.
    return DeliverPosted(event) || QWidget::event(event);
}

void CDlgPaneVoice::resizeEvent(QResizeEvent* event)
{
    m_list->setGeometry(0, 0, event->size().width(), event->size().height());
    QWidget::resizeEvent(event);
}
