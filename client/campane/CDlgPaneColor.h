// The colour pane: brightness, contrast, hue and saturation of the
// selected video cell, as four sliders with their values beside them and
// a default button. Changes go to the sender (the main window's
// SetSelectedCellColor) at most every 200 ms from a timer: a dragged slider
// never holds the user-interface thread, and the latest values always go
// out last. User-interface thread only.
#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;
class QSlider;

class CDlgPaneColor : public QWidget {
public:
    using Sender = std::function<void(int brightness, int contrast, int hue, int saturation)>;
    static constexpr int kSendIntervalMs = 200;

    explicit CDlgPaneColor(Sender sender, QWidget* parent = nullptr);

    // A slider moved (ids 1025, 1094, 1095, 1096) to a position.
    void OnSlider(int id, int position);
    // The default button.
    void OnDefault();
    // The send timer fired: the values changed since the last send go out.
    void OnSendTimer();

    int Brightness() const { return m_brightness; }
    int Contrast() const { return m_contrast; }
    int Saturation() const { return m_saturation; }
    QSlider* Slider(int id) const;
    QString EditText(int id) const;
    bool IsSendPending() const { return m_pending; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowValues();
    void Changed();

    Sender m_sender;
    QSlider* m_sliders[4];
    QLineEdit* m_edits[4];
    QPushButton* m_default;
    QPixmap m_icons[4];
    int m_brightness = 0, m_contrast = 0, m_hue = 0, m_saturation = 0;
    QTimer m_sendTimer;
    bool m_pending = false;
    bool m_updating = false;
};
