/*
 * Turns slider positions into four colour values, shows them in read-only fields and passes them
 * to the sender with a limit on how often. A slider move runs through OnSlider, which stores the
 * value, to Changed, which sends at once if the timer is idle and otherwise marks the values as
 * pending for OnSendTimer. Code that moves the sliders itself sets m_updating first, so that those
 * moves do not come back as user changes.
 */
#include "client/campane/CDlgPaneColor.h"

#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"

#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

namespace {

// Rows top to bottom: slider id, range, offset (value = position - offset),
// default position, edit id, icon, icon y.
struct Row {
    int id, max, offset, defaultPos, editId;
    const char* icon;
    int iconY;
};
// The row index is shared by m_sliders, m_edits, m_icons and the value list in ShowValues, so a
// reordering here must be made there too. OnSlider has its own 127 for contrast and hue: position
// 0 gives -127, 127 gives 0 and 254 gives 127.
constexpr Row kRows[4] = {
    {1025, 255, 0, 128, 1000, "color_bri.png", 24},
    {1094, 254, 127, 127, 1001, "color_con.png", 65},
    {1095, 254, 127, 127, 1002, "color_hue.png", 106},
    {1096, 255, 0, 128, 1003, "color_sat.png", 147},
};

} // namespace

CDlgPaneColor::CDlgPaneColor(Sender sender, QWidget* parent) : QWidget(parent), m_sender(std::move(sender))
{
    setObjectName("202");
    resize(234, 240); // 156 x 148 dialog units
    const QString theme = QString::fromStdString(theApp.GetProgramFolder()) + "Theme/Common/";
    for (int i = 0; i < 4; ++i) {
        const Row& row = kRows[i];
        m_icons[i].load(theme + row.icon);
        m_sliders[i] = new QSlider(Qt::Horizontal, this);
        m_sliders[i]->setObjectName(QString::number(row.id));
        m_sliders[i]->setRange(0, row.max);
        m_sliders[i]->setGeometry(40, row.iconY, 140, 24);
        m_edits[i] = new QLineEdit(this);
        m_edits[i]->setObjectName(QString::number(row.editId));
        m_edits[i]->setReadOnly(true);
        m_edits[i]->setGeometry(186, row.iconY, 40, 24);
        const int id = row.id;
        connect(m_sliders[i], &QSlider::valueChanged, this, [this, id](int position) {
            if (!m_updating)
                OnSlider(id, position);
        });
    }
    m_default = new QPushButton(LangText(38005), this);
    m_default->setObjectName("1004");
    m_default->setGeometry(120, 190, 106, 28);
    connect(m_default, &QPushButton::clicked, this, [this] { OnDefault(); });
    m_sendTimer.setSingleShot(true);
    m_sendTimer.setInterval(kSendIntervalMs);
    connect(&m_sendTimer, &QTimer::timeout, this, [this] { OnSendTimer(); });
    // The defaults, shown but not sent.
    m_updating = true;
    for (int i = 0; i < 4; ++i)
        m_sliders[i]->setValue(kRows[i].defaultPos);
    m_updating = false;
    // The guard kept OnSlider from running, so the values matching the default positions are set
    // by hand.
    m_brightness = 128, m_contrast = 0, m_hue = 0, m_saturation = 128;
    ShowValues();
}

QSlider* CDlgPaneColor::Slider(int id) const
{
    for (int i = 0; i < 4; ++i)
        if (kRows[i].id == id)
            return m_sliders[i];
    return nullptr;
}

QString CDlgPaneColor::EditText(int id) const
{
    for (int i = 0; i < 4; ++i)
        if (kRows[i].editId == id)
            return m_edits[i]->text();
    return {};
}

void CDlgPaneColor::ShowValues()
{
    const int values[4] = {m_brightness, m_contrast, m_hue, m_saturation};
    for (int i = 0; i < 4; ++i)
        m_edits[i]->setText(QString::number(values[i]));
}

void CDlgPaneColor::OnSlider(int id, int position)
{
    switch (id) {
    case 1025:
        m_brightness = position;
        break;
    case 1094:
        m_contrast = position - 127;
        break;
    case 1095:
        m_hue = position - 127;
        break;
    case 1096:
        m_saturation = position;
        break;
    default:
        return;
    }
    ShowValues();
    Changed();
}

void CDlgPaneColor::OnDefault()
{
    // Without the guard the first slider to move could send a mix of default and old values; this
    // way the four changes lead to one call of Changed.
    m_updating = true;
    for (int i = 0; i < 4; ++i)
        m_sliders[i]->setValue(kRows[i].defaultPos);
    m_updating = false;
    m_brightness = 128, m_contrast = 0, m_hue = 0, m_saturation = 128;
    ShowValues();
    Changed();
}

void CDlgPaneColor::Changed()
{
    if (m_sendTimer.isActive()) {
        m_pending = true; // the timer sends the latest values
        return;
    }
    if (m_sender)
        m_sender(m_brightness, m_contrast, m_hue, m_saturation);
    m_sendTimer.start();
}

void CDlgPaneColor::OnSendTimer()
{
    // When nothing is pending the timer stays stopped, so the next change goes out at once.
    m_sendTimer.stop();
    if (!m_pending)
        return;
    m_pending = false;
    if (m_sender)
        m_sender(m_brightness, m_contrast, m_hue, m_saturation);
    // Restarting after a delayed send keeps the interval before the next one as well.
    m_sendTimer.start();
}

void CDlgPaneColor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (int i = 0; i < 4; ++i)
        if (!m_icons[i].isNull())
            painter.drawPixmap(10, kRows[i].iconY, m_icons[i]);
}
