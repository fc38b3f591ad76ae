/*
 * Reads points from an Excel sheet into a list and uploads them to the server as map marks, one
 * row at a time. ImportFile fills the list through RowCallback and starts UploadNext, which
 * refuses unfit rows and sends the first fit one. The answer arrives in UploadCallback, is posted
 * to the dialog and reaches OnReply, which notes the result and moves on to the next row. m_row is
 * the read order of the row in hand, not its place on screen, and m_number ties an answer to the
 * latest send.
 */
#include "client/track/widgets/CDlgLoadUserPoint.h"

#include "client/controls/CLogoStatic.h"
#include "client/controls/CXListCtrl.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/export/ExcelOperate.h"
#include "client/model/MyMapInfoRecord.h"
#include "client/track/widgets/CDlgOpMapTabInfo.h"
#include "platform/ui/PostedEvent.h"
#include "platform/ui/widgets/MessageBoxService.h"
#include "serverclient/include/VaderId.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

namespace {

// A row's place in the order the rows were read (and are uploaded in),
// kept in the row: the operator may sort the list while it uploads.
constexpr int kReadOrderRole = Qt::UserRole;

} // namespace

CDlgLoadUserPoint::CDlgLoadUserPoint(QWidget* parent)
    : QDialog(parent), m_list(new CXListCtrl(this)), m_type(new QComboBox(this)), m_sample(new CLogoStatic(this))
{
    memset(&m_record, 0, sizeof m_record);
    setWindowTitle(LangText(80510));
    // The rows read are found again by their read order (UploadRow): the
    // list sorts on a title's click.
    m_list->SetSortable(true);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(LangText(20002), this));
    // The type number travels as item data, and UploadNext reads it back from there, so the texts
    // can change with the language.
    for (int type : {1, 2, 3, 7})
        m_type->addItem(LangText(mapmark::TypeTextId(type)), type);
    m_type->setCurrentIndex(0);
    top->addWidget(m_type);
    top->addWidget(new QLabel(LangText(80269), this));
    m_sample->setFixedSize(40, 20);
    // A COLORREF holds red in its lowest byte, so 255 is pure red.
    SetColour(255);
    top->addWidget(m_sample);
    auto* colour = new QPushButton(LangText(80530), this);
    top->addWidget(colour);
    top->addStretch();
    layout->addLayout(top);
    m_list->setRootIsDecorated(false);
    m_list->InsertColumn(0, LangText(80520), 0, 40);
    m_list->InsertColumn(1, LangText(80521), 0, 70);
    m_list->InsertColumn(2, LangText(80522), 0, 70);
    m_list->InsertColumn(3, LangText(80523), 0, 160);
    m_list->InsertColumn(4, LangText(80524), 0, 80);
    layout->addWidget(m_list);
    auto* buttons = new QHBoxLayout;
    auto* import = new QPushButton(LangText(80511), this);
    auto* close = new QPushButton(LangText(10003), this);
    buttons->addStretch();
    buttons->addWidget(import);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(480, 360);
    connect(import, &QPushButton::clicked, this, [this] { OnImport(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(colour, &QPushButton::clicked, this, [this] {
        const QColor chosen =
            QColorDialog::getColor(QColor(ColourRed(m_colour), ColourGreen(m_colour), ColourBlue(m_colour)), this);
        // A cancelled colour dialog returns an invalid colour, and the old one stays. Red 16,
        // green 32, blue 48 is packed as 0x302010.
        if (chosen.isValid())
            SetColour(static_cast<COLORREF>(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16)));
    });
}

CDlgLoadUserPoint::~CDlgLoadUserPoint()
{
    // The release joins the upload's thread, before the contexts its
    // callback reads go.
    ReleaseUpload();
}

// UploadNext reads m_colour for each record, so a change made during an upload applies to the rows
// not yet sent.
void CDlgLoadUserPoint::SetColour(COLORREF colour)
{
    m_colour = colour;
    m_sample->SetBkColor(colour);
}

void CDlgLoadUserPoint::ReleaseUpload()
{
    m_upload.Reset();
}

void CDlgLoadUserPoint::OnImport()
{
    m_list->DeleteAllItems();
    const QString path =
        GetMessageBoxService().OpenFileName(this, QString(), QString(), LangText(80533) + " (*.xls *.xlsx)");
    if (path.isEmpty())
        return;
    const int result = ImportFile(path);
    if (result == kExcelNoReader)
        ShowMessage(LangText(91500) + QStringLiteral(" ") + QString::fromStdString(ExcelReaderProgramPath()), this);
    else if (result == kExcelTooLarge)
        ShowMessage(LangText(80513).arg(kExcelMaxPartBytes / (1024 * 1024)) + QStringLiteral(" ") + path, this);
    else if (result == kExcelTooMuch)
        ShowMessage(LangText(80514).arg(kExcelMaxSheetCells / (1024 * 1024)).arg(kExcelMaxHandedChars / (1024 * 1024)) +
                        QStringLiteral(" ") + path,
                    this);
    else if (result != 0)
        ShowMessage(LangText(80512) + QStringLiteral(" ") + path, this);
}

// UploadNext runs whatever the reader returned, so rows listed before a failure are still
// uploaded, and the caller shows its message after that. m_rowOfRead is cleared because it
// describes the places of the previous list.
int CDlgLoadUserPoint::ImportFile(const QString& path)
{
    ReleaseUpload();
    m_list->DeleteAllItems();
    ExcelOperate reader;
    const int result = reader.ImportExcel(path, &CDlgLoadUserPoint::RowCallback, this, 0);
    m_row = 0;
    m_rowOfRead.clear();
    m_answered = 0;
    UploadNext();
    return result;
}

void CDlgLoadUserPoint::RowCallback(int, int rowIndex, QString* cells, void* user, int)
{
    // A row with none of the texts a point takes is no point: not listed
    // (a sheet of one cell at its last row hands on a million empty rows).
    if (cells[1].isEmpty() && cells[2].isEmpty() && cells[4].isEmpty())
        return;
    auto* dialog = static_cast<CDlgLoadUserPoint*>(user);
    // The read order is the count of rows listed so far, not the sheet's row index. Skipped rows
    // therefore leave no gaps, and the orders run from 0 up to the count less one, as UploadRow
    // expects.
    const int row = dialog->m_list->GetItemCount();
    dialog->m_list->InsertItem(row, QString::number(rowIndex + 1));
    dialog->m_list->topLevelItem(row)->setData(0, kReadOrderRole, row);
    dialog->m_list->SetItemText(row, 1, cells[1]);
    dialog->m_list->SetItemText(row, 2, cells[2]);
    // The name comes from the fifth cell; the first and fourth cells are not used.
    dialog->m_list->SetItemText(row, 3, cells[4]);
}

// Finds the list row whose read order is m_row, or gives -1. With three rows sorted in reverse,
// order 0 is not at place 0, so the map is built as 2, 1, 0 and gives row 2. Order 1 is found at
// its own place, and order 2 comes from the map as row 0 without another scan.
int CDlgLoadUserPoint::UploadRow() const
{
    const int count = m_list->GetItemCount();
    auto holds = [this, count](int row) {
        return row >= 0 && row < count && m_list->topLevelItem(row)->data(0, kReadOrderRole).toInt() == m_row;
    };
    // Unsorted, the row is at its place; sorted, where the rows were found
    // after the last sort (found again after another).
    if (holds(m_row))
        return m_row;
    const size_t read = static_cast<size_t>(m_row);
    // The remembered place is checked against the row itself, since a sort since then may have
    // moved it.
    if (m_row >= 0 && read < m_rowOfRead.size() && holds(m_rowOfRead[read]))
        return m_rowOfRead[read];
    m_rowOfRead.assign(static_cast<size_t>(count), -1);
    for (int row = 0; row < count; ++row) {
        const int at = m_list->topLevelItem(row)->data(0, kReadOrderRole).toInt();
        if (at >= 0 && at < count)
            m_rowOfRead[static_cast<size_t>(at)] = row;
    }
    return m_row >= 0 && read < m_rowOfRead.size() ? m_rowOfRead[read] : -1;
}

void CDlgLoadUserPoint::UploadNext()
{
    // Rows that cannot be sent get their reason and the next row goes on.
    int row = -1;
    while (m_row < m_list->GetItemCount()) {
        row = UploadRow();
        bool lngOk = false, latOk = false;
        const QString lngText = m_list->GetItemText(row, 1).trimmed();
        const QString latText = m_list->GetItemText(row, 2).trimmed();
        const double lng = lngText.toDouble(&lngOk), lat = latText.toDouble(&latOk);
        const QString name = m_list->GetItemText(row, 3).trimmed();
        int refusal = 0;
        if (!lngOk || !std::isfinite(lng) || std::fabs(lng) > 180)
            refusal = 20008;
        else if (!latOk || !std::isfinite(lat) || std::fabs(lat) > 90)
            refusal = 20009;
        else if (name.isEmpty())
            refusal = 80277;
        if (!refusal)
            break;
        m_list->SetItemText(row, 4, LangText(80525) + QStringLiteral(": ") + LangText(refusal));
        ++m_row;
    }
    if (m_row >= m_list->GetItemCount())
        return;
    m_started = true;
    // The one record is reused for each row, so it is cleared to keep a longer text of the last
    // row from showing through.
    memset(&m_record, 0, sizeof m_record);
    mapmark::SetColour(&m_record, ColourRed(m_colour), ColourGreen(m_colour), ColourBlue(m_colour));
    mapmark::SetType(&m_record, m_type->currentData().toInt());
    mapmark::SetKind(&m_record, mapmark::kKindPoint);
    mapmark::SetLongitudes(&m_record, m_list->GetItemText(row, 1).trimmed().toStdString());
    mapmark::SetLatitudes(&m_record, m_list->GetItemText(row, 2).trimmed().toStdString());
    mapmark::SetName(&m_record, m_list->GetItemText(row, 3).trimmed().toStdString());
    // The new number makes answers to earlier sends stale. The context lives on the heap, so
    // moving its owner into m_contexts leaves the address given to the callback valid.
    auto context = std::make_unique<Context>(Context{this, ++m_number});
    CTcpRequestHandle handle;
    const int result =
        VADERID_MCTCPSetMapTab(&m_record, 1, 0, context.get(), &CDlgLoadUserPoint::UploadCallback, handle.Receive());
    m_contexts.push_back(std::move(context));
    if (result != 0 || !handle) {
        handle.Reset(); // a handle given anyway is released
        // A failed start is reported through the same posted reply as a server answer. Calling
        // OnReply directly would nest one UploadNext inside another for every failing row. An
        // empty handle with result 0 is reported as code 1.
        PostTo(this, UploadReply{result ? result : 1, m_number});
        return;
    }
    m_upload = std::move(handle);
}

// Runs on the upload's thread, so it touches no widget and only posts. For kind 3 the pointer is
// ignored; for other kinds its value is itself the code and is not dereferenced.
void CDlgLoadUserPoint::UploadCallback(int kind, const void* recordOrCode, void* user)
{
    auto* context = static_cast<Context*>(user);
    const int code = kind == 3 ? 3 : static_cast<int>(reinterpret_cast<intptr_t>(recordOrCode));
    PostTo(context->dialog, UploadReply{code, context->number});
}

void CDlgLoadUserPoint::OnReply(int code, int number)
{
    if (number != m_number)
        return;
    // The text must be set before m_row advances, because UploadRow looks up the current m_row.
    m_list->SetItemText(UploadRow(), 4, code == 3 ? LangText(80540) : QString::fromStdString(GetErrorCodeText(code)));
    // Releasing joins the upload's thread, so it is done here in the dialog's event handling and
    // not inside the callback, which would be waiting for itself.
    ReleaseUpload();
    ++m_answered;
    ++m_row;
    UploadNext();
}

// Posted replies are taken out here and lead to OnReply; other events go on to QDialog.
bool CDlgLoadUserPoint::event(QEvent* event)
{
    return DeliverPosted(event) || QDialog::event(event);
}
