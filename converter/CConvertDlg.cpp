/*
 * Converts one opened recording at a time into an AVI file through the ASF_ library and shows the
 * progress. OpenSource gets the handle; a start has the library write into a hidden working file,
 * and the end, a stop or the destructor moves that file to its final name. Library reports are
 * posted to the dialog as events, and OnProgress handles them there. A set m_handle means a source
 * is open, m_running that a conversion was started and not yet stopped, and a non-empty m_working
 * that a file still awaits its name.
 */
#include "converter/CConvertDlg.h"

#include "base/AppFolders.h"
#include "base/AtomicFile.h"
#include "converter/CConvertApp.h"
#include "platform/ui/PostedEvent.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Asks the file manager over D-Bus first and falls back to the desktop's opener. For an item the
// fallback opens the folder around it, as opening the file itself would start the program
// associated with it.
class CDefaultShellView : public IShellView {
public:
    void ShowFolder(const QString& folder) override
    {
        if (!CallFileManager("ShowFolders", folder))
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
    void ShowItem(const QString& file) override
    {
        if (!CallFileManager("ShowItems", file))
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
    }

private:
    // The freedesktop file manager interface, when a file manager offers it;
    // the call is not waited for.
    static bool CallFileManager(const char* method, const QString& path)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString service = QStringLiteral("org.freedesktop.FileManager1");
        // The connection is tested first because interface() gives null without one; only then can
        // the service be asked for.
        if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service).value())
            return false;
        QDBusMessage message = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                              service, QString::fromLatin1(method));
        // The interface takes a list of URIs, not plain paths, followed by a startup id.
        message << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        // True means only that the message was queued. An error in the file manager itself is not
        // seen here and brings no fallback.
        return bus.send(message);
    }
};

CDefaultShellView g_defaultShell;
// Null selects the default view. The pointer is not owned, so a view set here must stay alive
// until it is replaced.
IShellView* g_shell = nullptr;

QLabel* MakeLabel(QWidget* parent, int id, int textId)
{
    auto* label = new QLabel(LangText(textId), parent);
    label->setObjectName(QStringLiteral("ctl%1").arg(id));
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setObjectName(QStringLiteral("ctl%1").arg(id));
    return edit;
}

QPushButton* MakeButton(QWidget* parent, int id, int textId)
{
    auto* button = new QPushButton(LangText(textId), parent);
    button->setObjectName(QStringLiteral("ctl%1").arg(id));
    // Push buttons in a QDialog are auto-default, so without this the Enter key could press one of
    // them.
    button->setAutoDefault(false);
    return button;
}

} // namespace

IShellView& GetShellView()
{
    return g_shell ? *g_shell : g_defaultShell;
}

void SetShellView(IShellView* view)
{
    g_shell = view;
}

CConvertDlg::CConvertDlg(CConvertApp* app, QWidget* parent) : QDialog(parent), m_app(app)
{
    setWindowTitle(LangText(10004));
    auto* grid = new QGridLayout(this);
    grid->addWidget(MakeLabel(this, 1013, 10051), 0, 0);
    grid->addWidget(m_sourceEdit = MakeEdit(this, 1004), 0, 1);
    grid->addWidget(m_browse = MakeButton(this, 1005, 10056), 0, 2);
    grid->addWidget(MakeLabel(this, 1014, 10052), 1, 0);
    grid->addWidget(m_durationEdit = MakeEdit(this, 1007), 1, 1);
    grid->addWidget(MakeLabel(this, 1015, 10053), 2, 0);
    grid->addWidget(m_sizeEdit = MakeEdit(this, 1008), 2, 1);
    grid->addWidget(MakeLabel(this, 1016, 10054), 3, 0);
    grid->addWidget(m_folderEdit = MakeEdit(this, 1001), 3, 1);
    auto* folderButtons = new QHBoxLayout;
    folderButtons->addWidget(m_change = MakeButton(this, 1002, 10057));
    folderButtons->addWidget(m_openFolder = MakeButton(this, 1006, 10058));
    grid->addLayout(folderButtons, 3, 2);
    grid->addWidget(MakeLabel(this, 1018, 10061), 4, 0);
    grid->addWidget(m_targetEdit = MakeEdit(this, 1009), 4, 1);
    grid->addWidget(m_showTarget = MakeButton(this, 1010, 10058), 4, 2);
    grid->addWidget(MakeLabel(this, 1017, 10055), 5, 0);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ctl1012"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    grid->addWidget(m_progress, 5, 1);
    grid->addWidget(m_start = MakeButton(this, 1011, 10059), 5, 2);
    grid->setColumnMinimumWidth(1, 320);
    // Start stays off until OpenSource has a handle to convert with.
    m_start->setEnabled(false);
    // The application's InitInstance must have run before the dialog is built, or this folder is
    // empty.
    m_folderEdit->setText(QString::fromStdString(m_app->OutputFolder()));

    connect(m_browse, &QPushButton::clicked, this, &CConvertDlg::OnBrowseSource);
    connect(m_change, &QPushButton::clicked, this, &CConvertDlg::OnChangeFolder);
    connect(m_openFolder, &QPushButton::clicked, this, &CConvertDlg::OnOpenFolder);
    connect(m_showTarget, &QPushButton::clicked, this, &CConvertDlg::OnShowTarget);
    connect(m_start, &QPushButton::clicked, this, &CConvertDlg::OnStartStop);
}

