/*
 * Runs the downloads list as a queue in which the rows themselves are the entries, each holding
 * the address of its record. Queue settles names and adds rows; a row added while nothing runs
 * starts at once, the others wait. Posts from the running download arrive in OnDownloadState,
 * which updates the row, ends the download and starts the next waiting row. m_down and m_downRow
 * describe the running download together and have to be set and cleared together. The file name is
 * claimed at the start of a download, and an unused claim is given back at its end.
 */
#include "client/recsearch/CRecDownloadQueue.h"

#include "base/CodePage.h"
#include "base/TickClock.h"
#include "client/controls/CDragListCtrl.h"
#include "client/core/CObjPool.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/core/format/TextFormat.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/recsearch/DownloadPartial.h"
#include "client/recsearch/RecSearchRows.h"
#include "client/recsearch/RecSearchTexts.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <cstring>
#include <filesystem>

namespace {

constexpr DWORD kProgressMs = 100;

// A label's text ending in one colon, whether or not the language's text
// brings its own (ASCII or full-width).
std::string LabelText(int id)
{
    std::string text = GetLangText(id);
    const std::string wide = "\xEF\xBC\x9A"; // the full-width colon
    // The full-width colon is three bytes in UTF-8, so it is compared as a suffix and not as one
    // character. "Name:" stays as it is, "Name" becomes "Name:".
    const bool colon = (!text.empty() && text.back() == ':') ||
                       (text.size() >= wide.size() && text.compare(text.size() - wide.size(), wide.size(), wide) == 0);
    return colon ? text : text + ":";
}

// The language's text of an id.
QString QueueText(int id)
{
    return QString::fromStdString(GetLangText(id));
}

} // namespace

CRecDownloadQueue::CRecDownloadQueue(const CClientModel& model, IRecSearchHost& host,
                                     std::function<CDownFile*(int fileKind)> createDownload, QWidget* panel,
                                     CRecDownloadTarget posts, CDragListCtrl* list)
    : m_model(model), m_host(host), m_createDownload(std::move(createDownload)), m_panel(panel), m_posts(posts),
      m_list(list)
{
}

const RecDownloadItem* CRecDownloadQueue::Item(int row) const
{
    return RecRowData<RecDownloadItem>(m_list, row);
}

void CRecDownloadQueue::Clear()
{
    // The list holds only the addresses of the records, so they are deleted while the rows can
    // still be read. m_down and m_downRow are left as they are.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        delete RecRowData<RecDownloadItem>(m_list, row);
    m_list->clear();
}

std::string CRecDownloadQueue::DeviceNameOf(const std::string& idNo) const
{
    CVDvsDevice* device = m_model.devices.FindDeviceByIdno(idNo);
    // A device the model does not know is shown by its id.
    return device ? device->GetName() : idNo;
}

void CRecDownloadQueue::Popup(const std::string& text, const std::string& title)
{
    m_host.Popup(text, title);
}

bool CRecDownloadQueue::Contains(const _IDNRecFileInfo& file) const
{
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        const RecDownloadItem* item = Item(row);
        // The comparisons stop at the field sizes, so a field filled to its last byte needs no
        // terminator. Rows count in whatever state they are, finished and failed ones too.
        if (strncmp(item->file.idNo, file.idNo, sizeof(file.idNo)) == 0 && item->file.searchKind == file.searchKind &&
            strncmp(item->file.path, file.path, sizeof(file.path)) == 0)
            return true;
    }
    return false;
}

void CRecDownloadQueue::ReportAlreadyQueued(const std::vector<_IDNRecFileInfo>& files)
{
    // files must not be empty: the device named is that of the first file. At most three names
    // follow, so five files give three names and "...".
    std::string text = LabelText(39784) + DeviceNameOf(AnsiFieldToUtf8(files[0].idNo, sizeof(files[0].idNo))) + "\r";
    for (size_t i = 0; i < files.size() && i < 3; ++i)
        text += GetFileNameFromPath(AnsiFieldToUtf8(files[i].path, sizeof(files[i].path))) + "\r\n";
    if (files.size() > 3)
        text += "...\r\n";
    text += GetLangText(27070);
    Popup(text, GetLangText(27069));
}

