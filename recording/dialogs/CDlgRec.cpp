/*
 * Builds the settings dialog, its frameless variant and the channel list, and moves values between
 * their widgets and the recording manager. The settings side reads the split minutes when it is
 * built and writes them on acceptance, after the embedded disk view has agreed to its own changes.
 * The frameless variant runs the plain constructor first, then restyles those widgets and swaps
 * the OK button. The channel list is a snapshot, taken when it is built and again at each press of
 * its button.
 */
#include "recording/dialogs/CDlgRec.h"

#include "base/AppFolders.h"
#include "platform/stordel/widgets/StordelDiskView.h"
#include "recording/CRecMgr.h"
#include "recording/IRecTexts.h"
#include "recording/dialogs/SkinControls.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString Text(int id)
{
    return QString::fromStdString(IRecGetText(id));
}

// The box is not editable, so these are the only values accept() can store. SelectSplitTime()
// relies on "30" being at index 1.
const char* const kSplitItems[] = {"15", "30", "45", "60"};

} // namespace

void CRecDialogBase::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepting the event ends it here; QDialog's own handler would click the default button.
        // Other keys, such as Escape, still reach that handler.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

CDlgRec::CDlgRec(void** dialogOut, int topOffset)
{
    setObjectName("9000");
    if (dialogOut)
        *dialogOut = this;
    // The offset adds height and, below, top margin, which leaves a free strip for the frameless
    // variant's title: 452 + 27 = 479.
    resize(489, 452 + topOffset);
    m_disk = new QGroupBox(this);
    m_disk->setObjectName("9001");
    m_record = new QGroupBox(this);
    m_record->setObjectName("9002");
    m_splitLabel = new QLabel(m_record);
    m_splitLabel->setObjectName("9003");
    m_splitLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_minutesLabel = new QLabel(m_record);
    m_minutesLabel->setObjectName("9005");
    m_split = new QComboBox(m_record);
    m_split->setObjectName("9007");
    for (const char* item : kSplitItems)
        m_split->addItem(item);
    m_ok = new QPushButton(this);
    m_ok->setObjectName("1");
    // An auto-default button with the focus would take Enter itself, before the dialog's
    // keyPressEvent() could swallow it.
    m_ok->setAutoDefault(false);
    auto* row = new QHBoxLayout(m_record);
    row->addWidget(m_splitLabel);
    row->addWidget(m_split, 1);
    row->addWidget(m_minutesLabel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8 + topOffset, 12, 8);
    layout->addWidget(m_disk, 1);
    layout->addWidget(m_record);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &CDlgRec::accept);
    // m_view starts at 0, and accept() skips the disk view while it is 0.
    STO_CreateDiskView(m_disk, &m_view);
    SetTexts();
    SelectSplitTime();
}

void CDlgRec::SetTexts()
{
    setWindowTitle(Text(10001));
    m_disk->setTitle(Text(10002));
    m_record->setTitle(Text(10003));
    m_splitLabel->setText(Text(10004));
    m_minutesLabel->setText(Text(10005));
    m_ok->setText(Text(10006));
}

// An exact match only: "4" must not select "45".
void CDlgRec::SelectSplitTime()
{
    const QString current = QString::number(CRecMgr::GetInstance()->GetSplitTime());
    const int index = m_split->findText(current, Qt::MatchExactly);
    if (index >= 0) {
        m_split->setCurrentIndex(index);
        return;
    }
    // A running value of 20, for example, matches no item. The 30 is written here already, so it
    // stays even when the user then cancels the dialog.
    m_split->setCurrentIndex(1);
    IRecWriteSplitTime(30);
}

void CDlgRec::accept()
{
    // The disk view goes first because its refusal must leave the split time unwritten.
    if (m_view != 0 && STO_ApplyDiskView(m_view) != 0)
        return; // the disk view refused: the dialog stays, nothing stored
    IRecWriteSplitTime(m_split->currentText().toInt());
    QDialog::accept();
}

// ---- The frameless skin -----------------------------------------------------

