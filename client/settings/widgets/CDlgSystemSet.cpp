/*
 * Builds a sheet of three pages whose controls are filled from theApp in the constructors and
 * written back by Apply. OnOK first runs Validate on the general, video and map pages and stops at
 * the first refusal, so a refused value leaves all settings as they were. It then applies map,
 * video and general in that order. Language and map type take a longer way: the pages report the
 * chosen value and whether it differs from what they showed, and the sheet stores both once the
 * user agrees to a restart. Cancel writes nothing. The host pointer may be null, so calls through
 * it are guarded.
 */
#include "client/settings/widgets/CDlgSystemSet.h"

#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/DialogHelpers.h"
#include "client/core/LangMessageBox.h"
#include "client/core/SettingsCombos.h"
#include "client/settings/SettingsRules.h"
#include "client/settings/widgets/SmallSettingsDialogs.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The parent given here is provisional: when a group box's layout takes the label, Qt moves it
// under that box. Check, NumberEdit and Combo work the same way, so callers can pass the page
// throughout.
QLabel* Label(QWidget* parent, const char* id, int textId)
{
    auto* label = new QLabel(LangText(textId), parent);
    label->setObjectName(id);
    return label;
}

// Any non-zero setting shows as ticked, while the pages write back 1 or 0: a stored 5 comes back
// as 1 after OK.
QCheckBox* Check(QWidget* parent, const char* id, int textId, int value)
{
    auto* check = new QCheckBox(LangText(textId), parent);
    check->setObjectName(id);
    check->setChecked(value != 0);
    return check;
}

QGroupBox* Group(QWidget* parent, const char* id, int textId)
{
    auto* group = new QGroupBox(LangText(textId), parent);
    group->setObjectName(id);
    return group;
}

// An edit of an unsigned number: digits only.
QLineEdit* NumberEdit(QWidget* parent, const char* id, int value)
{
    auto* edit = new QLineEdit(QString::number(value), parent);
    edit->setObjectName(id);
    // Nine digits at most keep toInt() within range: 999999999 still fits a 32-bit int, ten digits
    // might not. The pattern also lets the edit be empty, so the pages have to check the range
    // before they use the number.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,9}"), edit));
    return edit;
}

QComboBox* Combo(QWidget* parent, const char* id)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(id);
    return combo;
}

// Rows are added in the order of CloseTimeEntries() because FindCloseTimeEntry's result is used
// directly as the combo index; sorting or skipping entries here would select the wrong row. An
// entry of 0 minutes shows text 39040 alone, one of 5 minutes shows "5" followed by text 39039.
void FillCloseTimes(QComboBox* combo, int seconds)
{
    for (const settings::CloseTimeEntry& entry : settings::CloseTimeEntries()) {
        const QString text =
            entry.minutes == 0 ? LangText(39040) : QString("%1 %2").arg(entry.minutes).arg(LangText(39039));
        combo->addItem(text, entry.data);
    }
    // A stored value that is none of the entries leaves no selection.
    combo->setCurrentIndex(settings::FindCloseTimeEntry(seconds));
}

// Adds the limits to the text, so limits 2 and 20 end the message with "2~20". The caller passes
// the same limits it has just checked against.
void ShowRangeMessage(QWidget* parent, int textId, int min, int max)
{
    ShowMessage(QString("%1 %2~%3").arg(LangText(textId)).arg(min).arg(max), parent);
}

} // namespace

// ---- General page ------------------------------------------------------------------------

