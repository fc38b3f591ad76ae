// The recorder configuration pages: a QTabWidget with a tab per section and
// a line edit per key, over the configuration first shown (the base of the
// changes) and the one the pages hold now.
#include "base/LocalPath.h"
#include "platform/kestral/Kestral.h"
#include "platform/kestral/MdvrConfig.h"
#include "platform/ui/LastFolder.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstring>
#include <map>

namespace {

constexpr const char* kFolderPurpose = "recorder-config";

struct Pages {
    QPointer<QTabWidget> tabs;
    CMdvrConfig base;  // as first shown: changes count against it
    CMdvrConfig shown; // what the edits started from
    std::map<std::pair<std::string, std::string>, QPointer<QLineEdit>> edits;
    bool imported = false;
    std::string imExportPath; // as PathArg takes it
    int mapMarks = 0;
};

Pages& State()
{
    static Pages pages;
    return pages;
}

// A path handed in: this machine's name for the file, whole; one the file
// system cannot hold gives empty (which opens and writes nothing).
std::string PathArg(const char* path)
{
    if (!path)
        return std::string();
    const std::string whole(path, strnlen(path, kMaxLocalPathBytes + 1));
    return CheckLocalPath(whole) == LocalPathFit::Fits ? whole : std::string();
}

QString Text(int id, const char* fallback)
{
    return QString::fromStdString(KestralText(id, fallback));
}

// The operator's names of the sections and keys the recorders write; a
// section or key of a newer recorder that is not listed shows its own name.
struct NameText {
    const char* section;
    const char* key; // null: the section itself
    int id;
    const char* fallback;
};

constexpr NameText kNameTexts[] = {
    {"Device", nullptr, 10101, "Device"},
    {"Record", nullptr, 10102, "Recording"},
    {"Network", nullptr, 10103, "Network"},
    {"Alarm", nullptr, 10104, "Alarm"},
    {"Device", "IdNo", 10201, "Device number"},
    {"Device", "Firmware", 10202, "Firmware version"},
    {"Record", "Resolution", 10211, "Resolution"},
    {"Record", "Quality", 10212, "Picture quality"},
    {"Record", "Channels", 10213, "Channels"},
    {"Record", "Audio", 10214, "Record sound"},
    {"Network", "Server", 10221, "Server address"},
    {"Network", "Port", 10222, "Server port"},
    {"Network", "Apn", 10223, "Access point name (APN)"},
    {"Alarm", "OverSpeed", 10231, "Speed limit (km/h)"},
    {"Alarm", "Motion", 10232, "Motion detection"},
};

// What the known keys may hold; a key not listed takes any value of the
// format (one line of at most 1023 bytes).
struct ValueRule {
    const char* section;
    const char* key;
    bool number;   // a decimal number within [min, max]
    long long min; // number: the range; text: the bytes allowed
    long long max;
};

constexpr ValueRule kValueRules[] = {
    {"Record", "Resolution", false, 1, 15}, {"Record", "Quality", true, 1, 10},  {"Record", "Audio", true, 0, 1},
    {"Network", "Server", false, 1, 255},   {"Network", "Port", true, 1, 65535}, {"Network", "Apn", false, 0, 63},
    {"Alarm", "OverSpeed", true, 0, 255},   {"Alarm", "Motion", true, 0, 1},
};

bool IsOwnKey(const std::string& section, const std::string& key)
{
    for (const MdvrOwnKey& own : kMdvrDeviceOwnKeys)
        if (section == own.section && key == own.key)
            return true;
    return false;
}

// Empty when value suits the key; else what the key may hold, in the
// pages' language.
QString RuleBroken(const std::string& section, const std::string& key, const std::string& value)
{
    if (!CMdvrConfig::IsValue(value))
        return Text(10011, "At most 1023 bytes on one line.");
    for (const ValueRule& rule : kValueRules) {
        if (section != rule.section || key != rule.key)
            continue;
        if (rule.number) {
            bool ok = false;
            const long long number = QString::fromStdString(value).trimmed().toLongLong(&ok);
            if (ok && number >= rule.min && number <= rule.max)
                return {};
            return Text(10012, "Enter a number from %1 to %2.").arg(rule.min).arg(rule.max);
        }
        const auto bytes = static_cast<long long>(value.size());
        const bool blank = QString::fromStdString(value).trimmed().isEmpty();
        if (rule.min > 0 && blank)
            return Text(10013, "This value may not be empty.");
        if (bytes > rule.max)
            return Text(10014, "At most %1 bytes.").arg(rule.max);
        return {};
    }
    return {};
}

QString NameOf(const std::string& section, const std::string* key)
{
    for (const NameText& name : kNameTexts) {
        if (section == name.section && (key ? name.key && *key == name.key : !name.key))
            return Text(name.id, name.fallback);
    }
    return QString::fromStdString(key ? *key : section);
}

void Fill(const CMdvrConfig& config)
{
    Pages& p = State();
    const int current = p.tabs->currentIndex();
    while (p.tabs->count() > 0) {
        QWidget* page = p.tabs->widget(0);
        p.tabs->removeTab(0);
        delete page;
    }
    p.edits.clear();
    for (const MdvrSection& section : config.Sections()) {
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        for (const auto& [key, value] : section.keys) {
            auto* edit = new QLineEdit(QString::fromStdString(value), page);
            edit->setObjectName(QString::fromStdString(section.name + "." + key));
            edit->setMaxLength(static_cast<int>(CMdvrConfig::kMaxValueBytes));
            // The recorder's identity and hardware are shown, never edited:
            // no configuration written to a recorder carries them.
            // They look so: the window's colour, not an edit's.
            if (IsOwnKey(section.name, key)) {
                edit->setReadOnly(true);
                QPalette palette = edit->palette();
                palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Window));
                edit->setPalette(palette);
            }
            form->addRow(NameOf(section.name, &key), edit);
            p.edits[{section.name, key}] = edit;
        }
        scroll->setWidget(page);
        p.tabs->addTab(scroll, NameOf(section.name, nullptr));
    }
    p.tabs->setCurrentIndex(std::max(0, std::min(current, p.tabs->count() - 1)));
    p.shown = config;
}

