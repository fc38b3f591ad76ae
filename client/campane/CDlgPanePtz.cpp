/*
 * Lays out the camera control keys by fixed pixel positions and translates their ids into action
 * numbers for the sender. Held keys arrive in OnPtzButton and send one action at the press and
 * another at the release; clicked keys arrive in OnCommand, which either sends a request or
 * changes the preset mode or page. Mode and page are kept here and decide what a preset key sends,
 * so a change to either is followed by RefreshPresetKeys to keep the captions and tooltips in
 * step. Each request passes through Send, which adds the slider's speed.
 */
#include "client/campane/CDlgPanePtz.h"

#include "client/controls/CCxButton.h"
#include "client/controls/CCxPTZButton.h"
#include "client/controls/CSliderControls.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace {

QString Theme(const QString& file)
{
    return QString::fromStdString(theApp.GetProgramFolder()) + "Theme/Common/" + file;
}

// The press action of each press-and-release key.
struct PressAction {
    int id;
    int action;
};
// OnPtzButton searches this table by id, and an id that is not in it sends nothing, neither at the
// press nor at the release.
constexpr PressAction kPressActions[] = {
    {1024, 0}, {1016, 1}, {1082, 2}, {1014, 3},  {1025, 4},  {1017, 5},  {1029, 6},
    {1030, 7}, {1018, 8}, {1019, 9}, {1020, 10}, {1021, 11}, {1022, 12}, {1023, 13},
};

// The ids run from 1004 to 1013 and go on at 1031, because 1014 and the ids after it belong to
// other keys. A preset's index is therefore looked up here, not computed from its id: 1031 is
// index 10.
constexpr int kPresetIds[16] = {1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011,
                                1012, 1013, 1031, 1032, 1033, 1034, 1035, 1036};

} // namespace

