/*
 * Shows one found picture at a time, from disk when it is already whole there, else after fetching
 * it. ShowPicture is the centre: paging, the go button and the end of a download lead to it, and
 * it either shows a file or claims a target and starts a worker. The worker's posts come back
 * through event to OnDownloadState, which closes the worker and shows the result. The row shown
 * and the row being downloaded are kept apart, because the operator can page on while a download
 * runs.
 */
#include "client/snapshot/widgets/CDlgPicPreview.h"

#include "base/CodePage.h"
#include "client/controls/CStPicture.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/core/format/FormatLookup.h"
#include "client/core/format/TextFormat.h"
#include "client/recsearch/DownloadPartial.h"
#include "client/recsearch/RecSearchWorkers.h"
#include "client/snapshot/SnapshotPlace.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>

CDlgPicPreview::CDlgPicPreview(const IFormatLookup& lookup, QWidget* parent, DownloadFactory factory)
    : QDialog(parent), m_lookup(lookup), m_factory(std::move(factory))
{
    // Without a factory from the caller the dialog makes real CDownFile workers.
    if (!m_factory)
        m_factory = [](int kind) { return new CDownFile(kind); };
    setObjectName("191");
    auto* layout = new QVBoxLayout(this);
    m_picture = new CStPicture(this);
    m_picture->setObjectName("1119");
    m_picture->setMinimumSize(588, 440); // 392 x 271 dialog units
    layout->addWidget(m_picture, 1);
    m_position = new QLabel(this);
    m_position->setObjectName("1120");
    m_position->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_position);
    auto* row = new QHBoxLayout;
    m_previous = new QPushButton(this);
    m_previous->setObjectName("1216");
    m_next = new QPushButton(this);
    m_next->setObjectName("1217");
    m_openFolder = new QPushButton(this);
    m_openFolder->setObjectName("1097");
    m_goLabel = new QLabel(this);
    m_goLabel->setObjectName("1122");
    m_goNumber = new QSpinBox(this);
    m_goNumber->setObjectName("1000");
    // Wider than any usual list on purpose of the clamp in OnGo: a typed 0 or a number past the
    // end is accepted here and brought into range there.
    m_goNumber->setRange(-999999, 999999);
    m_go = new QPushButton(LangText(39766), this);
    m_go->setObjectName("1004");
    for (QWidget* w :
         {static_cast<QWidget*>(m_previous), static_cast<QWidget*>(m_next), static_cast<QWidget*>(m_openFolder)})
        row->addWidget(w);
    row->addStretch(1);
    row->addWidget(m_goLabel);
    row->addWidget(m_goNumber);
    row->addWidget(m_go);
    layout->addLayout(row);
    connect(m_previous, &QPushButton::clicked, this, [this] { OnPrevious(); });
    connect(m_next, &QPushButton::clicked, this, [this] { OnNext(); });
    connect(m_openFolder, &QPushButton::clicked, this, [this] { OnOpenFolder(); });
    connect(m_go, &QPushButton::clicked, this, [this] { OnGo(m_goNumber->value()); });
}

// The worker posts to this dialog, so it is stopped and freed before the members go. As the
// download counts as unfinished, its claim is released too.
CDlgPicPreview::~CDlgPicPreview()
{
    CloseDownload();
}

void CDlgPicPreview::SetList(const std::vector<_IDNRecFileInfo>& rows, int row)
{
    m_rows = rows;
    // An empty list also gives row 0, which ShowPicture refuses by its range check.
    m_row = row >= 0 && row < static_cast<int>(rows.size()) ? row : 0;
}

void CDlgPicPreview::OnInitDialog()
{
    setWindowTitle(LangText(39761));
    m_previous->setText(LangText(39762));
    m_next->setText(LangText(39763));
    m_openFolder->setText(LangText(24010));
    m_goLabel->setText(LangText(39765));
    m_placeholder = theApp.GetProgramFolder() + "Theme/Common/Loading.jpg";
    if (!m_rows.empty())
        ShowPicture(m_row);
}

int CDlgPicPreview::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? 1 : 2;
}

