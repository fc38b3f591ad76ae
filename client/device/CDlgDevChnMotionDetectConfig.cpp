/*
 * Lets the operator edit the motion detection of one recorder channel on top of a picture of it.
 * OnInitDialog starts the snapshot and sends the read command; both results come back as posted
 * messages, through event() to the OnPosted overloads. m_pictureIn and m_paramsRead record what
 * has arrived, and whichever handler runs second opens the controls. Edits collect in m_params
 * until OnSave packs them into a record and sends it. SetChannel must run before DoModal, because
 * it supplies the device, the channel and the snapshot.
 */
#include "client/device/CDlgDevChnMotionDetectConfig.h"

#include "client/controls/CStPictureEx.h"
#include "client/device/DeviceDialogKit.h"
#include "client/model/CVMgrDevice.h"
#include "client/snapshot/CDownSnapshot.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

using namespace devkit;

namespace {

// A reply's error code (23 without a reply).
int CodeOf(const _IDNMngCmdMsg* reply)
{
    return reply ? reply->errorCode : 23;
}

// The picture's file, made here and deleted with the object: without a
// name a new temporary file ("zuqclientbmpXXXXXX.jpg", made exclusively
// by QTemporaryFile); with one, that name made exclusively, so a file or a
// link someone placed there first is never written through (the picture
// is then refused). Empty when no file could be made.
class CSnapshotFile {
public:
    explicit CSnapshotFile(const std::string& file)
    {
        if (file.empty()) {
            QTemporaryFile temp(QDir::tempPath() + "/zuqclientbmpXXXXXX.jpg");
            // Auto-removal is off because temp goes out of scope here while the file has to stay;
            // the destructor below deletes it instead.
            temp.setAutoRemove(false);
            if (temp.open())
                m_file = temp.fileName().toStdString();
            return;
        }
        // O_EXCL together with O_CREAT makes the open fail when the name already exists, and mode
        // 0600 keeps the picture readable by its owner alone.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only the name is kept, as the picture's writer opens the file again by its path. When
        // the open fails m_file stays empty, so the destructor does not delete a file that was not
        // made here.
        if (fd >= 0) {
            ::close(fd);
            m_file = file;
        }
    }
    ~CSnapshotFile()
    {
        if (!m_file.empty())
            ::unlink(m_file.c_str());
    }
    // A copy would hold the same path and delete the file while the other object still uses it.
    CSnapshotFile(const CSnapshotFile&) = delete;
    CSnapshotFile& operator=(const CSnapshotFile&) = delete;
    const std::string& Path() const { return m_file; }

private:
    std::string m_file;
};

class CSnapshotStandIn : public IChannelSnapshot {
public:
    explicit CSnapshotStandIn(std::string title) : m_title(std::move(title)), m_file(std::string()) {}
    bool Start(CPostTarget<DownNotice> window) override
    {
        // No file means nothing to draw into, and the caller learns it from the return value
        // instead of a notice.
        if (m_file.Path().empty())
            return false;
        QImage image(704, 576, QImage::Format_RGB32);
        image.fill(QColor(40, 52, 64));
        QPainter painter(&image);
        painter.setPen(QColor(200, 210, 220));
        QFont font = painter.font();
        font.setPointSize(28);
        painter.setFont(font);
        painter.drawText(image.rect(), Qt::AlignCenter, QString::fromStdString(m_title));
        // The painter has to finish with the image before the image is written out.
        painter.end();
        const bool saved = image.save(QString::fromStdString(m_file.Path()), "JPG");
        // A failed write still posts a notice, kFailed, so the window hears of the outcome either
        // way.
        return window.Post(DownNotice{saved ? CDownObject::kDone : CDownObject::kFailed, 0});
    }
    void Stop() override {}
    std::string File() const override { return m_file.Path(); }

private:
    std::string m_title;
    CSnapshotFile m_file;
};

// The snapshot download of the live-media library. Stop waits for its
// session, so no state is posted once the object is gone; the download
// (declared last) ends before its file is deleted.
class CChannelSnapshotDownload : public IChannelSnapshot {
public:
    CChannelSnapshotDownload(CVMgrDevice& devices, int deviceId, int channel, std::string file)
        : m_file(std::move(file)), m_download(devices)
    {
        // The device, channel and path are set here, the window to notify in Start. m_file was
        // initialised before m_download because it is declared first, so its path is already
        // known.
        m_download.SetDevice(deviceId, channel);
        m_download.SetFilePath(m_file.Path());
    }
    bool Start(CPostTarget<DownNotice> window) override
    {
        if (m_file.Path().empty())
            return false;
        // The target is set before the download starts, so that even its first state has somewhere
        // to go.
        m_download.SetNotify(window);
        return m_download.Start() == 1;
    }
    void Stop() override { m_download.Stop(); }
    std::string File() const override { return m_file.Path(); }

private:
    CSnapshotFile m_file;
    CDownSnapshot m_download;
};

} // namespace

