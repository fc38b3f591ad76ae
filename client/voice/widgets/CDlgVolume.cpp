/*
 * Keeps the volume in step with a slider in a small pop-up. Whether the slider is dragged, moved
 * by keys or set by SetVolume, the change goes through its valueChanged signal, which stores the
 * value first and then calls the callback if one is set.
 */
#include "client/voice/widgets/CDlgVolume.h"

#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

CDlgVolume::CDlgVolume(QWidget* parent) : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName("203");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* plus = new QLabel("+", this);
    auto* minus = new QLabel("-", this);
    plus->setAlignment(Qt::AlignHCenter);
    minus->setAlignment(Qt::AlignHCenter);
    m_slider = new QSlider(Qt::Vertical, this);
    m_slider->setObjectName("1093");
    m_slider->setRange(0, 100);
    m_slider->setValue(m_volume);
    layout->addWidget(plus);
    layout->addWidget(m_slider, 1, Qt::AlignHCenter);
    layout->addWidget(minus);
    resize(36, 140);
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        m_volume = value;
        if (m_changed)
            m_changed(value);
    });
}

void CDlgVolume::SetVolume(int volume)
{
    // Clamped: 130 becomes 100. An unchanged value sends no signal and so no callback.
    m_slider->setValue(std::clamp(volume, 0, 100));
}

void CDlgVolume::PopUpAt(const QPoint& point)
{
    move(point);
    show();
    raise();
    // With the focus the slider takes the arrow keys at once.
    m_slider->setFocus();
}

void CDlgVolume::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        hide();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CDlgVolume::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate)
        hide();
    return QDialog::event(event);
}
