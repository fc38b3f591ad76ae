// The snapshot dialog: moves a new picture (a device's download or a
// cell's capture) into its place in the capture folder, shows it and
// offers to open its folder. Preset with a shown path it only shows that
// picture. User-interface thread only.
#pragma once

#include "base/WinTypes.h"
#include "client/model/CClientModel.h"

#include <QDialog>

#include <string>

class CDownObject;
class CStPicture;
class QPushButton;

class CDlgSnapshot : public QDialog {
public:
    // model: kept, not owned; it outlives the dialog.
    explicit CDlgSnapshot(const CClientModel& model, QWidget* parent = nullptr);

    void SetDevice(int deviceId, int channel)
    {
        m_deviceId = deviceId;
        m_channel = channel;
    }
    // A cell's capture: the temporary picture and its capture time.
    void SetPicture(const std::string& source, const SYSTEMTIME& time)
    {
        m_source = source;
        m_captureTime = time;
    }
    // A device's picture: the download's target file is the source.
    void SetDownload(CDownObject* object) { m_download = object; }
    // An existing picture: shown where it is, nothing is moved.
    void SetShownPath(const std::string& path) { m_shownPath = path; }
    std::string GetShownPath() const { return m_shownPath; }

    // Places the picture (when no shown path is preset, at the local time
    // now) and shows it.
    void OnInitDialog();
    int DoModal();
    // The folder button: the file selected in its folder, or the capture
    // folder when there is no file.
    void OnOpenFolder();
    // The save-as button (hidden, as the dialog comes).
    void OnSaveAs();

    CStPicture* Picture() const { return m_picture; }

    // The size a picture of ratio width / height takes in w x h: the whole
    // width when that fits, else the whole height; even numbers.
    static QSize FitPicture(double ratio, int w, int h);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutPicture();

    CClientModel m_model;
    CStPicture* m_picture;
    QPushButton* m_saveAs;
    QPushButton* m_openFolder;
    CDownObject* m_download = nullptr;
    std::string m_source;
    SYSTEMTIME m_captureTime{};
    int m_deviceId = 0;
    int m_channel = 0;
    std::string m_shownPath;
};