bool CRecDownloadQueue::Queue(const std::vector<_IDNRecFileInfo>& files)
{
    std::vector<std::string> names;
    for (const auto& f : files)
        names.push_back(GetFileNameFromPath(AnsiFieldToUtf8(f.path, sizeof(f.path))));
    std::string folder = theApp.GetDownloadPath();
    // An empty folder counts as a cancel. Up to here nothing has been queued or stored.
    if (!m_host.AskDownloadFolder(m_panel, JoinFileNames(names), &folder) || folder.empty())
        return false;
    theApp.SetDownloadPath(folder);
    // Shared by all files of this call, so the operator is asked at most once and the answer holds
    // for the rest.
    int answer = 0; // 0 ask, 1 replace, 2 keep
    const CModelFormatLookup lookup(m_model);
    for (const auto& f : files) {
        std::string name = GetFileNameFromPath(AnsiFieldToUtf8(f.path, sizeof(f.path)));
        const std::string target = MakeCaptureFolder(lookup, folder, f);
        // Folder and name are joined as they are, so target has to end in its own separator. The
        // first file added may start downloading while the later names are still being settled.
        if (ResolveNameCollision(target, &name, f.fileSize, &answer))
            AddDownload(f, target + name);
    }
    return true;
}

bool CRecDownloadQueue::ResolveNameCollision(const std::string& folder, std::string* name, uint32_t fileSize,
                                             int* answer)
{
    uint64_t size = 0;
    const std::string path = folder + *name;
    // Only a local file at least as large as the remote one counts as complete. With a remote size
    // of 1000, a local 400 is queued without a question, while 1000 or 1200 leads to it. A remote
    // size of 0 makes any existing file complete.
    if (!GetFileSizeByPath(path, &size) || !std::filesystem::exists(path) || size < uint64_t{fileSize})
        return true;
    if (*answer == 0)
        *answer = AskLangOkCancel(27048, m_panel) == IDOK ? 1 : 2;
    // After Cancel the complete files that exist are kept: not downloaded
    // again over themselves.
    if (*answer == 2)
        return false;
    std::error_code error;
    // When the old file cannot be removed, the new one gets a time prefix, so both can stand in
    // the folder.
    if (!std::filesystem::remove(path, error))
        *name = TimePrefixNow() + *name;
    return true;
}

void CRecDownloadQueue::AddDownload(const _IDNRecFileInfo& file, const std::string& target)
{
    // The row is appended at the end, so the count before the insertion is its index, which
    // StartDownload needs below.
    const int row = m_list->topLevelItemCount();
    std::string deviceName, channelName;
    // For an unknown device both names stay blank and the file is queued all the same.
    if (CVDvsDevice* device = m_model.devices.FindDeviceByIdno(AnsiFieldToUtf8(file.idNo, sizeof(file.idNo)))) {
        deviceName = device->GetName();
        channelName =
            RecChannelName(CModelFormatLookup(m_model), device->GetIdno(), static_cast<int>(file.channel) - 1);
    }
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::number(row + 1));
    item->setText(1, QueueText(27071));
    item->setText(2, QString::fromStdString(target));
    item->setText(3, QString::fromStdString(GetFileKindText(static_cast<int>(file.fileKind))));
    item->setText(5, QString::fromStdString(FormatSizeMB(file.fileSize)));
    item->setText(6, QString::fromStdString(FormatEntryTime(file)));
    item->setText(7, QString::fromStdString(deviceName));
    item->setText(8, QString::fromStdString(channelName));
    item->setText(9, QString::fromStdString(GetRecLocationText(static_cast<int>(file.searchKind))));
    // The row owns this record from here on; Clear and DeleteSelected free it. The state 2 matches
    // the waiting text set above.
    auto* data = new RecDownloadItem{file, target, 2};
    // Stored as a plain number, so Qt does not delete the record along with the item.
    item->setData(0, kRecRowDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(data)));
    m_list->addTopLevelItem(item);
    m_list->scrollToItem(item);
    if (!m_down)
        StartDownload(row);
}