CDlgPanePtz::CDlgPanePtz(Sender sender, QWidget* parent) : QWidget(parent), m_sender(std::move(sender))
{
    setObjectName("201");
    setFocusPolicy(Qt::StrongFocus);
    m_background.load(Theme("ptz_bg.png"));
    resize(228, 275); // 152 x 169 dialog units
    struct Press {
        int id;
        const char* image;
        int x, y, tip;
    };
    const Press presses[] = {
        {1082, "ptz_btn_up", 50, 21, 37013},           {1025, "ptz_btn_left_up", 31, 30, 37014},
        {1017, "ptz_btn_right_up", 68, 30, 37015},     {1024, "ptz_btn_left", 22, 48, 37016},
        {1016, "ptz_btn_right", 76, 48, 37017},        {1029, "ptz_btn_left_down", 31, 66, 37018},
        {1030, "ptz_btn_right_down", 67, 66, 37019},   {1014, "ptz_btn_down", 50, 75, 37020},
        {1018, "ptz_btn_focus_minus", 126, 16, 37004}, {1019, "ptz_btn_focus_add", 184, 16, 37003},
        {1020, "ptz_btn_light_minus", 126, 44, 37006}, {1021, "ptz_btn_light_add", 184, 44, 37005},
        {1022, "ptz_btn_zoom_minus", 126, 72, 37002},  {1023, "ptz_btn_zoom_add", 184, 72, 37001},
    };
    for (const Press& p : presses)
        PressKey(p.id, p.image, p.x, p.y, p.tip);
    // The names of the three -/+ rows, between their keys.
    const struct {
        int id, minus, plus, text;
    } rows[] = {{1026, 1018, 1019, 37028}, {1027, 1020, 1021, 37029}, {1028, 1022, 1023, 37030}};
    for (const auto& row : rows) {
        // The keys are found by object name, so the loop over presses has to run before this one;
        // both pointers are used below without a null check.
        const QWidget* minus = findChild<QWidget*>(QString::number(row.minus));
        const QWidget* plus = findChild<QWidget*>(QString::number(row.plus));
        auto* label = new QLabel(LangText(row.text), this);
        label->setObjectName(QString::number(row.id));
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet("color: rgb(225, 232, 240); background: transparent;");
        QFont font = label->font();
        font.setPixelSize(11); // the 34 pixels between the keys
        label->setFont(font);
        // QRect::right() is the last pixel inside the key, hence the + 1. With a minus key 24
        // pixels wide at x 126, the label starts at 150 and is 184 - 150 = 34 wide.
        const int left = minus->geometry().right() + 1;
        label->setGeometry(left, minus->y(), std::max(0, plus->x() - left), minus->height());
    }
    ImageKey(1015, "ptz_btn_cruise", 41, 40, 37021); // the cruise key has no command
    m_light = ImageKey(1090, "ptz_btn_light", 144, 100, 37007);
    m_wiper = ImageKey(1091, "ptz_btn_wiper", 175, 100, 37009);
    for (int i = 0; i < 16; ++i) {
        // Four keys to a row, 20 pixels apart: index 5 is column 1, row 1, at (146, 150). The tip
        // is 0 because RefreshPresetKeys sets tooltips that depend on mode and page.
        m_presets[i] = ImageKey(kPresetIds[i], "ptz_btn_preset", 126 + 20 * (i % 4), 130 + 20 * (i / 4), 0);
        m_presets[i]->SetTextOffset(-1);
    }
    ImageKey(1216, "ptz_btn_preset_prev", 110, 155, 37012);
    ImageKey(1217, "ptz_btn_preset_next", 205, 155, 37011);
    m_call = ImageKey(1089, "ptz_btn_preset_move", 14, 138, 37025);
    m_set = ImageKey(1095, "ptz_btn_preset_set", 14, 160, 37026);
    m_delete = ImageKey(1096, "ptz_btn_preset_del", 14, 182, 37027);
    m_call->SetText(LangText(37022));
    m_set->SetText(LangText(37023));
    m_delete->SetText(LangText(37024));
    for (CCxButton* key : {m_call, m_set, m_delete})
        key->SetTextOffset(30);
    m_slider = new CWndSlider(this);
    m_slider->setObjectName("200");
    // A QRect made from two points includes both corners, so the slider is 115 pixels wide and 18
    // high.
    m_slider->setGeometry(QRect(QPoint(21, 104), QPoint(135, 121)));
    m_slider->SetBackgroundImage(Theme("ptz_slider_speed_bg.jpg"));
    m_slider->SetThumbImage(Theme("ptz_slider_speed_thumb_normal.jpg"));
    m_slider->SetThumbHoverImage(Theme("ptz_slider_speed_thumb_over.jpg"));
    m_slider->SetChannelImage(Theme("ptz_slider_speed_channel.jpg"));
    m_slider->SetGrooveImage(Theme("ptz_slider_speed_channel.jpg"));
    m_slider->SetMax(255);
    m_slider->SetPos(127);
    m_slider->SetMargins(20, 20);
    // These two calls use the mode and preset keys, so they come after those keys are created.
    ShowModeKeys();
    RefreshPresetKeys();
}

