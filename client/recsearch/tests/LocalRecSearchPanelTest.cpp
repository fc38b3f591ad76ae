// The record search panel's local search through the real recording
// library: a device whose identity number holds Chinese characters,
// recorded as a live recording opens its channel, is found and listed.
#include "base/CodePage.h"
#include "client/model/CClientModel.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/tests/TestRecords.h"
#include "client/recsearch/CDlgRecSearch.h"
#include "client/recsearch/tests/FakeRecSearchHost.h"
#include "client/recsearch/tests/MessageSink.h"
#include "client/recsearch/tests/RecordLocally.h"
#include "platform/ui/widgets/MessageBoxService.h"
#include "recording/include/Ostrana.h"
#include "testsupport/RecordingMessageBoxes.h"

#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

bool IsUtf8(const std::string& text)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder(QByteArray::fromStdString(text));
    return !decoder.hasError();
}

TEST(LocalRecSearchPanel, ARecordingOfADeviceWithAChineseIdentityIsListed)
{
    CRecordingMessageBoxes boxes;
    CScopedMessageBoxService scoped{&boxes};
    const std::string idno = "粤B12345";
    // The server sends the identity in the legacy code page; the model
    // gives it in UTF-8.
    CVMgrDevice::GetInstance()->AddDevice(MakeDevice(31, "Bus 31", Utf8ToAnsi(idno), 1, 1, 2));
    CVDvsDevice* device = CVMgrDevice::GetInstance()->FindDevice(31);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->GetIdno(), idno);

    QTemporaryDir roots;
    ASSERT_TRUE(roots.isValid());
    ASSERT_EQ(0, IREC_InitializeEx(nullptr, 10, 0, 0, 0, 0, 0, roots.path().toStdString().c_str()));
    SYSTEMTIME now;
    GetLocalTime(&now);
    // A live recording opens its channel with the identity as the model
    // gives it.
    RecordTwoSeconds(device->GetIdno(), 31, now);
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(roots.path().toStdString()))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string folder = files[0].parent_path().filename().string();
    EXPECT_EQ(folder, idno);
    EXPECT_TRUE(IsUtf8(folder));

    CFakeRecSearchHost hooks;
    std::vector<std::string> shown;
    hooks.showInFolder = [&shown](const std::string& path) { shown.push_back(path); };
    CDlgRecSearch panel(CClientModel::Process(), hooks);
    panel.SetDevice(31, 0);
    panel.SetLocation(kRecLocationLocal);
    panel.SetDay(now.wYear, now.wMonth, now.wDay);
    panel.SetTimes(0, 86399);
    panel.StartSearch();
    ASSERT_TRUE(PumpUntil([&] { return !panel.IsSearching(); }));
    EXPECT_TRUE(boxes.texts.empty());

    ASSERT_EQ(panel.Results()->topLevelItemCount(), 1);
    QTreeWidgetItem* row = panel.Results()->topLevelItem(0);
    EXPECT_EQ(row->text(4).toStdString(), "Bus 31");
    EXPECT_EQ(row->text(8).toStdString(), files[0].string());
    const _IDNRecFileInfo* entry = panel.ResultEntry(0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->channel, 0u);
    EXPECT_EQ(entry->fileKind, 2u);
    EXPECT_EQ(entry->fileSize, fs::file_size(files[0]));
    // A double click shows the file where it lies.
    row->setSelected(true);
    panel.OnDblclkResults();
    EXPECT_EQ(shown, std::vector<std::string>{files[0].string()});
    // The playback opens on the searched device and the recording's span.
    const RecPlaybackSpan span = panel.PlaybackSpan();
    EXPECT_EQ(span.deviceId, 31);
    EXPECT_EQ(span.channel, 0);
    EXPECT_EQ(span.beginSecond, static_cast<int>(entry->beginSecond));

    IREC_UnInitialize();
}

} // namespace