std::string CDlgPicPreview::LocalPath(const IFormatLookup& lookup, const _IDNRecFileInfo& record)
{
    // The server names the file in its code page: the name is made UTF-8
    // first, as the download queue makes it, then cleaned.
    const std::string source = AnsiFieldToUtf8(record.path, sizeof(record.path));
    return MakeCaptureFolder(lookup, theApp.GetDownloadPath(), record) + GetFileNameFromPath(source);
}

QString CDlgPicPreview::PositionText() const
{
    return m_position->text();
}

bool CDlgPicPreview::ButtonsEnabled() const
{
    return m_previous->isEnabled() && m_next->isEnabled() && m_openFolder->isEnabled() && m_go->isEnabled();
}

void CDlgPicPreview::EnableButtons(bool enable)
{
    for (QPushButton* button : {m_previous, m_next, m_openFolder, m_go})
        button->setEnabled(enable);
}

void CDlgPicPreview::ShowFile(const std::string& path)
{
    m_picture->SetImage(QString::fromStdString(path));
}

// Tries three sources in order: the file at the row's usual place, a whole download under another
// name, then a new download. The caption, position and go number change first, so they name the
// new row even while the placeholder stands in for its picture.
void CDlgPicPreview::ShowPicture(int row)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    m_row = row;
    const _IDNRecFileInfo& record = m_rows[static_cast<size_t>(row)];
    const std::string idNo = AnsiFieldToUtf8(record.idNo, sizeof(record.idNo));
    // A picture found on a device or the server counts its channel from 1,
    // the names from 0: the caption names the channel the result row names.
    std::string outIdNo, deviceName, channelName;
    GetDevChannelNames(m_lookup, idNo, static_cast<int>(record.channel) - 1, &outIdNo, &deviceName, &channelName);
    // The start is a count of seconds in the day, split by division: 45296 gives 45296 / 3600 =
    // 12, 45296 / 60 % 60 = 34 and 45296 % 60 = 56, shown as 12:34:56.
    const unsigned second = record.beginSecond;
    char caption[512];
    snprintf(caption, sizeof(caption), "%s(%s)(%s) %04u-%02u-%02u %02u:%02u:%02u", deviceName.c_str(),
             channelName.c_str(), GetRecAlarmTypeText(record.recordType, record.searchKind == 2).c_str(), record.year,
             record.month, record.day, second / 3600 % 24, second / 60 % 60, second % 60);
    setWindowTitle(QString::fromUtf8(caption));
    m_position->setText(QString("%1/%2").arg(row + 1).arg(m_rows.size()));
    m_goNumber->setValue(row + 1); // the row shown, as the position counts it
    m_path = LocalPath(m_lookup, record);
    uint64_t size = 0;
    // A file shorter than the record's size is taken as partial and not shown from here; an equal
    // or longer one counts as whole.
    if (GetFileSizeByPath(m_path, &size) && size >= record.fileSize) {
        ShowFile(m_path);
        return;
    }
    // A download of this picture that took a free name beside another
    // file of its name is found there.
    const std::string whole = FindWholeDownload(record, m_path);
    if (!whole.empty()) {
        m_path = whole;
        ShowFile(m_path);
        return;
    }
    // The buttons stay off until the first notice of the running download, where OnDownloadState
    // turns them on again, or until a start fails below.
    EnableButtons(false);
    ShowFile(m_placeholder);
    if (m_download)
        return; // one download at a time; this row's starts when that one ends
    // The library resumes into whatever file the name holds: the download
    // takes only a file it started itself, else a free name beside it.
    if (!ClaimDownloadTarget(record, &m_path)) {
        // Saved at once, since the calls that follow can overwrite errno before the message is
        // built.
        const int error = errno;
        EnableButtons(true);
        m_path.clear();
        ShowMessage(LangText(24012) + LangText(27045) + QString::fromLocal8Bit(std::strerror(error)), this);
        return;
    }
    CDownFile* worker = m_factory(1);
    // From here each failed step hands the claim back, so that no empty file stays behind for a
    // download that never ran.
    if (!worker) {
        ReleaseDownloadClaim(record, m_path);
        EnableButtons(true);
        return;
    }
    worker->Init(this);
    if (!worker->Start(record, m_path)) {
        delete worker;
        ReleaseDownloadClaim(record, m_path);
        EnableButtons(true);
        return;
    }
    // Recorded only after a successful start: a set m_download means a worker that must be
    // stopped, freed and have its claim settled by CloseDownload.
    m_download = worker;
    m_downloadRow = row;
    // A copy of its own, because m_path follows the row shown and changes when the operator pages
    // on.
    m_downloadPath = m_path;
}