enum class Report { Quiet, Message };

// What the pages hold now; false when a value is not valid (with
// Report::Message the operator is told which and why, and the value's
// page is shown with the edit focused).
bool Edited(CMdvrConfig* out, Report report = Report::Quiet)
{
    Pages& p = State();
    *out = p.shown;
    for (const auto& [name, edit] : p.edits) {
        if (!edit)
            return false;
        const std::string value = edit->text().toStdString();
        const QString broken = RuleBroken(name.first, name.second, value);
        if (broken.isEmpty() && out->Set(name.first, name.second, value))
            continue;
        if (report == Report::Message) {
            // The edit lies in its form's page, inside the tab's scroll area.
            for (int tab = 0; tab < p.tabs->count(); ++tab)
                if (p.tabs->widget(tab)->isAncestorOf(edit))
                    p.tabs->setCurrentIndex(tab);
            edit->setFocus();
            UiMessageBox(p.tabs,
                         Text(10010, "This value cannot be taken:") + "\n" + NameOf(name.first, nullptr) + " > " +
                             NameOf(name.first, &name.second) + ": " + broken,
                         MessageButtons::Ok);
            edit->setFocus();
        }
        return false;
    }
    return true;
}

// The configuration read from a file, with the recorder's own keys as
// the recorder showed them first: a file of another recorder never carries
// its identity over (an own key the recorder did not show is dropped).
void KeepOwnKeysOf(const CMdvrConfig& device, CMdvrConfig* imported)
{
    for (const MdvrOwnKey& own : kMdvrDeviceOwnKeys) {
        if (const std::string* value = device.Find(own.section, own.key))
            imported->Set(own.section, own.key, *value);
        else
            imported->Remove(own.section, own.key);
    }
}

bool Save(const CMdvrConfig& config, const char* path)
{
    const std::string target = PathArg(path);
    return !target.empty() && config.Save(target);
}

} // namespace

