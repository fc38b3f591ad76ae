/*
 * Carries lists between the application object, which holds them as std::string, and combo boxes,
 * which need QString.
 */
#include "client/core/SettingsCombos.h"

#include "client/core/CZuqClientApp.h"

#include <QComboBox>

void FillServerList(QComboBox* combo, int* port, const QString& lastServer)
{
    std::vector<std::string> servers;
    int selected = -1;
    // Runs before the null test, so the port is filled in even without a combo.
    theApp.FillServerList(&servers, &selected, port, lastServer.toStdString());
    if (!combo)
        return;
    combo->clear();
    for (const std::string& server : servers)
        combo->addItem(QString::fromStdString(server));
    // Needed even for -1: adding to an empty combo selects its first entry, and -1 clears that
    // again.
    combo->setCurrentIndex(selected);
}

void SaveServerList(QComboBox* combo, int port)
{
    std::vector<std::string> servers;
    for (int i = 0; combo && i < combo->count(); ++i)
        servers.push_back(combo->itemText(i).toStdString());
    theApp.SaveServerList(servers, static_cast<uint16_t>(port));
}

void FillLanguageList(QComboBox* combo)
{
    std::vector<std::string> names;
    int selected = -1;
    theApp.FillLanguageList(&names, &selected);
    if (!combo)
        return;
    combo->clear();
    for (const std::string& name : names)
        combo->addItem(QString::fromStdString(name));
    combo->setCurrentIndex(selected);
}