CDlgRecOCX::CDlgRecOCX(void** dialogOut) : CDlgRec(dialogOut, 27)
{
    setObjectName("9004");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    m_title = new CLabel(this);
    m_title->setObjectName("9012");
    m_title->setGeometry(9, 3, 216, 22);
    m_title->SetFontName("Arial");
    m_title->SetFontSize(15);
    m_title->SetTextColor(Qt::black);
    m_title->SetBkColor(QColor(230, 239, 248));
    m_title->SetFontBold(true);
    m_title->SetText(Text(10001));
    m_close = new CVxSkinButton(this);
    m_close->setObjectName("9011");
    // The address of a function in this library finds the library's own folder, not the host
    // program's. No separator is added, so the folder must come with its trailing one.
    const QString images =
        QString::fromStdString(GetModuleFolderOf(reinterpret_cast<const void*>(&IRecGetText))) + "LoadingImage/";
    m_close->SetSkin(images + "btnclose.bmp", 1, false, 0, false);
    // The base constructor has already set the width: 489 - 27 = 462, which leaves 9 pixels to the
    // right of the button.
    m_close->setGeometry(width() - 27, 6, 18, 18);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // The OK button of the skin replaces the plain one.
    auto* ok = new CVxSkinButton(this);
    ok->setObjectName("1");
    ok->SetSkin(images + "btnnomal.bmp", 1, false, 0, false);
    ok->setText(m_ok->text());
    ok->setMinimumSize(93, 26);
    // The search also goes into nested layouts, so it finds the button row. The old layout item it
    // returns belongs to the caller, hence the delete. The text must be copied before the plain
    // button is destroyed.
    delete m_ok->parentWidget()->layout()->replaceWidget(m_ok, ok);
    delete m_ok;
    m_ok = ok;
    // The connection to accept() went with the deleted button and has to be made again.
    connect(ok, &QPushButton::clicked, this, &CDlgRec::accept);
    for (QLabel* label : {m_splitLabel, m_minutesLabel}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(p);
    }
}

// Each fill covers the inside of the one before, leaving a one-pixel border, a pale frame and a
// white body. At 489 x 479 the body is 477 x 441, starting at (6, 32).
void CDlgRecOCX::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 64, 64));
    painter.fillRect(rect().adjusted(1, 1, -1, -1), QColor(230, 239, 248));
    painter.fillRect(rect().adjusted(6, 32, -6, -6), Qt::white);
}

void CDlgRecOCX::mousePressEvent(QMouseEvent* event)
{
    // Only a left press above y = 35 starts a drag; 35 is also the layout's top margin, 8 + 27.
    m_dragging = event->button() == Qt::LeftButton && event->position().y() < 35;
    // The pointer's distance from the window corner stays fixed during the drag. With the corner
    // at (100, 200) and a press at (150, 210) it is (50, 10), so a move to (170, 230) puts the
    // corner at (120, 220).
    m_dragFrom = event->globalPosition().toPoint() - frameGeometry().topLeft();
    CDlgRec::mousePressEvent(event);
}

void CDlgRecOCX::mouseMoveEvent(QMouseEvent* event)
{
    // m_dragging stays set after the release, so the button state is tested too.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragFrom);
    CDlgRec::mouseMoveEvent(event);
}

// ---- The channel list ----------------------------------------------------------

CDlgInfo::CDlgInfo(void** dialogOut)
{
    setObjectName("9003");
    if (dialogOut)
        *dialogOut = this;
    resize(489, 455);
    m_list = new QTreeWidget(this);
    m_list->setObjectName("9009");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setColumnCount(6);
    QStringList titles;
    // Six consecutive text ids, one for each of the six columns, in column order.
    for (int id = 10012; id <= 10017; ++id)
        titles << Text(id);
    m_list->setHeaderLabels(titles);
    const int widths[6] = {40, 70, 60, 70, 70, 155};
    for (int i = 0; i < 6; ++i)
        m_list->setColumnWidth(i, widths[i]);
    m_ok = new QPushButton(this);
    m_ok->setObjectName("1");
    m_ok->setAutoDefault(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    setWindowTitle(Text(10011));
    m_ok->setText(Text(10022));
    connect(m_ok, &QPushButton::clicked, this, &CDlgInfo::Refresh); // refreshes, does not close
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { OnDblclkList(item); });
    Refresh();
}

void CDlgInfo::Refresh()
{
    // Clearing deletes the items, so the selection is lost and no item pointer may be kept across
    // a refresh.
    m_list->clear();
    int number = 1;
    for (const CRecMgr::ChannelRow& row : CRecMgr::GetInstance()->FillInfoList()) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, QString::number(number++));
        item->setText(1, QString::fromStdString(row.deviceName));
        // The column's title text also serves as the prefix of the channel number.
        item->setText(2, Text(10014) + QString::number(row.channel));
        item->setText(3, Text(row.statusFlag ? 10018 : 10019));
        item->setText(4, Text(row.recordType != 0 ? 10021 : 10020));
        item->setText(5, QString::fromStdString(row.path));
    }
}

// Opens the folder of the file being written.
void CDlgInfo::OnDblclkList(QTreeWidgetItem* item)
{
    if (!item || item->text(5).isEmpty())
        return;
    // Only the folder part is opened: "/a/b/c.zrec" opens "/a/b".
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(item->text(5)).absolutePath()));
}
