// The alarm light at the top right of the main window, left of the logo:
// it blinks while alarms wait for their acknowledgement; a click on it
// opens the acknowledgement. User-interface thread only.
#pragma once

#include <QPixmap>

#include <string>

class QLabel;
class QWidget;

class CAlarmLight {
public:
    // Makes the logo and the light on window, their pictures from the
    // theme folder; the light shows when visible is set. Runs once.
    void Create(QWidget* window, const std::string& themeFolder, bool visible);
    // On or off (also before Create: the state is kept).
    void Set(bool on);
    bool IsOn() const { return m_on; }
    // One blink step: toggles while alarms wait, else turns off.
    void Blink(bool pending);
    // Places the logo at the window's right edge below top, the light left of it.
    void Place(int windowWidth, int top);
    QLabel* Light() const { return m_light; }

private:
    std::string m_themeFolder;
    QLabel* m_logo = nullptr;
    QLabel* m_light = nullptr;
    QPixmap m_onPicture, m_offPicture; // read at their first showing
    bool m_on = false;
};
