// The PTZ pane: steers the pan-tilt-zoom camera of the selected video
// cell's channel. Eight direction keys and the focus, iris and zoom keys
// act while held (one press action, one stop action 19 at the release),
// light and wiper switch, a speed slider (0..255), sixteen preset keys on
// four pages with the call, set and delete modes. Every request goes out
// through the sender the owner gives (the main window's
// SendPtzToSelectedCell); nothing is reported back.
// User-interface thread only.
#pragma once

#include <QWidget>

#include <functional>

class CCxButton;
class CCxPTZButton;
class CWndSlider;

class CDlgPanePtz : public QWidget {
public:
    // (action, value, speed).
    using Sender = std::function<void(int action, int value, int speed)>;

    explicit CDlgPanePtz(Sender sender, QWidget* parent = nullptr);

    // A press-and-release key was pressed (true) or released (false).
    void OnPtzButton(int id, bool pressed);
    // The image buttons' commands (preset keys, modes, pages, light, wiper).
    void OnCommand(int id);

    int PresetPage() const { return m_presetPage; }
    CCxButton* PresetKey(int index) const { return m_presets[index]; }
    CWndSlider* Slider() const { return m_slider; }
    QString ToolTipOf(int id) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Send(int action, int value);
    void ShowModeKeys();
    void RefreshPresetKeys();
    CCxButton* ImageKey(int id, const char* image, int x, int y, int tip);
    CCxPTZButton* PressKey(int id, const char* image, int x, int y, int tip);

    Sender m_sender;
    CCxButton* m_set;
    CCxButton* m_call;
    CCxButton* m_delete;
    CCxButton* m_light;
    CCxButton* m_wiper;
    CCxButton* m_presets[16];
    CWndSlider* m_slider;
    QPixmap m_background;
    int m_presetMode = 0;
    int m_presetPage = 0;
    bool m_lightOn = false;
    bool m_wiperOn = false;
};