CConvertDlg::~CConvertDlg()
{
    // A running conversion is stopped and its file closed by the close,
    // which joins the conversion's thread: no progress is posted after it.
    if (m_handle)
        ASF_CloseConvert(m_handle);
    // Comes after the close, so that the size test and the rename see the finished file. The edit
    // field it may write to still exists, as child widgets go later, in the base destructor.
    FinishWorkingFile();
}

QString CConvertDlg::FormatDuration(int s)
{
    if (s < 0)
        s = 0;
    // 3725 seconds give "01:02:05": 3725 / 3600 is 1, the remaining 125 / 60 is 2, and 5 are left.
    // From 100 hours on the first field grows wider.
    return QString::asprintf("%02d:%02d:%02d", s / 3600, s % 3600 / 60, s % 60);
}

namespace {

// The n-th name of a conversion's result: base + ".avi", then base + "_n.avi".
QString NumberedTarget(const QString& folder, const QString& base, int n)
{
    return folder + base + (n == 0 ? QStringLiteral(".avi") : QStringLiteral("_%1.avi").arg(n));
}

// The name without its extension, whatever its length, made one path
// component of a bounded length: the "_<n>.avi" after it stays within a
// file name.
QString TargetBase(const QString& source)
{
    // Only the last extension goes: "a.b.264" gives "a.b".
    return QString::fromStdString(CleanPathComponent(QFileInfo(source).completeBaseName().toStdString()));
}

} // namespace

// Finds the name to show while converting. It reserves nothing: a file may take the name before
// the end, so PlaceResult searches again from the first name.
QString CConvertDlg::PickTarget(const QString& folder, const QString& source)
{
    const QString base = TargetBase(source);
    QString target = NumberedTarget(folder, base, 0);
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = NumberedTarget(folder, base, n);
    return target;
}

// Gives the working file the first free name and returns it, or an empty string if none took it.
// With "x.avi" and "x_1.avi" present the result is "x_2.avi". Testing and renaming are one step,
// so no file is overwritten between them.
QString CConvertDlg::PlaceResult(const QString& working, const QString& folder, const QString& source)
{
    const QByteArray from = QFile::encodeName(working);
    const QString base = TargetBase(source);
    for (int n = 0; n < kMaxTargetNumber; ++n) {
        const QString target = NumberedTarget(folder, base, n);
        if (RenameNoReplace(from.constData(), QFile::encodeName(target).constData()))
            return target;
        // Only a taken name is worth another number; any other error ends the search.
        if (errno != EEXIST)
            break;
    }
    return {};
}

QString CConvertDlg::ClaimWorkingFile(const QString& folder)
{
    QByteArray name = QFile::encodeName(folder) + ".Dorvik-XXXXXX";
    // Creates the file and replaces the six X in name with the characters chosen, so the name is
    // this conversion's own. Only the descriptor is closed: the file stays to hold the name until
    // the library opens it by path. The folder must end in "/".
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return {};
    ::close(fd);
    return QFile::decodeName(name);
}