CDlgSystemSetNomal::CDlgSystemSetNomal(QWidget* parent) : QWidget(parent)
{
    setObjectName("277");
    m_language = Combo(this, "1039");
    FillLanguageList(m_language);
    // Read from the selected row, in the same way as Apply reads it later, so a change is reported
    // when the row's name differs and not because a stored name was spelled differently. The list
    // has to be filled before this.
    m_shownLanguage = theApp.GetLanguageNameAt(m_language->currentIndex());
    m_download = new QLineEdit(QString::fromStdString(theApp.GetDownloadPath()), this);
    m_download->setObjectName("1000");
    m_capture = new QLineEdit(QString::fromStdString(theApp.GetCapturePath()), this);
    m_capture->setObjectName("1001");
    m_remember = Check(this, "1442", 80301, theApp.GetRememberPassword());
    m_autoLogin = Check(this, "1358", 80302, theApp.GetAutoLogin());

    QGroupBox* languageGroup = Group(this, "1042", 39002);
    auto* languageRow = new QHBoxLayout(languageGroup);
    languageRow->addWidget(Label(this, "1065", 39003));
    languageRow->addWidget(m_language, 1);

    QGroupBox* folders = Group(this, "1044", 39007);
    auto* grid = new QGridLayout(folders);
    // The download folder's row is hidden: it is written back as read.
    QLabel* downloadLabel = Label(this, "1048", 39008);
    auto* browseDownload = new QPushButton(LangText(39010), this);
    browseDownload->setObjectName("1004");
    // None of these three joins the grid, so without hide() they would appear at the page's top
    // left corner as soon as the page is shown. The casts give the braces one element type, which
    // the loop needs to compile.
    for (QWidget* hidden : {static_cast<QWidget*>(downloadLabel), static_cast<QWidget*>(m_download),
                            static_cast<QWidget*>(browseDownload)}) {
        hidden->setEnabled(false);
        hidden->hide();
    }
    auto* browseCapture = new QPushButton(LangText(39010), this);
    browseCapture->setObjectName("1007");
    grid->addWidget(Label(this, "1056", 39009), 0, 0);
    grid->addWidget(m_capture, 0, 1);
    grid->addWidget(browseCapture, 0, 2);

    QGroupBox* login = Group(this, "1037", 80303);
    auto* loginRow = new QHBoxLayout(login);
    loginRow->addWidget(m_remember);
    loginRow->addWidget(m_autoLogin);
    loginRow->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(languageGroup);
    layout->addWidget(folders);
    layout->addWidget(login);
    layout->addStretch();

    connect(browseCapture, &QPushButton::clicked, this, &CDlgSystemSetNomal::OnBrowseCapture);
    // Auto login implies a remembered password.
    connect(m_remember, &QCheckBox::clicked, this, [this](bool on) {
        if (!on)
            m_autoLogin->setChecked(false);
    });
    // clicked comes from the user and not from setChecked(), so the two handlers do not set each
    // other off. For the same reason a stored pair such as auto login on and remember off is shown
    // as stored until one of the boxes is clicked.
    connect(m_autoLogin, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            m_remember->setChecked(true);
    });
}

// Changes the edit alone; the path reaches theApp in Apply after Validate has accepted it. An
// empty result means that no folder was chosen and keeps the present text. A chosen folder gets
// its trailing separator here, whereas a typed one is left as typed.
void CDlgSystemSetNomal::OnBrowseCapture()
{
    const QString folder = GetMessageBoxService().FolderName(this, LangText(10013), m_capture->text());
    if (!folder.isEmpty())
        m_capture->setText(WithTrailingSeparator(folder));
}

bool CDlgSystemSetNomal::Validate()
{
    // A textId of 0 means the folder is accepted. Otherwise the refusal names the text to show
    // and, where one character is to blame, that character.
    const settings::FolderRefusal refusal = settings::CheckMediaFolder(m_capture->text().toStdString());
    if (refusal.textId == 0)
        return true;
    QString text = LangText(refusal.textId);
    if (!refusal.character.empty()) {
        const QString character = QString::fromStdString(refusal.character);
        // Going through UCS-4 gives one code point even for a character stored as two UTF-16
        // units. The number is padded to four hex digits, so ":" gives 003A, while U+1F600 keeps
        // its five. If the conversion yields nothing, value(0) gives 0 instead of reading past the
        // end.
        const QString code = QString("%1").arg(character.toUcs4().value(0), 4, 16, QChar('0')).toUpper();
        text += QString(" %1 (U+%2)").arg(character, code);
    }
    // A blank path is left out, as it would just add an empty line to the message.
    if (!m_capture->text().trimmed().isEmpty())
        text += "\n" + m_capture->text();
    ShowMessage(text, this);
    m_capture->setFocus();
    return false;
}

