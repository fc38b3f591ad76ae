// Shared set-up of the live-video tests: a data folder of its own, the
// English texts, devices in the model, and a cell that records what its
// player posts.
#pragma once

#include "base/AppFolders.h"
#include "client/core/CZuqClientApp.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/tests/TestRecords.h"
#include "client/video/CPVDataProc.h"
#include "client/video/CVideoDataRecv.h"
#include "client/video/IPVCell.h"
#include "platform/ui/PostedEvent.h"
#include "testsupport/EventLoopWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

// Statuses are kept in order under a mutex and the frame data in atomics, so a test can read them
// while another thread is still delivering.
class RecordingConsumer : public CPVDataProc {
public:
    void OnStatus(int status) override
    {
        std::lock_guard lock(m_mutex);
        m_statuses.push_back(status);
    }
    void OnData(const char* data, int, uint32_t, uint32_t, uint32_t) override
    {
        ++frames;
        // Only the address is stored and no bytes are copied: it tells which buffer came last, not
        // what was in it.
        lastData = data;
    }
    // Hands out a copy made under the lock, so the caller can walk it while further statuses
    // arrive.
    std::vector<int> Statuses()
    {
        std::lock_guard lock(m_mutex);
        return m_statuses;
    }
    std::atomic<int> frames{0};
    std::atomic<const char*> lastData{nullptr};

private:
    std::mutex m_mutex;
    std::vector<int> m_statuses;
};

// What a cell's player posted to it, by kind (and the failed stream's status).
enum class CellPost { StreamFailed, StatusText, Title, AttachWindow };
class MessageSink : public QObject {
public:
    // DeliverPosted is offered the event first; what it does not take goes on to QObject, so
    // ordinary events keep working.
    bool event(QEvent* event) override { return DeliverPosted(event) || QObject::event(event); }
    void OnPosted(PlayerStreamFailed post) { messages.push_back({CellPost::StreamFailed, post.status}); }
    // Only a failed stream carries a status; the 0 here and below just fills the pair.
    void OnPosted(PlayerStatusText) { messages.push_back({CellPost::StatusText, 0}); }
    void OnPosted(PlayerTitle) { messages.push_back({CellPost::Title, 0}); }
    void OnPosted(PlayerAttachWindow) { messages.push_back({CellPost::AttachWindow, 0}); }
    std::vector<std::pair<CellPost, int>> messages;
};

// Hands its player pointers to its own window and sink, so it must outlive that player. The window
// is a real QWidget and needs a QApplication before the cell is built.
class FakeCell : public IPVCell {
public:
    FakeCell(int page, int cell) : m_page(page), m_cell(cell) {}
    QWidget* GetVideoWindow() override { return &window; }
    void SetVideoText(const std::string& text) override { videoText = text; }
    void SetTitle(const std::string& t) override { title = t; }
    void SetTitleTip(const std::string& t) override { tip = t; }
    CPlayerPostTarget GetPostTarget() override { return &sink; }
    int GetPageNumber() const override { return m_page; }
    int GetCellIndex() const override { return m_cell; }
    bool IsEmbeddedPage() const override { return embedded; }

    QWidget window;
    MessageSink sink;
    std::string videoText, title, tip;
    bool embedded = false;

private:
    int m_page, m_cell;
};

class VideoTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        // Set before InitDataFolder, so that the data folder is looked up inside the temporary
        // directory.
        setenv("XDG_DATA_HOME", m_data.path().toUtf8().constData(), 1);
        ASSERT_TRUE(theApp.InitDataFolder());
        ASSERT_TRUE(theApp.EnterUserDataFolder("tester", "127.0.0.1"));
        QDir().mkpath(QString::fromStdString(theApp.GetUserDataPath() + "Preview"));
        theApp.LoadLanguage(GetProgramFolder() + "Language/english/");
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        // The model is one instance for the whole process, so leftovers of an earlier test go
        // before the three devices are added.
        model->ClearAll();
        model->AddDevice(MakeDevice(1, "Bus 1", "20001", -1, 1, 4));
        model->AddDevice(MakeDevice(2, "Bus 2", "20002", -1, 1, 4));
        model->AddDevice(MakeDevice(7, "Bus 7", "20007", -1, 1, 4));
    }
    void TearDown() override
    {
        CVideoDataRecv::ReleaseInstance();
        CVMgrDevice::GetInstance()->ClearAll();
    }
    static void Pump()
    {
        // Neither call waits for events still to come; the second delivers what was posted during
        // the first.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }

    QTemporaryDir m_data;
};