// Does nothing without a download, so the destructor can call it at any time. The worker is
// stopped before it is deleted, and the row index is reset last because releasing the claim still
// needs it.
void CDlgPicPreview::CloseDownload(bool finished)
{
    if (!m_download)
        return;
    m_download->Stop();
    delete m_download;
    m_download = nullptr;
    // A download that ends before its first byte leaves no empty file.
    if (!finished && m_downloadRow >= 0 && m_downloadRow < static_cast<int>(m_rows.size()))
        ReleaseDownloadClaim(m_rows[static_cast<size_t>(m_downloadRow)], m_downloadPath);
    m_downloadRow = -1;
    QThread::msleep(10);
}

void CDlgPicPreview::OnDownloadState(int type, int code)
{
    // A post can still be delivered after its worker was closed; with no download running it is
    // dropped.
    if (!m_download)
        return;
    EnableButtons(true);
    // Type 3, or type 1 with code 37, is a finished download; type 1 with another code is a
    // failure, and the other types are progress. So (1, 37) ends well and (1, 5) ends with the
    // error box.
    const bool finished = type == 3 || (type == 1 && code == 37);
    const bool failed = type == 1 && !finished;
    if (!finished && !failed)
        return; // progress
    // Taken before CloseDownload, which sets m_downloadRow to -1 and would make the comparison
    // false. The whole mark below needs the row for the same reason.
    const bool current = m_downloadRow == m_row;
    if (finished && m_downloadRow >= 0 && m_downloadRow < static_cast<int>(m_rows.size()))
        MarkDownloadWhole(m_rows[static_cast<size_t>(m_downloadRow)], m_downloadPath);
    CloseDownload(finished);
    if (finished) {
        if (current)
            ShowFile(m_path);
        else
            ShowPicture(m_row); // the operator moved on: the current row's turn
        return;
    }
    // With an empty path the folder button does nothing, rather than pointing at a file that did
    // not arrive.
    if (current)
        m_path.clear();
    ShowMessage(LangText(24012) + LangText(27045) + QString::fromStdString(GetErrorCodeText(code)), this);
    // The failure belonged to another row; the row on show was waiting behind the placeholder and
    // can now start its own download.
    if (!current)
        ShowPicture(m_row);
}

bool CDlgPicPreview::event(QEvent* event)
{
    return DeliverPosted(event) || QDialog::event(event);
}

void CDlgPicPreview::OnNext()
{
    // Paging wraps round: with 5 rows, row 4 goes on to row 0, and OnPrevious goes from row 0 to
    // row 4.
    if (!m_rows.empty())
        ShowPicture(m_row + 1 >= static_cast<int>(m_rows.size()) ? 0 : m_row + 1);
}

void CDlgPicPreview::OnPrevious()
{
    if (!m_rows.empty())
        ShowPicture(m_row <= 0 ? static_cast<int>(m_rows.size()) - 1 : m_row - 1);
}

void CDlgPicPreview::OnGo(int number)
{
    if (m_rows.empty())
        return;
    const int count = static_cast<int>(m_rows.size());
    // Clamps the 1-based number, then makes it a row: with 5 rows, 0 gives row 0, 3 gives row 2
    // and 9 gives row 4.
    ShowPicture((number <= 0 ? 1 : number > count ? count : number) - 1);
}

void CDlgPicPreview::OnOpenFolder()
{
    if (!m_path.empty())
        ShowFileInFolder(m_path);
}