// Stores the page's settings except the language, which goes back to the sheet because it takes
// effect with a restart. Must run after Validate, since the capture path is written without
// another check.
void CDlgSystemSetNomal::Apply(std::string* language, bool* changed)
{
    theApp.SetDownloadPath(m_download->text().toStdString());
    theApp.SetCapturePath(m_capture->text().toStdString());
    theApp.SetRememberPassword(m_remember->isChecked() ? 1 : 0);
    // Unticking the box overwrites the stored password with an empty one, so it does not outlast
    // the option. Ticking it stores the password theApp holds at this moment.
    theApp.SetStoredPassword(m_remember->isChecked() ? theApp.GetPassword() : std::string());
    theApp.SetAutoLogin(m_autoLogin->isChecked() ? 1 : 0);
    *language = theApp.GetLanguageNameAt(m_language->currentIndex());
    *changed = *language != m_shownLanguage;
}

// ---- Video page --------------------------------------------------------------------------

CDlgSystemSetVideo::CDlgSystemSetVideo(QWidget* parent, ISystemSetHost* host) : QWidget(parent), m_host(host)
{
    setObjectName("278");
    m_mode = Combo(this, "1053");
    m_mode->addItem(LangText(39517), 0);
    m_mode->addItem(LangText(39518), 1);
    // The selection is fixed at the first row and the combo disabled, so Apply writes that row's
    // data, 0, whatever the setting held before.
    m_mode->setCurrentIndex(0);
    m_mode->setEnabled(false);
    m_delayMin = NumberEdit(this, "1003", theApp.GetDelayMinSec());
    m_delayMax = NumberEdit(this, "1005", theApp.GetDelayMaxSec());
    m_polling = NumberEdit(this, "1273", theApp.GetPolling());
    m_closeAfter = Combo(this, "1259");
    FillCloseTimes(m_closeAfter, theApp.GetVideoCloseLiveView());
    // Disabling the combo blocks the user but keeps its selection, so Apply still reads the value
    // and writes it back unchanged. The same holds for the idle time below.
    m_closeAfter->setEnabled(theUIConfig.UI_SysSet_CloseVideo_Time_CmbEnble != 0);
    m_closeIdle = Combo(this, "1256");
    FillCloseTimes(m_closeIdle, theApp.GetVideoAutoCloseNoOperate());
    m_closeIdle->setEnabled(theUIConfig.UI_SysSet_CloseVideoNoOperate_Time_CmbEnble != 0);
    m_rgb16 = Check(this, "1071", 39028, theApp.GetDDrawRGB16());
    m_d3d9 = Check(this, "1072", 80180, theApp.GetD3D9());
    m_dblClkAll = Check(this, "1357", 80156, theApp.GetDevDblClkLiveVideo());
    m_coverTip = Check(this, "1358", 80157, theApp.GetPreVideoCoverTip());
    m_cover = Check(this, "1359", 80158, theApp.GetPreVideoCover());
    // Direct3D does not exist on this platform (video is drawn through Qt):
    // the choice is not offered and is stored as off.
    m_d3d9->setChecked(false);
    m_d3d9->setVisible(false);
    // 16-bit RGB only without Direct3D.
    m_rgb16->setEnabled(!m_d3d9->isChecked());
    connect(m_d3d9, &QCheckBox::clicked, this, [this] { m_rgb16->setEnabled(!m_d3d9->isChecked()); });

    QGroupBox* stream = Group(this, "1043", 39004);
    auto* grid = new QGridLayout(stream);
    grid->addWidget(Label(this, "1061", 39018), 0, 0);
    grid->addWidget(m_mode, 0, 1, 1, 2);
    grid->addWidget(Label(this, "1059", 39020), 1, 0);
    // Both delay edits share one grid cell through this inner layout, which keeps the third column
    // free for the labels after the values.
    auto* delays = new QHBoxLayout;
    delays->addWidget(m_delayMin);
    delays->addWidget(new QLabel("~", this));
    delays->addWidget(m_delayMax);
    grid->addLayout(delays, 1, 1);
    grid->addWidget(Label(this, "1060", 39021), 1, 2);
    grid->addWidget(Label(this, "1272", 39520), 2, 0);
    grid->addWidget(m_polling, 2, 1);
    grid->addWidget(Label(this, "1067", 39021), 2, 2);
    grid->addWidget(Label(this, "1258", 39041), 3, 0);
    grid->addWidget(m_closeAfter, 3, 1);
    grid->addWidget(Label(this, "1260", 39043), 3, 2);
    grid->addWidget(Label(this, "1255", 39041), 4, 0);
    grid->addWidget(m_closeIdle, 4, 1);
    grid->addWidget(Label(this, "1257", 39042), 4, 2);

    QGroupBox* render = Group(this, "1046", 39027);
    auto* renderRow = new QVBoxLayout(render);
    renderRow->addWidget(m_rgb16);
    renderRow->addWidget(m_d3d9);
    QLabel* hint = Label(this, "1271", 39044);
    hint->setWordWrap(true);
    renderRow->addWidget(hint);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(stream);
    layout->addWidget(render);
    layout->addWidget(m_dblClkAll);
    layout->addWidget(m_coverTip);
    layout->addWidget(m_cover);
    layout->addStretch();
}