void CConvertDlg::OnBrowseSource()
{
    // The recorders' *.264 files and the client's own recordings (record
    // containers, *.zrec), both read by the decoder library.
    const QString filter = LangText(10085) + QStringLiteral(" (*.264 *.zrec);;264 (*.264);;") + LangText(10086) +
                           QStringLiteral(" (*.zrec)");
    const QString path = GetMessageBoxService().OpenFileName(this, LangText(10056), m_source, filter);
    if (!path.isEmpty())
        OpenSource(path);
}

void CConvertDlg::OpenSource(const QString& path)
{
    // Set before the open is tried, so the next browse starts from this path even if it is
    // refused. The old handle is closed first too, so a failed open leaves no source.
    m_source = path;
    if (m_handle) {
        ASF_CloseConvert(m_handle);
        m_handle = nullptr;
    }
    ASF_PATH slot[1] = {};
    const QByteArray bytes = path.toUtf8();
    // The slot is zeroed and its last byte is never written, so the text stays terminated. A path
    // that was cut here is caught by the length test below before the library sees it.
    std::strncpy(slot[0], bytes.constData(), sizeof slot[0] - 1);
    ASF_HANDLE handle = nullptr;
    if (bytes.size() >= int(sizeof slot[0])) {
        // The player library takes paths of 259 bytes: a longer one is
        // refused by name, never cut into another file's.
        UiMessageBox(this, LangText(10087) + "\n" + path, MessageButtons::Ok);
        m_start->setEnabled(false);
        return;
    }
    if (ASF_OpenConvert(slot, 1, 0, 0, &handle) != 0) {
        UiMessageBox(this, LangText(10081), MessageButtons::Ok);
        m_start->setEnabled(false);
        return;
    }
    m_handle = handle;
    m_sourceEdit->setText(path);
    // Kept for later: the duration sets the range converted and the scale of the progress bar.
    ASF_GetConvertFileInfo(m_handle, &m_info);
    m_durationEdit->setText(FormatDuration(m_info.info.seconds));
    m_sizeEdit->setText(QString::asprintf("%d X %d", m_info.width, m_info.height));
    m_start->setEnabled(true);
    m_progress->setValue(0);
    m_targetEdit->clear();
}

void CConvertDlg::OnChangeFolder()
{
    QString folder =
        GetMessageBoxService().FolderName(this, LangText(10082), QString::fromStdString(m_app->OutputFolder()));
    if (folder.isEmpty())
        return;
    // Working and target names are appended to the folder directly, so the separator must be
    // there.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    m_folderEdit->setText(folder);
    m_app->SetOutputFolder(folder.toStdString());
}

void CConvertDlg::OnOpenFolder()
{
    setCursor(Qt::WaitCursor);
    GetShellView().ShowFolder(QString::fromStdString(m_app->OutputFolder()));
    unsetCursor();
}

void CConvertDlg::OnShowTarget()
{
    // The field is empty until a conversion starts, and again after a new source is opened.
    if (!m_targetEdit->text().isEmpty())
        GetShellView().ShowItem(m_targetEdit->text());
}

void CConvertDlg::OnStartStop()
{
    if (!m_handle)
        return;
    if (m_running) {
        // What was converted until the stop is kept as a closed AVI file.
        if (!StopConversion())
            UiMessageBox(this, LangText(10084), MessageButtons::Ok);
        return;
    }
    // Set before the start, so that no early report is missed.
    ASF_SetConvertCallBack(m_handle, this, &CConvertDlg::ConvertCallback);
    // The library writes into a hidden file of this conversion's own, made
    // here; the finished file then takes the first free name of the
    // target's, so a file that appeared at the target meanwhile (another
    // conversion's of the same name) is kept.
    const QString folder = QString::fromStdString(m_app->OutputFolder());
    // The name shown during the conversion; FinishWorkingFile corrects it if the file ends up
    // under another.
    m_target = PickTarget(folder, m_source);
    m_working = ClaimWorkingFile(folder);
    m_progress->setValue(0);
    // The start is tried only with a claimed file. Its range is in milliseconds: a recording of 90
    // seconds is converted from 0 to 90000.
    if (m_working.isEmpty() ||
        ASF_StartConvert(m_handle, 0, m_info.info.seconds * 1000, QFile::encodeName(m_working).constData()) != 0) {
        if (!m_working.isEmpty())
            QFile::remove(m_working);
        // Cleared so that a later FinishWorkingFile finds nothing to place.
        m_working.clear();
        UiMessageBox(this, LangText(10084), MessageButtons::Ok);
        return; // the dialog stays idle
    }
    m_start->setText(LangText(10060));
    m_targetEdit->setText(m_target);
    m_running = true;
    // Opening another source would close the handle the conversion is using, so browsing waits
    // until StopConversion.
    m_browse->setEnabled(false);
    m_change->setEnabled(false);
}

