// The system settings sheet of the current login (main window command
// 32908): a general page (language, capture folder, login options), a video
// page (buffer delays, polling, render options, live video closing) and a
// map page (map type, vehicle count, position correction, speed unit, map
// service acceleration). Each page reads the application object when it is
// made and writes through its setters on OK, after every page validated.
// A changed language or map type asks for a restart (text 39013).
// Controls carry their resource ids as object names. User-interface thread.
#pragma once

#include "client/services/ISystemSetHost.h"

#include <QDialog>
#include <QWidget>

#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QStackedWidget;

class CDlgSystemSetNomal : public QWidget {
    Q_OBJECT
public:
    explicit CDlgSystemSetNomal(QWidget* parent);
    // False, with a message, when the snapshot folder cannot be kept.
    bool Validate();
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
    CDlgSystemSetVideo(QWidget* parent, ISystemSetHost* host);
    bool Validate();
    void Apply();

private:
    ISystemSetHost* m_host;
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
    CDlgSystemSetMap(QWidget* parent, ISystemSetHost* host);
    bool Validate();
    // Writes; returns the selected map type (-1: none) and whether it changed.
    void Apply(int* mapType, bool* changed);

protected:
    bool event(QEvent* event) override;

private:
    ISystemSetHost* m_host;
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
    // host: what the sheet calls of the other windows (not owned; null:
    // nothing is called, no vehicle counts as on the map).
    explicit CDlgSystemSet(QWidget* parent = nullptr, ISystemSetHost* host = nullptr);
    // OK: validates every page, applies, asks for the restart.
    void OnOK();
    // Shows page 0 general, 1 video, 2 map.
    void ShowPage(int index);

private:
    ISystemSetHost* m_host;
    QListWidget* m_list;
    QStackedWidget* m_frame;
    CDlgSystemSetNomal* m_general;
    CDlgSystemSetVideo* m_video;
    CDlgSystemSetMap* m_map;
};