// Checks the typed numbers in an order that lets later tests rely on earlier ones, and shows one
// message for the first failure. The combos need no check, because they offer listed values or
// have no selection, which Apply handles.
bool CDlgSystemSetVideo::Validate()
{
    if (!CheckRangeItem(m_delayMin, 2, 20) || !CheckRangeItem(m_delayMax, 2, 20)) {
        ShowRangeMessage(this, 39022, 2, 20);
        return false;
    }
    // The minimum must lie strictly below the maximum: 5 and 6 pass, 5 and 5 are refused. The
    // range test has to come first, because toInt() turns an empty edit into 0 and the comparison
    // would then judge a number nobody typed.
    if (m_delayMin->text().trimmed().toInt() >= m_delayMax->text().trimmed().toInt()) {
        ShowLangMessage(39023, this);
        return false;
    }
    if (!CheckRangeItem(m_polling, 20, 3600)) {
        ShowRangeMessage(this, 39038, 20, 3600);
        return false;
    }
    return true;
}

void CDlgSystemSetVideo::Apply()
{
    theApp.SetCntMode(m_mode->currentData().toInt());
    theApp.SetDelayMinSec(m_delayMin->text().trimmed().toInt());
    theApp.SetDelayMaxSec(m_delayMax->text().trimmed().toInt());
    theApp.SetPolling(m_polling->text().trimmed().toInt());
    theApp.SetDDrawRGB16(m_rgb16->isChecked() ? 1 : 0);
    theApp.SetD3D9(m_d3d9->isChecked() ? 1 : 0);
    // A combo without a selection (the stored value is none of the
    // choices) keeps the stored value.
    if (m_closeIdle->currentIndex() >= 0)
        theApp.SetVideoAutoCloseNoOperate(m_closeIdle->currentData().toInt());
    if (m_closeAfter->currentIndex() >= 0) {
        const int seconds = m_closeAfter->currentData().toInt();
        // Compared with the value still stored, so the setter has to come afterwards or no
        // difference would ever be seen. With 300 stored, choosing 600 resets the timers and
        // choosing 300 again does not. While ResetIdleTimers runs, theApp still returns the old
        // time.
        if (seconds != theApp.GetVideoCloseLiveView() && m_host)
            m_host->ResetIdleTimers();
        theApp.SetVideoCloseLiveView(seconds);
    }
    theApp.SetDevDblClkLiveVideo(m_dblClkAll->isChecked() ? 1 : 0);
    theApp.SetPreVideoCoverTip(m_coverTip->isChecked() ? 1 : 0);
    theApp.SetPreVideoCoverFlag(m_cover->isChecked() ? 1 : 0);
}

// ---- Map page ----------------------------------------------------------------------------