void CRecDownloadQueue::SetRowState(int row, int state)
{
    RecDownloadItem* item = RecRowData<RecDownloadItem>(m_list, row);
    if (!item)
        return;
    item->state = state;
    // Indexed by RecDownloadItem::state, so the order must follow its values: 0 picks 27038, 3
    // picks 27049. A state outside 0 to 4 would read past the table.
    static const int texts[] = {27038, 27036, 27071, 27049, 27037};
    m_list->topLevelItem(row)->setText(1, QueueText(texts[state]));
}

void CRecDownloadQueue::StartDownload(int row)
{
    RecDownloadItem* item = RecRowData<RecDownloadItem>(m_list, row);
    if (!item)
        return;
    // No factory, or one that returns null, takes the same failure path as a download that does
    // not start.
    CDownFile* down = m_createDownload ? m_createDownload(static_cast<int>(item->file.fileKind)) : nullptr;
    if (down) {
        down->Init(m_posts);
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(item->target).parent_path(), error);
        // The library resumes into whatever file its name holds: it gets
        // this source's own partial file or a new one, never another file
        // of the name (which keeps it, the download taking a free name).
        std::string target = item->target;
        const bool claimed = ClaimDownloadTarget(item->file, &target);
        // When the wanted name is taken, the claim may return, for example, "clip_2.mp4" for
        // "clip.mp4". The record must follow, because marking, releasing and deleting the file
        // later all go by item->target.
        if (claimed && target != item->target) {
            item->target = target;
            m_list->topLevelItem(row)->setText(2, QString::fromStdString(target));
        }
        if (claimed && down->Start(item->file, item->target)) {
            m_down = down;
            m_downRow = row;
            // Lets the first progress post of the new download show at once, whatever the tick of
            // the previous one.
            m_progressShown = false;
            m_downSize = item->file.fileSize;
            SetRowState(row, 1);
            return;
        }
        // The claim is given back only if it was made. That removes a file that is still empty and
        // leaves one with data for a later resume.
        delete down;
        if (claimed)
            ReleaseDownloadClaim(item->file, item->target);
    }
    // The row must leave state 2 before StartNextDownload runs, or the search would pick it again.
    // As each failure takes one row out of waiting, the two methods calling each other come to an
    // end.
    SetRowState(row, 4);
    Popup(LabelText(39784) + DeviceNameOf(AnsiFieldToUtf8(item->file.idNo, sizeof(item->file.idNo))) + "\r" +
              LabelText(39776) + AnsiFieldToUtf8(item->file.path, sizeof(item->file.path)) + "\r" + GetLangText(27037),
          GetLangText(27069));
    StartNextDownload();
}

void CRecDownloadQueue::StartNextDownload()
{
    if (m_down)
        return;
    // The topmost waiting row goes first, so a continued row high in the list overtakes the
    // waiting rows below it.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        if (Item(row)->state == 2) {
            StartDownload(row);
            return;
        }
}

