/*
 * Sets up and takes down what the client window tests share: a temporary data folder, the
 * language, a simulator with its fleet and the live device model. The simulator and the folder are
 * held in static pointers, so they last for a whole suite and must be released at its end.
 * MakeDataFolder has to run before UseTexts, and a simulator must be started before
 * FillModelFromSimulator reads its vehicles. A failed assertion only leaves the function it stands
 * in, so callers check for it themselves.
 */
#include "client/tests/SimSessionSuite.h"

#include "client/core/CZuqClientApp.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/tests/TestRecords.h"
#include "serverclient/include/VaderId.h"
#include "simserver/SimDemoFleet.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <utility>

void SimSessionSuite::MakeDataFolder()
{
    s_dir = new QTemporaryDir;
    ASSERT_TRUE(s_dir->isValid());
    // Has to happen before code looks up the data folder, or that code would see the user's real
    // one.
    qputenv("XDG_DATA_HOME", s_dir->path().toUtf8());
}

void SimSessionSuite::LoadLanguage(const std::string& name)
{
    theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/" + name);
}

void SimSessionSuite::UseTexts(const std::string& lines)
{
    const QString folder = s_dir->path() + "/lang";
    QDir().mkpath(folder);
    QFile file(folder + "/texts.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A short write would leave some texts missing and make later checks fail in confusing ways,
    // so the byte count is checked too.
    ASSERT_EQ(static_cast<qint64>(lines.size()), file.write(lines.data(), static_cast<qint64>(lines.size())));
    file.close();
    theApp.LoadLanguage(folder.toStdString());
}

std::string SimSessionSuite::TextsNamedByTheirIds(std::initializer_list<int> ids)
{
    std::string lines;
    for (int id : ids)
        lines += std::to_string(id) + "=T" + std::to_string(id) + "\n";
    return lines;
}

void SimSessionSuite::StartSimulator(CSimFleet fleet)
{
    s_sim = new CSimServer(std::move(fleet));
    ASSERT_TRUE(s_sim->Start());
    // The server is already listening when the client library starts its work.
    VADERID_Initialize2(nullptr);
    VADERID_MCStartWork();
}

void SimSessionSuite::StartSimulator(SimCompany company)
{
    CSimFleet fleet;
    fleet.AddCompany(std::move(company));
    StartSimulator(std::move(fleet));
}

void SimSessionSuite::StartDemoFleet(int vehicles)
{
    CSimFleet fleet;
    std::string error;
    ASSERT_TRUE(fleet.LoadJson(MakeDemoFleet(vehicles, 6), &error)) << error;
    StartSimulator(std::move(fleet));
}

void SimSessionSuite::StopSimulator()
{
    // The client library is shut down first, while the server it talks to still exists.
    VADERID_UnInitialize();
    delete s_sim;
    s_sim = nullptr;
}

void SimSessionSuite::ReleaseSession()
{
    CVMgrDevice::ReleaseInstance();
    theApp.ReleaseLanguage();
    // Deleting the QTemporaryDir also removes the folder from disk.
    delete s_dir;
    s_dir = nullptr;
}

void SimSessionSuite::FillModelWithOneLine(int vehicles, const std::function<void(_tagDeviceInfo&)>& more)
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    model->ClearAll();
    model->AddGroup(MakeGroup(1, "Line 1", -1));
    for (int n = 1; n <= vehicles; ++n) {
        _tagDeviceInfo info{};
        info.deviceId = 1000 + n;
        std::snprintf(info.name, sizeof(info.name), "Bus 1-%d", n);
        std::snprintf(info.idNo, sizeof(info.idNo), "%d", 20000 + n);
        // Matches the id of the group added above.
        info.groupId = 1;
        info.online = 1;
        info.channelCount = 4;
        // Runs after the defaults are set, so the callback can override them as well as add
        // fields.
        if (more)
            more(info);
        model->AddDevice(info);
    }
}

void SimSessionSuite::FillModelFromSimulator(const std::set<int>& leftOut)
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    model->ClearAll();
    model->AddGroup(MakeGroup(1, "Fleet", -1));
    uint32_t count = 0;
    const std::vector<uint8_t> records = s_sim->Vehicles().DeviceRecords(&count);
    for (uint32_t i = 0; i < count; ++i) {
        _tagDeviceInfo info;
        // The records lie one after another in a byte buffer; copying avoids reading a structure
        // at an address that may not be aligned for it.
        std::memcpy(&info, records.data() + i * sizeof(info), sizeof(info));
        if (!leftOut.count(info.deviceId))
            model->AddDevice(info);
    }
}
