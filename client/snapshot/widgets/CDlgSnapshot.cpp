/*
 * Settles where a snapshot lives, then shows it and offers its folder or a copy. The setters must
 * run before DoModal, because OnInitDialog reads them once to choose the source and ask
 * PlaceSnapshot for its final path. That path, m_shownPath, is what the picture, the folder button
 * and the save-as copy then work from. The layout is worked out again after the picture loads and
 * on each resize, as the picture keeps its own proportions.
 */
#include "client/snapshot/widgets/CDlgSnapshot.h"

#include "base/TickClock.h"
#include "client/controls/CStPicture.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/snapshot/CDownObject.h"
#include "client/snapshot/SnapshotPlace.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QFile>
#include <QPushButton>
#include <QSaveFile>

#include <cstdio>

namespace {
constexpr int kButtonRow = 40; // the buttons' band at the bottom
} // namespace

CDlgSnapshot::CDlgSnapshot(const CClientModel& model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setObjectName("176");
    setWindowTitle(LangText(24002));
    m_picture = new CStPicture(this);
    m_picture->setObjectName("1003");
    m_saveAs = new QPushButton(this);
    m_saveAs->setObjectName("1051");
    m_saveAs->hide();
    m_openFolder = new QPushButton(this);
    m_openFolder->setObjectName("1097");
    connect(m_saveAs, &QPushButton::clicked, this, [this] { OnSaveAs(); });
    connect(m_openFolder, &QPushButton::clicked, this, [this] { OnOpenFolder(); });
    resize(720, 620);
}

// Tries the full width first and falls back to the full height. Ratio 2 in 701 x 500 gives 701 x
// 350, made even as 700 x 350; ratio 0.5 in 700 x 500 would need a height of 1400, so it becomes
// 250 x 500. A ratio or side of zero or less skips the fitting and avoids the division.
QSize CDlgSnapshot::FitPicture(double ratio, int w, int h)
{
    if (ratio <= 0 || w <= 0 || h <= 0)
        return QSize(w & ~1, h & ~1);
    int width = w, height = static_cast<int>(w / ratio);
    if (height > h) {
        height = h;
        width = std::min(w, static_cast<int>(ratio * h));
    }
    return QSize(width & ~1, height & ~1);
}

void CDlgSnapshot::OnInitDialog()
{
    m_saveAs->setText(LangText(24011));
    m_openFolder->setText(LangText(24010));
    // A preset path skips the placing, and so does a second call once a path has been found.
    if (m_shownPath.empty()) {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        // A download object takes precedence over a path given by SetPicture.
        const std::string source = m_download ? m_download->GetFilePath() : m_source;
        if (!source.empty()) {
            const std::string folder = theApp.GetCapturePath();
            LocalPathFit fit = LocalPathFit::Fits;
            m_shownPath =
                PlaceSnapshot(m_model.devices, source, folder, m_deviceId, m_channel, m_download != nullptr, now, &fit);
            if (m_shownPath.empty()) {
                // The picture stays where it was taken, shown from there and
                // saved from there by Save as: the operator learns why the
                // snapshot folder did not take it.
                const int reason = fit == LocalPathFit::Fits ? 24042 : 24041;
                ShowMessage(LangText(reason) + "\n" + QString::fromStdString(folder) + "\n" +
                                LangText(24043).arg(QString::fromStdString(source)),
                            parentWidget());
                m_shownPath = source;
            }
        }
    }
    if (!m_shownPath.empty())
        m_picture->SetImage(QString::fromStdString(m_shownPath));
    // Needed after SetImage: the fit uses the image's size, which an earlier resize could not
    // know.
    LayoutPicture();
}

int CDlgSnapshot::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// The buttons keep to the right of the bottom band and the picture is centred above it. At 720 x
// 620 the buttons start at y 586 and the band above is 580 high, leaving 708 x 568 for the
// picture; a 1280 x 640 image becomes 708 x 354 at (6, 113). Without an image the whole area is
// used.
void CDlgSnapshot::LayoutPicture()
{
    const QRect client = rect();
    const int buttonTop = client.height() - kButtonRow + 6;
    m_saveAs->setGeometry(client.width() - 260, buttonTop, 120, 28);
    m_openFolder->setGeometry(client.width() - 130, buttonTop, 120, 28);
    const int band = buttonTop - 6;
    const int w = client.width() - 12, h = band - 12;
    const int iw = m_picture->GetImageWidth(), ih = m_picture->GetImageHeight();
    const QSize size = iw > 0 && ih > 0 ? FitPicture(static_cast<double>(iw) / ih, w, h) : QSize(w & ~1, h & ~1);
    m_picture->setGeometry((client.width() - size.width()) / 2, (band - size.height()) / 2, size.width(),
                           size.height());
}

void CDlgSnapshot::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutPicture();
}

void CDlgSnapshot::OnOpenFolder()
{
    ShowFileInFolder(m_shownPath.empty() ? theApp.GetCapturePath() : m_shownPath);
}

void CDlgSnapshot::OnSaveAs()
{
    if (m_shownPath.empty())
        return;
    std::string name;
    QString filter;
    if (m_download) {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        // The device can be gone from the model by now; the name is then built from empty device
        // and channel names.
        CVDvsDevice* device = m_model.devices.FindDevice(m_deviceId);
        name = MakeSnapshotSaveName(device ? device->GetName() : std::string(),
                                    device ? device->GetChannelName(m_channel) : std::string(), now);
        filter = QStringLiteral("JPEG(*.jpg)");
    } else {
        const SYSTEMTIME& t = m_captureTime;
        char text[64];
        // The time is written with dashes because Windows file names cannot hold colons, as in
        // "2024-03-05 07-08-09.bmp".
        snprintf(text, sizeof(text), "%04d-%02d-%02d %02d-%02d-%02d.bmp", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                 t.wSecond);
        name = text;
        filter = QStringLiteral("BMP(*.bmp)");
    }
    const QString target = GetMessageBoxService().SaveFileName(this, QString(), QString::fromStdString(name), filter);
    if (target.isEmpty())
        return;
    // Whole or not at all: the copy goes beside the target under a
    // temporary name and replaces it (the picker asked) once written.
    QFile source(QString::fromStdString(m_shownPath));
    QSaveFile copy(target);
    bool copied = source.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly);
    // Copies in pieces of up to 64 KB, so a 150 KB picture takes three. An empty piece before the
    // end is a read error, and a short write ends the loop as well.
    while (copied && !source.atEnd()) {
        const QByteArray piece = source.read(64 * 1024);
        copied = !piece.isEmpty() && copy.write(piece) == piece.size();
    }
    // Without commit, QSaveFile drops its temporary file when it is destroyed, and an existing
    // target keeps its old content.
    if (!copied || !copy.commit())
        ShowLangMessage(24004, this);
}
