// The system settings sheet of the current login (main window command
// 32908): a general page (language, capture folder, login options), a video
// page (buffer delays, polling, render options, live video closing) and a
// map page (map type, vehicle count, position correction, speed unit, map
// service acceleration). Each page reads the application object when it is
// made and writes through its setters on OK, after every page validated.
// A changed language or map type asks for a restart (text 39013).
// Controls carry their resource ids as object names. User-interface thread.
#pragma once

#include <QDialog>
#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QStackedWidget;

// What the sheet calls of the other windows; unset ones are skipped.
struct SystemSetHooks {
    // The first four preview pages restart their cells' idle count.
    std::function<void()> resetIdleTimers;
    // Vehicles holding a marker on the map (the event pane's count).
    std::function<int()> countVehiclesOnMap;
    // The track pane's mileage unit label.
    std::function<void(int unit)> setMileageUnit;
    // Play mode, picture aspect and buffer delays to every video cell.
    std::function<void()> reapplyCells;
    // Posts WM_CLOSE to the main window (the restart).
    std::function<void()> closeMainWindow;
};

class CDlgSystemSetNomal : public QWidget {
    Q_OBJECT
public:
    explicit CDlgSystemSetNomal(QWidget* parent);
    bool Validate() { return true; }
    // Writes; returns the selected language name and whether it changed.
    void Apply(std::string* language, bool* changed);
    void OnBrowseCapture();

private:
    QComboBox* m_language;
    QLineEdit* m_download;
    QLineEdit* m_capture;
    QCheckBox* m_remember;
    QCheckBox* m_autoLogin;
    std::string m_shownLanguage;
};

class CDlgSystemSetVideo : public QWidget {
    Q_OBJECT
public:
    CDlgSystemSetVideo(QWidget* parent, const SystemSetHooks& hooks);
    bool Validate();
    void Apply();

private:
    const SystemSetHooks& m_hooks;
    QComboBox* m_mode;
    QLineEdit* m_delayMin;
    QLineEdit* m_delayMax;
    QLineEdit* m_polling;
    QComboBox* m_closeAfter;
    QComboBox* m_closeIdle;
    QCheckBox* m_rgb16;
    QCheckBox* m_d3d9;
    QCheckBox* m_dblClkAll;
    QCheckBox* m_coverTip;
    QCheckBox* m_cover;
};

class CDlgSystemSetMap : public QWidget {
    Q_OBJECT
public:
    CDlgSystemSetMap(QWidget* parent, const SystemSetHooks& hooks);
    bool Validate();
    // Writes; returns the selected map type (-1: none) and whether it changed.
    void Apply(int* mapType, bool* changed);

protected:
    bool event(QEvent* event) override;

private:
    const SystemSetHooks& m_hooks;
    QComboBox* m_mapType;
    QLineEdit* m_vehicles;
    QCheckBox* m_gpsFix;
    QCheckBox* m_onlineAdd;
    QComboBox* m_speedUnit;
    QCheckBox* m_hostCheck;
    int m_shownMapType = -1;
};

class CDlgSystemSet : public QDialog {
    Q_OBJECT
public:
    explicit CDlgSystemSet(QWidget* parent = nullptr, SystemSetHooks hooks = {});
    // OK: validates every page, applies, asks for the restart.
    void OnOK();
    // Shows page 0 general, 1 video, 2 map.
    void ShowPage(int index);
    QListWidget* PageList() const { return m_list; }

private:
    SystemSetHooks m_hooks;
    QListWidget* m_list;
    QStackedWidget* m_frame;
    CDlgSystemSetNomal* m_general;
    CDlgSystemSetVideo* m_video;
    CDlgSystemSetMap* m_map;
};
