#include "client/snapshot/widgets/CSnapshotService.h"

#include "base/TickClock.h"
#include "client/snapshot/CDownSnapshot.h"
#include "client/snapshot/widgets/CDlgDownload.h"
#include "client/snapshot/widgets/CDlgSnapshot.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

void CSnapshotService::Capture(QWidget* parent, int deviceId, int channel)
{
    QTemporaryFile temp(QDir::tempPath() + "/zuqsnapshotXXXXXX.jpg");
    temp.setAutoRemove(false);
    if (!temp.open())
        return;
    const std::string path = temp.fileName().toStdString();
    temp.close();
    CDownSnapshot download(m_model.devices);
    download.SetFilePath(path);
    download.SetDevice(deviceId, channel);
    int result;
    {
        CDlgDownload progress(&download, parent);
        result = progress.DoModal();
    }
    if (result == IDOK) {
        CDlgSnapshot snapshot(m_model, parent);
        snapshot.SetDevice(deviceId, channel);
        snapshot.SetDownload(&download);
        snapshot.DoModal();
    }
    download.Stop();
    // A failed or cancelled download, or a picture the snapshot folder did
    // not take (shown and offered from here while its window was open):
    // no temporary picture outlives its window.
    QFile::remove(QString::fromStdString(path));
}

void CSnapshotService::ShowPicture(QWidget* parent, const std::string& file, int deviceId, int channel)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    CDlgSnapshot snapshot(m_model, parent);
    snapshot.SetPicture(file, now);
    snapshot.SetDevice(deviceId, channel);
    snapshot.DoModal();
    // The cell's temporary picture, when the snapshot folder did not take
    // it, goes with its window.
    if (snapshot.GetShownPath() == file)
        QFile::remove(QString::fromStdString(file));
}
