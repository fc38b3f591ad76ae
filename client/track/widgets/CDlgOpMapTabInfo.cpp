/*
 * Moves one map-mark record into edit controls and, on OK, checks the input and writes it back
 * into the same record. The owner fills the record and the mode first, then calls OnInitDialog,
 * which builds the type list and picks the fields that suit the record's kind. OnOK relies on the
 * order of that list to turn the chosen index back into a type. The second dialog is a small
 * search box that hands its text to a callback and remembers where the next search starts.
 */
#include "client/track/widgets/CDlgOpMapTabInfo.h"

#include "client/controls/CLogoStatic.h"
#include "client/core/LangMessageBox.h"
#include "client/model/MyMapInfoRecord.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <cstring>

namespace {

// Red sits in the lowest byte, the order in which ColourRed, ColourGreen and ColourBlue read it
// back: (255, 128, 0) gives 0x0080FF.
COLORREF Rgb(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// The combo index of a mark type.
int TypeIndex(int type)
{
    // The index is the type's place in the list OnInitDialog builds for its kind, so types 2 and 5
    // share index 1: one is second in 1, 2, 3, 7, the other second in 4, 5.
    switch (type) {
    case 2:
    case 5:
        return 1;
    case 3:
        return 2;
    case 7:
        return 3;
    default:
        return 0;
    }
}

} // namespace

CDlgOpMapTabInfo::CDlgOpMapTabInfo(const CClientModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_type(new QComboBox(this)), m_name(new QLineEdit(this)),
      m_address(new QLineEdit(this)), m_remark(new QLineEdit(this)), m_longitude(new QLineEdit(this)),
      m_latitude(new QLineEdit(this)), m_longitudeLabel(new QLabel(LangText(20008), this)),
      m_latitudeLabel(new QLabel(LangText(20009), this)), m_colourLabel(new QLabel(LangText(80269), this)),
      m_hint(new QLabel(this)), m_sample(new CLogoStatic(this)), m_colourButton(new QPushButton(LangText(80276), this))
{
    memset(&m_record, 0, sizeof m_record);
    // The limit counts QString characters, not the UTF-8 bytes stored in the record: ten Chinese
    // characters take 30 bytes there.
    m_name->setMaxLength(10);
    // These validators set no range and let a field stay empty, so OnOK parses both texts again.
    m_longitude->setValidator(new QDoubleValidator(this));
    m_latitude->setValidator(new QDoubleValidator(this));
    m_sample->setFixedSize(40, 20);
    auto* grid = new QGridLayout(this);
    int row = 0;
    grid->addWidget(new QLabel(LangText(20002), this), row, 0);
    grid->addWidget(m_type, row++, 1);
    grid->addWidget(new QLabel(LangText(80266), this), row, 0);
    grid->addWidget(m_name, row++, 1);
    grid->addWidget(new QLabel(LangText(80267), this), row, 0);
    grid->addWidget(m_address, row++, 1);
    grid->addWidget(new QLabel(LangText(80268), this), row, 0);
    grid->addWidget(m_remark, row++, 1);
    grid->addWidget(m_colourLabel, row, 0);
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(m_sample);
    colourRow->addWidget(m_colourButton);
    grid->addLayout(colourRow, row++, 1);
    grid->addWidget(m_longitudeLabel, row, 0);
    grid->addWidget(m_longitude, row++, 1);
    grid->addWidget(m_latitudeLabel, row, 0);
    grid->addWidget(m_latitude, row++, 1);
    grid->addWidget(m_hint, row++, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(LangText(10001), this);
    auto* cancel = new QPushButton(LangText(10003), this);
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, row, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_colourButton, &QPushButton::clicked, this, [this] {
        const QColor chosen =
            QColorDialog::getColor(QColor(ColourRed(m_colour), ColourGreen(m_colour), ColourBlue(m_colour)), this);
        // A cancelled colour dialog returns an invalid colour, and the current one stays.
        if (chosen.isValid())
            SetColour(Rgb(chosen.red(), chosen.green(), chosen.blue()));
    });
}

void CDlgOpMapTabInfo::SetColour(COLORREF colour)
{
    m_colour = colour;
    m_sample->SetBkColor(colour);
}

void CDlgOpMapTabInfo::OnInitDialog()
{
    const int kind = mapmark::GetKind(m_record);
    int titlePart = 0;
    // The list is rebuilt before an index is chosen, because the index is limited by the number of
    // entries.
    m_type->clear();
    auto addType = [this](int type) { m_type->addItem(LangText(mapmark::TypeTextId(type)), type); };
    bool point = false, shape = false;
    if (kind == 1) {
        titlePart = 80447;
        for (int type : {1, 2, 3, 7})
            addType(type);
        point = true;
    } else if (kind == 6) {
        titlePart = 80448;
        addType(6);
        shape = true;
    } else if (kind == 2 || kind == 3 || kind == 11) {
        titlePart = 80449;
        addType(4);
        addType(5);
        shape = true;
    }
    // For a kind not handled above, all fields stay visible and the type list stays empty.
    if (point || shape) {
        m_longitude->setVisible(point);
        m_latitude->setVisible(point);
        m_longitudeLabel->setVisible(point);
        m_latitudeLabel->setVisible(point);
        m_colourLabel->setVisible(shape);
        m_sample->setVisible(shape);
        m_colourButton->setVisible(shape);
    }
    QString title = LangText(m_mode == 0 ? 80264 : 80265) + QStringLiteral("---");
    if (titlePart)
        title += LangText(titlePart);
    setWindowTitle(title);
    if (m_mode == 0) {
        m_type->setCurrentIndex(0);
    } else {
        // The clamp keeps the index inside the list: type 7 gives 3, which becomes 1 in a list of
        // two. With an empty list it gives 0, and the combo box stays without a selection.
        m_type->setCurrentIndex(std::min(TypeIndex(mapmark::GetType(m_record)), std::max(0, m_type->count() - 1)));
        // An existing mark keeps its position: OnOK writes coordinates in mode 0 only.
        m_longitude->setReadOnly(true);
        m_latitude->setReadOnly(true);
    }
    m_hint->clear();
    m_longitude->setText(QString::number(mapmark::FirstNumber(mapmark::GetLongitudes(m_record)), 'f', 6));
    m_latitude->setText(QString::number(mapmark::FirstNumber(mapmark::GetLatitudes(m_record)), 'f', 6));
    m_name->setText(QString::fromStdString(mapmark::GetName(m_record)));
    m_address->setText(QString::fromStdString(mapmark::GetAddress(m_record)));
    m_remark->setText(QString::fromStdString(mapmark::GetRemark(m_record)));
    int r = 255, g = 0, b = 0;
    mapmark::ParseColour(mapmark::GetColour(m_record), &r, &g, &b);
    SetColour(Rgb(r, g, b));
}

// All checks come before the first write, so a refused OK leaves the record untouched and the
// dialog open.
bool CDlgOpMapTabInfo::OnOK()
{
    bool lngOk = true, latOk = true;
    const double longitude = m_longitude->text().toDouble(&lngOk);
    const double latitude = m_latitude->text().toDouble(&latOk);
    const int kind = mapmark::GetKind(m_record);
    // Only a point's position is checked; a shape's coordinate fields are hidden. If both are bad,
    // the longitude is reported.
    if (kind == 1 && (!lngOk || !latOk)) {
        ShowMessage(LangText(!lngOk ? 20008 : 20009), this);
        return false;
    }
    const QString name = m_name->text();
    if (name.isEmpty()) {
        ShowLangMessage(80277, this);
        return false;
    }
    const std::string utf8 = name.toStdString();
    // An unchanged name skips the search for duplicates, since a mark being changed would find
    // itself in the list.
    if (utf8 != mapmark::GetName(m_record)) {
        if (m_model.mapMarks.GetMapTabList().count(utf8)) {
            ShowLangMessage(80278, this);
            return false;
        }
    }
    mapmark::SetName(&m_record, utf8);
    // A shape keeps the coordinate texts it came with; writing here would replace them with a
    // single number.
    if (m_mode == 0 && kind == 1) {
        char text[64];
        snprintf(text, sizeof text, "%.6f", longitude);
        mapmark::SetLongitudes(&m_record, text);
        snprintf(text, sizeof text, "%.6f", latitude);
        mapmark::SetLatitudes(&m_record, text);
    }
    const int index = m_type->currentIndex();
    if (kind == 1) {
        // Same order as the items added in OnInitDialog; change both together. Index 2 gives type
        // 3, and no selection (-1) falls back to type 1.
        const int types[] = {1, 2, 3, 7};
        mapmark::SetType(&m_record, index >= 0 && index < 4 ? types[index] : 1);
    } else if (kind == 6) {
        mapmark::SetType(&m_record, 6);
    } else if (kind == 2 || kind == 3 || kind == 11) {
        mapmark::SetType(&m_record, index == 1 ? 5 : 4);
    }
    mapmark::SetAddress(&m_record, m_address->text().toStdString());
    mapmark::SetRemark(&m_record, m_remark->text().toStdString());
    mapmark::SetColour(&m_record, ColourRed(m_colour), ColourGreen(m_colour), ColourBlue(m_colour));
    accept();
    return true;
}

CDlgOpMapTabFind::CDlgOpMapTabFind(std::function<int(int, const QString&)> find, QWidget* parent)
    : QDialog(parent), m_find(std::move(find)), m_text(new QLineEdit(this))
{
    setWindowTitle(LangText(80452));
    auto* row = new QHBoxLayout(this);
    row->addWidget(new QLabel(LangText(80266), this));
    row->addWidget(m_text);
    auto* button = new QPushButton(LangText(80453), this);
    row->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this] { OnFind(); });
}

void CDlgOpMapTabFind::OnFind()
{
    const QString text = m_text->text().trimmed();
    if (m_text->text().isEmpty()) {
        ShowLangMessage(80277, this);
        return;
    }
    const int found = m_find ? m_find(m_start, text) : -1;
    // The next search starts after the hit: row 4 gives 5. A miss (-1) gives 0, the top of the
    // list.
    m_start = found + 1;
}
