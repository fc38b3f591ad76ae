// The alarm linkage store with 10,000 devices (a 46 MB "action" file):
// SaveActions of one record for all of them, Load, GetAction; and alarms
// through the linkage road with the alarm windows (alarm video window over
// a page that only counts, the wave player on the silent backend, the
// alarm pane), with the longest single alarm's time as the user-interface
// gap. Target: 1,000 alarms in at most 14 ms.
#include "bench/BenchSupport.h"
#include "client/alarm/core/CArmAction.h"
#include "client/alarm/core/CPlayWav.h"
#include "client/alarm/core/WaveFile.h"
#include "client/alarm/widgets/CDlgAlarmVideo.h"
#include "client/alarm/widgets/CDlgPaneAlarm.h"
#include "client/model/CVDvsDevice.h"
#include "client/session/CAlarmLinkage.h"
#include "media/audio/AudioOutNull.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <numeric>

namespace {

constexpr int kDevices = 10000;

QTemporaryDir& Dir()
{
    static QTemporaryDir dir;
    return dir;
}

std::string Folder()
{
    return Dir().path().toStdString() + "/";
}

std::vector<int> Ids()
{
    std::vector<int> ids(kDevices);
    std::iota(ids.begin(), ids.end(), 1);
    return ids;
}

void BM_SaveActions10000(benchmark::State& state)
{
    CArmAction store;
    store.LoadFrom(Folder());
    _tagArmAction record;
    CArmAction::MakeBuiltInDefault(&record);
    const std::vector<int> ids = Ids();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.SaveActions(ids.data(), kDevices, record));
    state.counters["MB"] = static_cast<double>(kDevices * sizeof(_tagArmAction)) / 1e6;
}
BENCHMARK(BM_SaveActions10000)->Unit(benchmark::kMillisecond);

void BM_Load10000(benchmark::State& state)
{
    {
        CArmAction store;
        store.LoadFrom(Folder());
        if (store.Count() != kDevices) {
            _tagArmAction record;
            CArmAction::MakeBuiltInDefault(&record);
            const std::vector<int> ids = Ids();
            store.SaveActions(ids.data(), kDevices, record);
        }
    }
    CArmAction store;
    for (auto _ : state) {
        store.LoadFrom(Folder());
        benchmark::DoNotOptimize(store.Count());
    }
}
BENCHMARK(BM_Load10000)->Unit(benchmark::kMillisecond);

void BM_GetAction(benchmark::State& state)
{
    CArmAction store;
    store.LoadFrom(Folder());
    _tagArmAction record;
    int id = 1;
    for (auto _ : state) {
        store.GetAction(id, &record);
        benchmark::DoNotOptimize(record.deviceKey);
        id = id % kDevices + 1;
    }
}
BENCHMARK(BM_GetAction);

class CountingPage : public IAlarmVideoPage {
public:
    QWidget widget;
    int plays = 0;
    QWidget* Window() override { return &widget; }
    int FindCell(int, int, int) override { return -1; }
    void PlayInNextCell(int, int, int) override { ++plays; }
    int CountBusyFirstCells() override { return std::min(plays, 4); }
    void ToggleMaximize() override {}
    void Maximize() override {}
    void SetSplitMode(int) override {}
    void CloseTimedOutCells(int) override {}
    void CloseAllCells() override { plays = 0; }
};

// One alarm as the main window runs it: the device's record, the plan, the
// pop-up, the sound and the alarm pane.
void BM_AlarmRoad1000(benchmark::State& state)
{
    CArmAction store;
    store.LoadFrom(Folder());
    _tagArmAction rule;
    CArmAction::MakeBuiltInDefault(&rule);
    _tagArmActionItem& item = rule.item[CAlarmLinkage::ItemOfAlarmType(4)];
    item.videoPopup = 1;
    item.sound = 1;
    item.soundRepeat = 2;
    std::strcpy(item.soundFile, "tone.wav");
    const int id = 7;
    store.SaveActions(&id, 1, rule);
    WaveSound tone;
    tone.sampleRate = 8000;
    tone.channels = 1;
    tone.samples.assign(2400, 100);
    const std::vector<uint8_t> bytes = MakeWaveBytes(tone);
    const std::string wav = Folder() + "tone.wav";
    std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    CDlgAlarmVideo video(std::make_unique<CountingPage>(), {}, {});
    CPlayWav sound([] { return std::make_unique<AudioOutNull>(); });
    CDlgPaneAlarm pane;
    _tagDeviceInfo info{};
    info.deviceId = 7;
    CVDvsDevice device(info);
    const std::vector<int32_t> shields = {2, 5, 19};
    // The window's first show (layout, polish) is timed apart.
    QElapsedTimer first;
    first.start();
    video.ShowAlarmVideo(7, 0, 0);
    const qint64 firstShowNs = first.nsecsElapsed();
    qint64 worstNs = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            QElapsedTimer one;
            one.start();
            _tagArmAction action;
            store.GetAction(7, &action);
            const auto plan = CAlarmLinkage::PlanFor(action, 4, static_cast<uint16_t>(1u << (i % 4)), 43200, shields);
            if (plan && plan->videoPopup)
                for (int channel : plan->channels)
                    video.ShowAlarmVideo(7, channel, plan->stream);
            if (plan && plan->sound)
                sound.Play(wav, {});
            pane.OnAlarmRecord(i % 2 ? 11 : 61, &device);
            worstNs = std::max(worstNs, one.nsecsElapsed());
        }
        QCoreApplication::processEvents();
    }
    state.counters["worst_alarm_ms"] = static_cast<double>(worstNs) / 1e6;
    state.counters["first_show_ms"] = static_cast<double>(firstShowNs) / 1e6;
    state.counters["alarms_per_s"] = benchmark::Counter(1000.0 * state.iterations(), benchmark::Counter::kIsRate);
    // The time of one iteration is that of 1,000 alarms.
    state.counters["target_ms"] = 14;
}
BENCHMARK(BM_AlarmRoad1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zuqbench::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