void* MDVR_DisplayConfig(void* parent, const char* path, int)
{
    auto* host = static_cast<QWidget*>(parent);
    CMdvrConfig config;
    if (!host || !config.Load(PathArg(path), nullptr))
        return nullptr;
    Pages& p = State();
    if (!p.tabs || p.tabs->parentWidget() != host) {
        delete p.tabs;
        p.tabs = new QTabWidget(host);
        p.tabs->setObjectName("mdvrPages");
        if (!host->layout())
            new QVBoxLayout(host);
        host->layout()->addWidget(p.tabs);
    }
    p.base = config;
    p.imported = false;
    Fill(config);
    return p.tabs.data();
}

void MDVR_SetMyMapInfo(const void* records, int count)
{
    State().mapMarks = records && count > 0 ? count : 0;
}

int MDVR_ActivePage()
{
    CMdvrConfig edited;
    return State().tabs && Edited(&edited, Report::Message) ? 1 : 0;
}

int MDVR_BtnImport()
{
    Pages& p = State();
    if (!p.tabs)
        return 0;
    const QString path = GetMessageBoxService().OpenFileName(
        p.tabs, Text(10001, "Import a configuration"), LastFolder(kFolderPurpose),
        Text(10005, "Configuration files") + " (*.conf);;" + Text(10006, "All files") + " (*)");
    if (path.isEmpty())
        return 0;
    RememberFolder(kFolderPurpose, path);
    CMdvrConfig config;
    std::string error;
    if (!config.Load(path.toStdString(), &error)) {
        UiMessageBox(p.tabs,
                     Text(10002, "The file is no recorder configuration:") + "\n" + path + "\n" +
                         QString::fromStdString(error),
                     MessageButtons::Ok);
        return 0;
    }
    KeepOwnKeysOf(p.base, &config);
    p.imported = true;
    p.imExportPath = path.toStdString();
    Fill(config);
    return 1;
}

void MDVR_BtnExport()
{
    Pages& p = State();
    CMdvrConfig edited;
    if (!p.tabs || !Edited(&edited, Report::Message))
        return;
    const QString path =
        GetMessageBoxService().SaveFileName(p.tabs, Text(10003, "Export the configuration"), LastFolder(kFolderPurpose),
                                            Text(10005, "Configuration files") + " (*.conf)");
    if (path.isEmpty())
        return;
    RememberFolder(kFolderPurpose, path);
    if (!edited.Save(path.toStdString())) {
        UiMessageBox(p.tabs, Text(10004, "The file could not be written:") + "\n" + path, MessageButtons::Ok);
        return;
    }
    p.imExportPath = path.toStdString();
    // The operator is told where the file went.
    UiMessageBox(p.tabs, Text(10007, "The configuration was written to:") + "\n" + path, MessageButtons::Ok);
}

int MDVR_GetIsImport()
{
    return State().imported ? 1 : 0;
}

const char* MDVR_GetImExportFilePath()
{
    const std::string& path = State().imExportPath;
    return path.empty() ? nullptr : path.c_str();
}

int MDVR_SaveImportAll(const char* path)
{
    CMdvrConfig edited;
    return State().tabs && State().imported && Edited(&edited) && Save(edited, path) ? 1 : 0;
}

int MDVR_SaveLocalCfgFile(const char* path, int)
{
    CMdvrConfig edited;
    if (!State().tabs || !Edited(&edited))
        return 0;
    const CMdvrConfig changes = State().base.ChangesTo(edited);
    return !changes.Empty() && Save(changes, path) ? 1 : 0;
}

int MDVR_SaveLocalCfgFileOld(const char* path, int)
{
    CMdvrConfig edited;
    return State().tabs && Edited(&edited) && Save(edited, path) ? 1 : 0;
}

void MDVR_ReleaseConfig()
{
    Pages& p = State();
    delete p.tabs;
    p.tabs = nullptr;
    p.edits.clear();
    p.imported = false;
    p.imExportPath.clear();
    p.base = CMdvrConfig();
    p.shown = CMdvrConfig();
}
