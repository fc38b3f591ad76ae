/*
 * Shows one of two pictures for the alarm state and keeps the light beside the logo. Create makes
 * both labels, Blink turns the pending flag into calls of Set, and Place must run again when the
 * window's width changes. Set and Place do nothing to the widgets before Create.
 */
#include "client/mainwindow/CAlarmLight.h"

#include <QLabel>
#include <QPixmap>

namespace {
constexpr int kLightWidth = 25;
constexpr int kLightHeight = 32;
constexpr int kLightTop = 10;
constexpr int kLightGap = 35;
} // namespace

void CAlarmLight::Create(QWidget* window, const std::string& themeFolder, bool visible)
{
    m_themeFolder = themeFolder;
    m_logo = new QLabel(window);
    m_logo->setObjectName("logo");
    QPixmap logo(QString::fromStdString(m_themeFolder + "logo.png"));
    // Without a readable logo, Place measures the light from the window's edge.
    if (!logo.isNull()) {
        m_logo->setPixmap(logo);
        m_logo->resize(logo.size());
    } else {
        m_logo->hide();
    }
    m_light = new QLabel(window);
    m_light->setObjectName("alarmLight");
    m_light->resize(kLightWidth, kLightHeight);
    m_light->setScaledContents(true);
    Set(false);
    m_light->setVisible(visible);
}

void CAlarmLight::Set(bool on)
{
    m_on = on;
    if (!m_light)
        return;
    const char* picture = on ? "lightAlert_On.jpg" : "lightAlert_Off.jpg";
    // Each picture is read once: the light blinks for as long as alarms
    // wait, and a picture read again would decode its file at every step.
    QPixmap& pixmap = on ? m_onPicture : m_offPicture;
    if (pixmap.isNull())
        pixmap = QPixmap(QString::fromStdString(m_themeFolder + picture));
    m_light->setPixmap(pixmap);
    m_light->setProperty("picture", picture);
}

void CAlarmLight::Blink(bool pending)
{
    if (pending)
        Set(!m_on);
    else if (m_on)
        Set(false);
}

void CAlarmLight::Place(int windowWidth, int top)
{
    if (!m_light)
        return;
    // For a window 1000 wide without logo the light starts at 1000 - 35 - 25 = 940; a logo 200
    // wide starts at 800 and moves the light to 740.
    int lightRight = windowWidth - kLightGap;
    if (m_logo && m_logo->pixmap().isNull() == false) {
        m_logo->move(windowWidth - m_logo->width(), top);
        m_logo->show();
        lightRight = m_logo->x() - kLightGap;
    }
    m_light->move(lightRight - kLightWidth, top + kLightTop);
    m_light->raise();
}
