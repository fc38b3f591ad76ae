// The recorder configuration pages: a QTabWidget with a tab per section and
// a line edit per key, over the configuration first shown (the base of the
// changes) and the one the pages hold now.
#include "base/CodePage.h"
#include "platform/kestral/Kestral.h"
#include "platform/kestral/MdvrConfig.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstring>
#include <map>

namespace {

struct Pages {
    QPointer<QTabWidget> tabs;
    CMdvrConfig base;  // as first shown: changes count against it
    CMdvrConfig shown; // what the edits started from
    std::map<std::pair<std::string, std::string>, QPointer<QLineEdit>> edits;
    bool imported = false;
    std::string imExportPath; // legacy code page
    int mapMarks = 0;
};

Pages& State()
{
    static Pages pages;
    return pages;
}

std::string PathArg(const char* path)
{
    return path ? AnsiToUtf8(std::string(path, strnlen(path, 259))) : std::string();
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
            form->addRow(NameOf(section.name, &key), edit);
            p.edits[{section.name, key}] = edit;
        }
        scroll->setWidget(page);
        p.tabs->addTab(scroll, NameOf(section.name, nullptr));
    }
    p.tabs->setCurrentIndex(std::max(0, std::min(current, p.tabs->count() - 1)));
    p.shown = config;
}

// What the pages hold now; false when a value is not valid.
bool Edited(CMdvrConfig* out)
{
    Pages& p = State();
    *out = p.shown;
    for (const auto& [name, edit] : p.edits) {
        if (!edit)
            return false;
        if (!out->Set(name.first, name.second, edit->text().toStdString())) {
            p.tabs->setCurrentWidget(edit->parentWidget()->parentWidget()->parentWidget());
            edit->setFocus();
            return false;
        }
    }
    return true;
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
    return State().tabs && Edited(&edited) ? 1 : 0;
}

int MDVR_BtnImport()
{
    Pages& p = State();
    if (!p.tabs)
        return 0;
    const QString path = GetMessageBoxService().OpenFileName(p.tabs, Text(10001, "Import a configuration"), QString(),
                                                             Text(10005, "Configuration files") + " (*.conf);;" +
                                                                 Text(10006, "All files") + " (*)");
    if (path.isEmpty())
        return 0;
    CMdvrConfig config;
    std::string error;
    if (!config.Load(path.toStdString(), &error)) {
        UiMessageBox(p.tabs,
                     Text(10002, "The file is no recorder configuration:") + "\n" + path + "\n" +
                         QString::fromStdString(error),
                     MessageButtons::Ok);
        return 0;
    }
    p.imported = true;
    p.imExportPath = Utf8ToAnsi(path.toStdString());
    Fill(config);
    return 1;
}

void MDVR_BtnExport()
{
    Pages& p = State();
    CMdvrConfig edited;
    if (!p.tabs || !Edited(&edited))
        return;
    const QString path = GetMessageBoxService().SaveFileName(p.tabs, Text(10003, "Export the configuration"), QString(),
                                                             Text(10005, "Configuration files") + " (*.conf)");
    if (path.isEmpty())
        return;
    if (!edited.Save(path.toStdString())) {
        UiMessageBox(p.tabs, Text(10004, "The file could not be written:") + "\n" + path, MessageButtons::Ok);
        return;
    }
    p.imExportPath = Utf8ToAnsi(path.toStdString());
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