CCxButton* CDlgPanePtz::ImageKey(int id, const char* image, int x, int y, int tip)
{
    auto* key = new CCxButton(this);
    key->setObjectName(QString::number(id));
    key->SetDlgCtrlID(id);
    key->move(x, y);
    key->SetImages(Theme(QString(image) + "_normal.jpg"), Theme(QString(image) + "_over.jpg"));
    if (tip)
        key->setToolTip(LangText(tip));
    // The keys take no focus, so a click on one does not move the keyboard focus away from its
    // present place.
    key->setFocusPolicy(Qt::NoFocus);
    connect(key, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    return key;
}

CCxPTZButton* CDlgPanePtz::PressKey(int id, const char* image, int x, int y, int tip)
{
    auto* key = new CCxPTZButton(this);
    key->setObjectName(QString::number(id));
    key->SetDlgCtrlID(id);
    key->move(x, y);
    key->SetImages(Theme(QString(image) + "_normal.jpg"), Theme(QString(image) + "_over.jpg"));
    key->setToolTip(LangText(tip));
    key->setFocusPolicy(Qt::NoFocus);
    // KeyHeld reports both press and release, unlike the clicked signal that ImageKey connects.
    // The lambda's id is the one the signal carries and hides the parameter of PressKey.
    connect(key, &CCxPTZButton::KeyHeld, this, [this](int id, bool pressed) { OnPtzButton(id, pressed); });
    return key;
}

QString CDlgPanePtz::ToolTipOf(int id) const
{
    auto* key = findChild<QWidget*>(QString::number(id));
    return key ? key->toolTip() : QString();
}

void CDlgPanePtz::Send(int action, int value)
{
    // The speed is read at the moment of sending, so a slider move during a held key has no effect
    // until the next request, which may be the stop.
    if (m_sender)
        m_sender(action, value, m_slider->GetPos());
}

void CDlgPanePtz::OnPtzButton(int id, bool pressed)
{
    for (const PressAction& press : kPressActions) {
        if (press.id != id)
            continue;
        if (pressed)
            Send(press.action, 0);
        else
            Send(19, 0); // stop
        return;
    }
}

void CDlgPanePtz::OnCommand(int id)
{
    for (int i = 0; i < 16; ++i) {
        if (kPresetIds[i] == id) {
            // The mode selects action 21, 22 or 23, and presets count from 1 across the pages. In
            // mode 1 on page 3, index 15 sends action 22 with 15 + 3 * 16 + 1 = 64.
            Send(21 + m_presetMode, i + m_presetPage * 16 + 1);
            return;
        }
    }
    switch (id) {
    case 1089:
    case 1095:
    case 1096:
        m_presetMode = id == 1089 ? 0 : id == 1095 ? 1 : 2;
        ShowModeKeys();
        RefreshPresetKeys();
        break;
    case 1216:
        // The four pages form a ring: going back from page 0 leads to 3, and going on from 3 leads
        // to 0.
        m_presetPage = m_presetPage == 0 ? 3 : m_presetPage - 1;
        RefreshPresetKeys();
        break;
    case 1217:
        m_presetPage = m_presetPage == 3 ? 0 : m_presetPage + 1;
        RefreshPresetKeys();
        break;
    case 1090:
        // m_lightOn still holds the old state until the last line of this case, so the action, the
        // highlight and the tooltip are all chosen from it. Off to on sends 14 and shows tooltip
        // 37008. The state is only what this pane last requested.
        Send(m_lightOn ? 15 : 14, 0);
        m_light->SetForcedHover(!m_lightOn);
        m_light->setToolTip(LangText(m_lightOn ? 37007 : 37008));
        m_lightOn = !m_lightOn;
        break;
    case 1091:
        Send(m_wiperOn ? 17 : 16, 0);
        m_wiper->SetForcedHover(!m_wiperOn);
        m_wiper->setToolTip(LangText(m_wiperOn ? 37009 : 37010));
        m_wiperOn = !m_wiperOn;
        break;
    default:
        break;
    }
}

void CDlgPanePtz::ShowModeKeys()
{
    // The forced hover image marks the active mode; exactly one of the three keys has it, since
    // m_presetMode is 0, 1 or 2.
    m_call->SetForcedHover(m_presetMode == 0);
    m_set->SetForcedHover(m_presetMode == 1);
    m_delete->SetForcedHover(m_presetMode == 2);
    for (CCxButton* key : {m_call, m_set, m_delete})
        key->update();
}

void CDlgPanePtz::RefreshPresetKeys()
{
    const QString mode = LangText(m_presetMode == 0 ? 37025 : m_presetMode == 1 ? 37026 : 37027);
    for (int i = 0; i < 16; ++i) {
        // This must stay the same formula as in OnCommand, or a key would show one preset number
        // and send another.
        const int number = i + m_presetPage * 16 + 1;
        m_presets[i]->SetText(QString::number(number));
        m_presets[i]->setToolTip(mode + ": " + QString::number(number));
        m_presets[i]->update();
    }
}

void CDlgPanePtz::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_background.isNull())
        painter.drawPixmap(0, 0, m_background);
}

void CDlgPanePtz::keyPressEvent(QKeyEvent* event)
{
    // Escape and Enter never close or hide the pane.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // An accepted key event is not passed on to the parent widget, where it could close a
        // dialog.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