void CRecDownloadQueue::OnDownloadState(int type, int code)
{
    // A post that arrives when nothing is running is dropped; m_downRow would be -1 then.
    if (!m_down)
        return;
    if ((type == 1 && code == 37) || type == 3) {
        OnDownloadDone();
        StartNextDownload();
    } else if (type == 1) {
        const RecDownloadItem item = *Item(m_downRow);
        // The record is set to failed first, as FinishDownload changes only the row's text.
        // FinishDownload in turn has to come before StartNextDownload, which does nothing while
        // m_down is set.
        SetRowState(m_downRow, 4);
        FinishDownload(true);
        ReportDownloadError(AnsiFieldToUtf8(item.file.path, sizeof(item.file.path)) + GetLangText(27045) +
                            GetErrorCodeText(code));
        StartNextDownload();
    } else if (type == 4) {
        // A download reports every piece: the row shows the progress at
        // most ten times a second, which keeps the window's thread free.
        if (m_progressShown && !IsTickElapsed(m_progressTick, kProgressMs))
            return;
        m_progressShown = true;
        m_progressTick = GetTickCount();
        m_list->topLevelItem(m_downRow)->setText(
            4, QString::fromStdString(FormatProgress(static_cast<uint32_t>(code), m_downSize)));
    }
}

void CRecDownloadQueue::OnDownloadDone()
{
    // The mark and state 0 are set before FinishDownload, which depends on both: it takes the
    // row's text from the state, and its release removes an empty file only while the mark still
    // says partial.
    const RecDownloadItem* item = Item(m_downRow);
    // Whole: found again, never resumed into.
    MarkDownloadWhole(item->file, item->target);
    SetRowState(m_downRow, 0);
    m_list->topLevelItem(m_downRow)->setText(4, "100");
    Popup(LabelText(39784) + DeviceNameOf(AnsiFieldToUtf8(item->file.idNo, sizeof(item->file.idNo))) + "\r" +
              LabelText(39776) + AnsiFieldToUtf8(item->file.path, sizeof(item->file.path)) + "\r" + LabelText(39773) +
              item->target,
          GetLangText(27038));
    FinishDownload(false);
}

void CRecDownloadQueue::FinishDownload(bool failed)
{
    if (!m_down)
        return;
    m_down->Stop();
    delete m_down;
    m_down = nullptr;
    // The index is kept in a local because m_downRow is reset before the row is read.
    const int row = m_downRow;
    m_downRow = -1;
    const RecDownloadItem* item = Item(row);
    if (!item)
        return;
    // A download stopped before its first byte leaves no file.
    ReleaseDownloadClaim(item->file, item->target);
    QTreeWidgetItem* line = m_list->topLevelItem(row);
    // Changes the text only; item->state remains what the caller set. State 0 shows 27038 whatever
    // failed says, otherwise failed chooses between 27037 and 27049.
    line->setText(1, QueueText(item->state == 0 ? 27038 : failed ? 27037 : 27049));
}

void CRecDownloadQueue::ReportDownloadError(const std::string& text)
{
    // The row is failed by now; the text names its file and the error.
    Popup(LabelText(39629) + text, GetLangText(27037));
    // Without an event line the popup is the only report.
    _tagEventInfo* line = NewEventLine(104, text, false);
    if (!line)
        return;
    m_host.AddSystemEvent(line);
}

void CRecDownloadQueue::StopSelected()
{
    bool stoppedRunning = false;
    for (int row : RecSelectedRows(m_list)) {
        // Finished, stopped and failed rows keep their state.
        const int state = Item(row)->state;
        if (state != 1 && state != 2)
            continue;
        if (row == m_downRow) {
            m_down->Stop();
            delete m_down;
            m_down = nullptr;
            m_downRow = -1;
            stoppedRunning = true;
            // A file that got no bytes is removed, while a partial one stays for
            // ClaimDownloadTarget to find when the row is continued.
            ReleaseDownloadClaim(Item(row)->file, Item(row)->target);
        }
        SetRowState(row, 3);
    }
    // Waits until the whole selection is handled. With a running and two waiting rows selected,
    // starting the next one inside the loop would begin a download only to stop it again.
    if (stoppedRunning)
        StartNextDownload();
}

void CRecDownloadQueue::ContinueSelected()
{
    for (int row : RecSelectedRows(m_list)) {
        const int state = Item(row)->state;
        // These rows only go back to waiting. The start below searches the whole list, so an
        // unselected waiting row further up may run before them.
        if (state == 3 || state == 4)
            SetRowState(row, 2);
    }
    if (!m_down)
        StartNextDownload();
}