std::unique_ptr<IChannelSnapshot> MakeChannelSnapshot(CVMgrDevice& devices, int deviceId, int channel,
                                                      const std::string& file)
{
    return std::make_unique<CChannelSnapshotDownload>(devices, deviceId, channel, file);
}

std::unique_ptr<IChannelSnapshot> MakeChannelSnapshotStandIn(const std::string& title)
{
    return std::make_unique<CSnapshotStandIn>(title);
}

CDlgDevChnMotionDetectConfig::CDlgDevChnMotionDetectConfig(const CClientModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_live(this)
{
    setObjectName("251");
    m_detection = new QComboBox(this);
    m_detection->setObjectName("1276");
    // The position in the box carries the meaning: index 0 stands for off and index 1 for on, both
    // when a reply is shown and when OnSave reads the box.
    m_detection->addItem(T(67003));
    m_detection->addItem(T(67002));
    m_sensitivity = new QComboBox(this);
    m_sensitivity->setObjectName("1053");
    // The index is itself the sensitivity value, 0 to 2, so the order of these texts must not
    // change.
    for (int id : {67005, 67006, 67007})
        m_sensitivity->addItem(T(id));
    m_picture = new CStPictureEx(this);
    m_picture->setObjectName("1003");
    m_picture->setMinimumSize(440, 360);
    m_picture->SetGridFlag(true);
    m_status = new QLabel(this);
    m_status->setObjectName("1277");
    auto* hint = new QLabel(T(67008), this);
    hint->setObjectName("1278");
    m_ok = Button(this, "1", 60007);
    m_clear = Button(this, "3", 67016);
    QPushButton* cancel = Button(this, "2", 10003);
    auto* form = new QFormLayout;
    form->addRow(T(67001), m_detection);
    form->addRow(T(67004), m_sensitivity);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_clear);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_picture, 1);
    layout->addWidget(hint);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { OnClear(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// m_live, through which the commands address this dialog, is released first, then the two requests
// and the snapshot. All of it happens in the body, while the members that the handlers use still
// exist.
CDlgDevChnMotionDetectConfig::~CDlgDevChnMotionDetectConfig()
{
    m_live.Release();
    m_read.Reset();
    m_set.Reset();
    // The snapshot is null when SetChannel was not called or was given none.
    if (m_snapshot)
        m_snapshot->Stop();
    m_snapshot.reset();
}

void CDlgDevChnMotionDetectConfig::SetChannel(int deviceId, int channel, std::unique_ptr<IChannelSnapshot> snapshot)
{
    m_deviceId = deviceId;
    m_channel = channel;
    m_snapshot = std::move(snapshot);
}

// Gives 1 when the dialog was accepted and 2 for any other ending. The read is started before
// exec(), whose event loop then delivers the answers.
int CDlgDevChnMotionDetectConfig::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? 1 : 2;
}

// Both widgets are asked because OK alone is enabled during a save, where it serves to end the
// wait; the picture is disabled then, so the result is false.
bool CDlgDevChnMotionDetectConfig::ControlsEnabled() const
{
    return m_ok->isEnabled() && m_picture->isEnabled();
}

void CDlgDevChnMotionDetectConfig::EnableControls(bool on)
{
    // The casts give the braced list one element type, without which the loop would not compile.
    for (QWidget* w : {static_cast<QWidget*>(m_detection), static_cast<QWidget*>(m_sensitivity),
                       static_cast<QWidget*>(m_clear), static_cast<QWidget*>(m_picture), static_cast<QWidget*>(m_ok)})
        w->setEnabled(on);
}

void CDlgDevChnMotionDetectConfig::OnInitDialog()
{
    // An unknown device is tolerated up to the title, which then lacks the names; further down the
    // method returns before the read is sent.
    CVDvsDevice* device = m_model.devices.FindDevice(m_deviceId);
    setWindowTitle(T(67000) +
                   (device ? " - " + Q(device->GetName()) + " - " + Q(device->GetChannelName(m_channel)) : QString()));
    m_detection->setCurrentIndex(0);
    m_sensitivity->setCurrentIndex(0);
    if (!m_snapshot || !m_snapshot->Start(this))
        return; // without a picture the dialog stays inert
    EnableControls(false);
    m_status->setText(T(67010));
    if (!device)
        return;
    // Drops a request left from an earlier call, so that m_read can receive the handle of the new
    // one.
    m_read.Reset();
    // The answer arrives in the OnPosted overload for ReadTag. The tag is what separates it from
    // the answer to a save, since both are posted to the same dialog.
    const int code = VADERID_MCReadMotionParam(device->GetIdno().c_str(), m_channel, m_live.User(),
                                               &PostReplyTo<CDlgDevChnMotionDetectConfig, ReadTag>, m_read.Receive());
    // A nonzero code means the command was refused at once. m_paramsRead then stays false, so the
    // arrival of the picture does not open the controls.
    if (code != 0)
        m_status->setText(T(10525) + CodeText(code));
}

void CDlgDevChnMotionDetectConfig::ShowArea()
{
    // The record handed to the picture has the nine grid rows at 0 to 8, the on/off value at 9 and
    // the sensitivity at 10.
    uint32_t values[kMotionAreaValues] = {};
    for (int i = 0; i < 9; ++i)
        values[i] = m_params.rows[i];
    values[9] = m_params.enabled;
    values[10] = m_params.sensitivity;
    m_picture->SetAreaRecord(values);
}

// Shows the downloaded file and marks the picture as in. If the parameters were read earlier the
// controls open here; otherwise the read's handler opens them later.
void CDlgDevChnMotionDetectConfig::OnPictureTimer()
{
    if (m_snapshot)
        m_picture->SetImage(QString::fromStdString(m_snapshot->File()));
    m_pictureIn = true;
    m_status->clear();
    // Both in, whichever came first: the operator may edit.
    if (m_paramsRead)
        EnableControls(true);
    else
        m_status->setText(T(67017));
}

// Empties the area in m_params and on screen; the recorder learns of it with the next save. The
// dragged rectangle is cleared too, as OnSave would otherwise encode it over the emptied rows.
void CDlgDevChnMotionDetectConfig::OnClear()
{
    for (int r = 0; r < 9; ++r)
        m_params.rows[r] = 0;
    m_cleared = true;
    ShowArea();
    m_picture->ClearSelection();
}

void CDlgDevChnMotionDetectConfig::OnSave()
{
    // A pending save turns the button into a stop button. The click then drops the request, opens
    // the controls again and sends nothing.
    if (m_set) {
        m_set.Reset();
        EnableControls(true);
        m_ok->setText(T(60007));
        m_status->setText(T(67011));
        return;
    }
    CVDvsDevice* device = m_model.devices.FindDevice(m_deviceId);
    if (!device)
        return;
    m_params.enabled = m_detection->currentIndex() == 1 ? 1 : 0;
    const int sensitivity = m_sensitivity->currentIndex();
    // currentIndex() is -1 when nothing is selected; the sensitivity held in m_params is then
    // kept.
    if (sensitivity >= 0 && sensitivity <= 2)
        m_params.sensitivity = static_cast<uint32_t>(sensitivity);
    // Without a dragged rectangle the rows go out as they stand, either as last read or zeroed by
    // OnClear.
    if (m_picture->HasUserSelection() && m_picture->GetTopRow() > 0)
        EncodeMotionArea({m_picture->GetTopRow(), m_picture->GetLeftColumn(), m_picture->GetBottomRow(),
                          m_picture->GetRightColumn()},
                         &m_params);
    uint8_t record[kMotionBytes];
    WriteMotionParams(m_params, record);
    const int code = VADERID_MCSetMotionParam(device->GetIdno().c_str(), m_channel, record, m_live.User(),
                                              &PostReplyTo<CDlgDevChnMotionDetectConfig, SetTag>, m_set.Receive());
    // On a refused command the controls and the button text are left alone, so the operator can
    // press OK again.
    if (code != 0) {
        m_status->setText(T(10525) + CodeText(code));
        return;
    }
    m_status->setText(T(67014));
    m_ok->setText(T(60012));
    // This disables OK as well, so the next line has to come after it.
    EnableControls(false);
    m_ok->setEnabled(true); // stops the wait
}

void CDlgDevChnMotionDetectConfig::OnPosted(DownNotice notice)
{
    EnableControls(false);
    if (notice.notice == CDownObject::kDone) {
        m_status->setText(T(67010));
        // The picture is loaded half a second after the notice. Because the timer is bound to this
        // dialog, it does not fire once the dialog is destroyed.
        QTimer::singleShot(500, this, [this] { OnPictureTimer(); });
    } else {
        ShowMessage(notice.code == 74 ? T(10525) + T(67020) : T(67021), this);
    }
    // The snapshot is stopped but kept: its file is deleted with the object, and the timer above
    // still has to load it.
    if (m_snapshot)
        m_snapshot->Stop();
}

bool CDlgDevChnMotionDetectConfig::event(QEvent* event)
{
    // Posted replies and notices are tried first; whatever is not one of them goes on to QDialog.
    return DeliverPosted(event) || QDialog::event(event);
}

void CDlgDevChnMotionDetectConfig::OnPosted(CCommandReply<ReadTag> posted)
{
    // The pointer is valid as long as posted holds the message, that is, to the end of this
    // method.
    const _IDNMngCmdMsg* reply = posted.message.get();
    m_read.Reset();
    m_ok->setText(T(60007));
    MotionParams params;
    const int code = CodeOf(reply);
    // The code is tested first because a null reply gives 23, which ends the condition before
    // reply->result is touched. A reply with code 0 whose body cannot be read is shown as code 9.
    if (code != 0 || !ReadMotionParams(reinterpret_cast<const uint8_t*>(reply->result[1]), kMotionBytes, &params)) {
        EnableControls(false);
        m_status->setText(T(10525) + CodeText(code != 0 ? code : 9));
        m_paramsRead = false;
        return;
    }
    m_params = params;
    m_detection->setCurrentIndex(params.enabled ? 1 : 0);
    // A value above 2 has no entry in the box, which then keeps its present choice.
    if (params.sensitivity <= 2)
        m_sensitivity->setCurrentIndex(static_cast<int>(params.sensitivity));
    ShowArea();
    m_paramsRead = true;
    EnableControls(m_pictureIn);
    // Ready to edit once the picture is in: nothing more to wait for.
    m_status->setText(m_pictureIn ? QString() : T(67010));
}

void CDlgDevChnMotionDetectConfig::OnPosted(CCommandReply<SetTag> posted)
{
    // Resetting m_set first makes the next click on OK a new save instead of the end of a wait.
    m_set.Reset();
    m_ok->setText(T(60007));
    const int code = CodeOf(posted.message.get());
    if (code == 0) {
        m_status->setText(T(67015));
        EnableControls(true);
    } else {
        m_status->setText(T(10525) + CodeText(code));
        m_ok->setEnabled(true); // another attempt
    }
}