// Ends a conversion both for the stop button and for the library's end report. The library is
// stopped before the file is placed, so that it no longer writes to it. Returns false if no result
// got its final name.
bool CConvertDlg::StopConversion()
{
    ASF_StopConvert(m_handle);
    const bool kept = FinishWorkingFile();
    m_start->setText(LangText(10059));
    m_running = false;
    m_browse->setEnabled(true);
    m_change->setEnabled(true);
    return kept;
}

bool CConvertDlg::FinishWorkingFile()
{
    // Nothing to place counts as success, as for a dialog closed without a conversion.
    if (m_working.isEmpty())
        return true;
    // The member is cleared before the file is handled, so a second call cannot place or remove it
    // again.
    const QString working = m_working;
    m_working.clear();
    // An AVI file the library closed holds its header at least: an empty
    // one is the file made here, which the library never wrote.
    if (QFileInfo(working).size() == 0) {
        QFile::remove(working);
        return false;
    }
    // Uses the folder of the target picked at the start, not the current setting. absolutePath()
    // drops the trailing "/", so it is added again.
    const QString placed = PlaceResult(working, QFileInfo(m_target).absolutePath() + "/", m_source);
    // Where no name took it, the file stays under its working name and the
    // target field says where.
    m_target = placed.isEmpty() ? working : placed;
    m_targetEdit->setText(m_target);
    return !placed.isEmpty();
}

// Hands a report over to the dialog as an event instead of touching widgets. The user pointer is
// the dialog given to ASF_SetConvertCallBack, which must outlive the conversion; the close in the
// destructor ensures that.
void CConvertDlg::ConvertCallback(int code, intptr_t value, void* user)
{
    PostTo(static_cast<CConvertDlg*>(user), ConvertProgress{code, value});
}

bool CConvertDlg::event(QEvent* event)
{
    // Posted reports are taken first; an event that is not one of them goes on to QDialog.
    return DeliverPosted(event) || QDialog::event(event);
}

// Code 1 is the end of the conversion, with the value -1 for a failure. Under other codes the
// value is the position reached in milliseconds. A report delivered when no source is open is
// dropped.
void CConvertDlg::OnProgress(int code, intptr_t value)
{
    if (!m_handle)
        return;
    if (code == 1) {
        bool failed = value == -1;
        if (!failed)
            m_progress->setValue(100);
        // StopConversion stands on the left so that it runs even after a failure the library
        // reported; the other way round, || would skip it and leave the dialog in its running
        // state.
        failed = !StopConversion() || failed;
        UiMessageBox(this, LangText(failed ? 10084 : 10083), MessageButtons::Ok);
        return;
    }
    const int totalMs = m_info.info.seconds * 1000;
    if (totalMs <= 0)
        return; // no duration: the bar waits for the end
    // 30000 of 120000 ms give 25. The clamp keeps a position outside the duration within the bar's
    // range.
    const int percent = int(double(value) / double(totalMs) * 100.0);
    m_progress->setValue(std::clamp(percent, 0, 100));
}

void CConvertDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // A language file without this text still gets a menu entry, in English.
    QString text = LangText(101);
    if (text.isEmpty())
        text = QStringLiteral("About Dorvik...");
    QMenu menu(this);
    menu.addAction(text, this, &CConvertDlg::ShowAbout);
    menu.exec(event->globalPos());
}

void CConvertDlg::ShowAbout()
{
    UiMessageBox(this, QStringLiteral("Dorvik 1.0\n") + LangText(10004), MessageButtons::Ok);
}
