// The volume pop-up: a vertical slider (0..100, 75 at first) whose value
// every cell and every new voice session uses. Moving it hands the volume
// to every cell at once; running voice sessions keep the volume of their
// start. It hides itself on Esc or Enter and when it loses the focus.
//
// User-interface thread only.
#pragma once

#include <QDialog>

#include <functional>

class QSlider;

class CDlgVolume : public QDialog {
public:
    explicit CDlgVolume(QWidget* parent = nullptr);
    int GetVolume() const { return m_volume; }
    void SetVolume(int volume);
    QSlider* Slider() const { return m_slider; }
    // Called with the new volume after the slider moved.
    void SetVolumeChanged(std::function<void(int)> changed) { m_changed = std::move(changed); }
    // Shows the pop-up under a point (global coordinates).
    void PopUpAt(const QPoint& point);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    QSlider* m_slider;
    int m_volume = 75;
    std::function<void(int)> m_changed;
};