CDlgSystemSetMap::CDlgSystemSetMap(QWidget* parent, ISystemSetHost* host) : QWidget(parent), m_host(host)
{
    setObjectName("276");
    m_mapType = Combo(this, "1050");
    m_mapType->addItem(LangText(39506), 0);
    m_mapType->addItem(LangText(39519), 2);
    m_mapType->addItem(LangText(39507), 1);
    m_mapType->addItem(LangText(39526), 4);
    // Selected by data because the rows are not in numeric order: type 1 sits in row 2 and type 2
    // in row 1. A stored type without a row, such as 3, gives -1 and leaves the combo without a
    // selection.
    m_mapType->setCurrentIndex(m_mapType->findData(theApp.GetMapType()));
    // The starting point for Apply's comparison. With no selection it is -1, so picking any row
    // counts as a change, while leaving the combo untouched reports -1 and no change.
    m_shownMapType = m_mapType->currentIndex() >= 0 ? m_mapType->currentData().toInt() : -1;
    m_vehicles = NumberEdit(this, "1002", theApp.GetVehiCount());
    m_gpsFix = Check(this, "1070", 39019, theApp.GetGpsFix());
    m_onlineAdd = Check(this, "1356", 80134, theApp.GetDevOnlineAddGps());
    m_speedUnit = Combo(this, "1227");
    m_speedUnit->addItem(LangText(39033), 0);
    m_speedUnit->addItem(LangText(39034), 1);
    const int unit = theApp.GetSpeedUnit();
    // Units 0 and 1 equal their row numbers, so the value serves as index. Any other value leaves
    // no selection, and Apply then keeps what is stored.
    m_speedUnit->setCurrentIndex(unit >= 0 && unit < 2 ? unit : -1);
    m_hostCheck = Check(this, "1072", 39046, theApp.GetGoogleHostCheck());

    QGroupBox* map = Group(this, "1038", 39015);
    auto* grid = new QGridLayout(map);
    grid->addWidget(Label(this, "1049", 39016), 0, 0);
    grid->addWidget(m_mapType, 0, 1);
    grid->addWidget(Label(this, "1052", 39017), 1, 0);
    grid->addWidget(m_vehicles, 1, 1);
    grid->addWidget(Label(this, "1226", 39035), 2, 0);
    grid->addWidget(m_speedUnit, 2, 1);
    grid->addWidget(m_gpsFix, 3, 0, 1, 2);
    grid->addWidget(m_onlineAdd, 4, 0, 1, 2);
    QGroupBox* service = Group(this, "1055", 39045);
    auto* serviceRow = new QVBoxLayout(service);
    serviceRow->addWidget(m_hostCheck);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(map);
    layout->addWidget(service);
    layout->addStretch();
}

// With ShortcutOverride Qt asks whether a widget claims a key for itself. Returning false without
// accepting leaves Enter and Esc to the usual key handling, where QDialog presses the default
// button or rejects.
bool CDlgSystemSetMap::event(QEvent* event)
{
    // Enter and Esc are not this page's own keys: they reach the sheet.
    if (event->type() == QEvent::ShortcutOverride) {
        // The cast is valid because the event type has just been tested; a ShortcutOverride
        // arrives as a QKeyEvent. Main keyboard and keypad Enter have separate codes, hence both
        // are compared.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
            return false;
    }
    return QWidget::event(event);
}

bool CDlgSystemSetMap::Validate()
{
    if (!CheckRangeItem(m_vehicles, 1, 1024)) {
        ShowRangeMessage(this, 39014, 1, 1024);
        return false;
    }
    // A limit below the vehicles on the map is taken: those shown longest
    // leave the map once it is applied.
    return true;
}

// Stores the page's settings but hands the map type back, since it is saved by the sheet once a
// restart is agreed. A missing selection is returned as -1 and is never reported as a change.
void CDlgSystemSetMap::Apply(int* mapType, bool* changed)
{
    // Stored before the host is called, because neither SettingsChanged nor FitMapToLimit receives
    // the limit as an argument.
    theApp.SetVehiCount(m_vehicles->text().trimmed().toInt());
    if (m_host) {
        // The session takes the new limit before the map is fitted to it.
        m_host->SettingsChanged();
        m_host->FitMapToLimit();
    }
    theApp.SetGpsFix(m_gpsFix->isChecked() ? 1 : 0);
    theApp.SetDevOnlineAddGps(m_onlineAdd->isChecked() ? 1 : 0);
    if (m_speedUnit->currentIndex() >= 0) {
        const int unit = m_speedUnit->currentData().toInt();
        theApp.SetSpeedUnit(unit);
        // The host hears of the unit on each OK with a selected unit, even when it is the one
        // already in use.
        if (m_host)
            m_host->SetMileageUnit(unit);
    }
    theApp.SetGoogleHostCheck(m_hostCheck->isChecked() ? 1 : 0);
    *mapType = m_mapType->currentIndex() >= 0 ? m_mapType->currentData().toInt() : -1;
    *changed = *mapType >= 0 && *mapType != m_shownMapType;
}