bool CRecDownloadQueue::DeleteSelected()
{
    if (RecSelectedRows(m_list).empty())
        return false;
    // Yes deletes rows and files, No only the rows, Cancel nothing.
    const int answer = AskLangYesNoCancel(27046, m_panel);
    if (answer == IDCANCEL)
        return false;
    bool deletedRunning = false;
    for (;;) {
        // Read again on each pass, because taking a row out shifts the indexes of those below it.
        // Each pass removes one selected row, which ends the loop.
        const auto rows = RecSelectedRows(m_list);
        if (rows.empty())
            break;
        const int row = rows.front();
        // The running download is stopped while its row and record still exist, since
        // FinishDownload reads both, and before its file may be removed.
        if (row == m_downRow) {
            FinishDownload(false);
            deletedRunning = true;
        }
        RecDownloadItem* item = RecRowData<RecDownloadItem>(m_list, row);
        // Only a file a download of the row's source wrote goes: a row that
        // never started may name another file of its name, and a finished
        // file may have been deleted and another saved under its name.
        if (answer == IDYES && IsOwnDownload(item->file, item->target)) {
            std::error_code error;
            std::filesystem::remove(item->target, error);
        }
        delete item;
        // takeTopLevelItem hands the item over to the caller, so it is deleted here.
        delete m_list->takeTopLevelItem(row);
        // Keeps the index on the running row: if row 5 is downloading and row 2 goes, it becomes
        // 4.
        if (m_downRow > row)
            --m_downRow;
    }
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        m_list->topLevelItem(row)->setText(0, QString::number(row + 1));
    // Only now, with the selected rows gone, so none of them can be started just before its
    // deletion.
    if (deletedRunning)
        StartNextDownload();
    return true;
}

void CRecDownloadQueue::OpenFolder()
{
    const auto rows = RecSelectedRows(m_list);
    // A selected row gives the path of its file, no selection the download folder itself.
    const std::string path = rows.empty() ? theApp.GetDownloadPath() : Item(rows.front())->target;
    m_host.ShowInFolder(path);
}

void CRecDownloadQueue::ChooseFolder()
{
    std::string folder = GetMessageBoxService()
                             .FolderName(m_panel, QueueText(10013), QString::fromStdString(theApp.GetDownloadPath()))
                             .toStdString();
    // An empty answer leaves the stored folder unchanged.
    if (folder.empty())
        return;
    // The stored path ends in a slash: "/data/rec" is kept as "/data/rec/".
    if (folder.back() != '/')
        folder += '/';
    theApp.SetDownloadPath(folder);
}

std::vector<int> CRecDownloadQueue::MenuCommands() const
{
    std::vector<int> commands{32859};
    const auto rows = RecSelectedRows(m_list);
    if (!rows.empty()) {
        bool running = false, halted = false;
        for (int row : rows) {
            const int state = Item(row)->state;
            // Waiting counts as running here, as in StopSelected, and the second test matches
            // ContinueSelected, so a command is offered only when it would change a row. A
            // selection of finished rows gets neither of the two.
            running |= state == 1 || state == 2;
            halted |= state == 3 || state == 4;
        }
        if (running)
            commands.push_back(32857);
        if (halted)
            commands.push_back(32858);
        commands.push_back(32860);
    }
    commands.push_back(32881);
    return commands;
}

void CRecDownloadQueue::OpenSelected()
{
    const auto rows = RecSelectedRows(m_list);
    if (rows.empty())
        return;
    // Only the first selected row counts. A picture that is not finished yet falls through to the
    // folder.
    const RecDownloadItem* item = Item(rows.front());
    if (item->state == 0 && item->file.fileKind == 1) {
        m_host.ShowPicture(m_panel, item->target);
        return;
    }
    OpenFolder();
}