// ---- The sheet ---------------------------------------------------------------------------

CDlgSystemSet::CDlgSystemSet(QWidget* parent, ISystemSetHost* host) : QDialog(parent), m_host(host)
{
    setObjectName("270");
    setWindowTitle(LangText(39001));
    m_list = new QListWidget(this);
    m_list->setObjectName("1257");
    m_list->setFixedWidth(120);
    m_list->addItem(LangText(39002));
    m_list->addItem(LangText(39004));
    // The map item comes last, so leaving it out does not shift the rows of the other two, which
    // ShowPage uses as page numbers.
    if (theUIConfig.map_hide_all == 0)
        m_list->addItem(LangText(39015));
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setSizeHint(QSize(100, 30));
    m_frame = new QStackedWidget(this);
    m_frame->setObjectName("1355");
    // Made in the order map, video, general; the map page also when its
    // item is missing: it is validated and applied like the others.
    m_map = new CDlgSystemSetMap(m_frame, m_host);
    m_video = new CDlgSystemSetVideo(m_frame, m_host);
    m_general = new CDlgSystemSetNomal(m_frame);
    m_frame->addWidget(m_general);
    m_frame->addWidget(m_video);
    m_frame->addWidget(m_map);
    m_frame->setCurrentWidget(m_general);
    auto* ok = new QPushButton(LangText(39011), this);
    ok->setObjectName("1");
    ok->setDefault(true);
    auto* cancel = new QPushButton(LangText(10003), this);
    cancel->setObjectName("2");
    auto* body = new QHBoxLayout;
    body->addWidget(m_list);
    body->addWidget(m_frame, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(buttons);
    resize(620, 440);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { ShowPage(m_list->row(item)); });
    connect(ok, &QPushButton::clicked, this, &CDlgSystemSet::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CDlgSystemSet::reject);
}

// The array order must match the order of the list's items. It does not depend on the order in the
// stack, since the page is set by pointer. An index outside 0 to 2 keeps the present page; index 2
// works even when the list has no map item.
void CDlgSystemSet::ShowPage(int index)
{
    QWidget* pages[] = {m_general, m_video, m_map};
    if (index >= 0 && index < 3)
        m_frame->setCurrentWidget(pages[index]);
}

void CDlgSystemSet::OnOK()
{
    // The chain ends at the first page that refuses, so one OK raises one page's message at most
    // and the sheet stays open for correction.
    if (!m_general->Validate() || !m_video->Validate() || !m_map->Validate())
        return;
    int mapType = -1;
    bool mapChanged = false;
    m_map->Apply(&mapType, &mapChanged);
    m_video->Apply();
    std::string language;
    bool languageChanged = false;
    m_general->Apply(&language, &languageChanged);
    // The question is asked when at least one of the two changed, and agreeing saves both.
    // Declining drops both choices, but the settings already applied above stay written and the
    // sheet still closes.
    if ((mapChanged || languageChanged) && AskLangOkCancel(39013, this) == IDOK) {
        if (!language.empty())
            theApp.SaveLanguageName(language);
        // Needed when the language alone changed and the map combo has no selection: mapType is
        // then -1 and must not replace the stored type.
        if (mapType >= 0)
            theApp.SetMapType(mapType);
        // Requested before the main window closes, so the request already stands when closing
        // begins. The sheet and the host are still used below, so CloseMainWindow must not destroy
        // either of them before this method ends.
        theApp.RequestRestart();
        if (m_host)
            m_host->CloseMainWindow();
    }
    if (m_host) {
        // Called here even though the map page may have done so already: the settings after the
        // vehicle count, and those of the other two pages, were written since that call.
        m_host->SettingsChanged();
        m_host->ReapplyCells();
    }
    accept();
}
