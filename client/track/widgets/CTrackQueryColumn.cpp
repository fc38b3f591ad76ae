/*
 * Builds the track replay pane's query form once, in the constructor, and fills it with its
 * starting values. Controls go into one two-column grid from top to bottom, and a running row
 * number decides where each lands. The column connects no signals and reads nothing back; pointers
 * to the controls stay in one struct, handed out read-only through Ui(). Qt parentage owns the
 * widgets, so those pointers are valid only while the column lives.
 */
#include "client/track/widgets/CTrackQueryColumn.h"

#include "client/controls/CXTButtonEx.h"
#include "client/core/LangMessageBox.h"
#include "platform/ui/widgets/TimePickers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

CTrackQueryColumn::CTrackQueryColumn(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    // The next free grid row. A caption goes in column 0 without moving it and the control beside
    // it does the row++, so a new line must advance it exactly once or controls overlap.
    int row = 0;
    auto label = [this](int id) { return new QLabel(LangText(id), this); };
    grid->addWidget(label(20006), row, 0);
    m_ui.vehicleName = new QLineEdit(this);
    m_ui.vehicleName->setReadOnly(true);
    grid->addWidget(m_ui.vehicleName, row++, 1);
    m_ui.vehicle = new QPushButton(LangText(39602), this);
    grid->addWidget(m_ui.vehicle, row++, 1);
    grid->addWidget(label(35005), row, 0);
    m_ui.beginDate = new CDatePicker(this);
    m_ui.beginTime = new CTimePicker(this);
    grid->addWidget(m_ui.beginDate, row++, 1);
    grid->addWidget(m_ui.beginTime, row++, 1);
    grid->addWidget(label(35006), row, 0);
    m_ui.endDate = new CDatePicker(this);
    m_ui.endTime = new CTimePicker(this);
    grid->addWidget(m_ui.endDate, row++, 1);
    grid->addWidget(m_ui.endTime, row++, 1);
    for (QDateEdit* d : {m_ui.beginDate, m_ui.endDate}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setDate(QDate::currentDate());
    }
    for (QTimeEdit* t : {m_ui.beginTime, m_ui.endTime})
        t->setDisplayFormat(QStringLiteral("HH:mm"));
    // The boxes show hours and minutes only, so the end reads 23:59 though it is set with 59
    // seconds; with today's date in both, the span starts as the whole day.
    m_ui.beginTime->setTime(QTime(0, 0, 0));
    m_ui.endTime->setTime(QTime(23, 59, 59));
    grid->addWidget(label(39641), row, 0);
    m_ui.type = new QComboBox(this);
    for (int id : {39646, 39647, 39648})
        m_ui.type->addItem(LangText(id));
    grid->addWidget(m_ui.type, row++, 1);
    m_ui.modeGroup = new QButtonGroup(this);
    const int modeTexts[3] = {39642, 39643, 39644};
    for (int i = 0; i < 3; ++i) {
        m_ui.modes[i] = new QRadioButton(LangText(modeTexts[i]), this);
        // Ids start at 1, not 0: modes[1], checked below, has id 2, the same mode CTrackPointTexts
        // starts with. The check happens before anyone can connect, so no signal announces it and
        // the two defaults must agree.
        m_ui.modeGroup->addButton(m_ui.modes[i], i + 1);
        grid->addWidget(m_ui.modes[i], row++, 0, 1, 2);
    }
    m_ui.modes[1]->setChecked(true);
    m_ui.showInfo = new QCheckBox(LangText(39664), this);
    grid->addWidget(m_ui.showInfo, row++, 0, 1, 2);
    grid->addWidget(label(80181), row, 0);
    m_ui.display = new QComboBox(this);
    m_ui.display->addItem(LangText(80182));
    m_ui.display->addItem(LangText(80183));
    grid->addWidget(m_ui.display, row++, 1);
    grid->addWidget(label(39663), row, 0);
    auto* distanceRow = new QHBoxLayout;
    m_ui.distance = new QComboBox(this);
    for (const char* item : {"0.0", "0.1", "0.5", "1", "3", "5", "10", "30", "50"})
        m_ui.distance->addItem(QString::fromLatin1(item));
    m_ui.unit = new QLabel(this);
    distanceRow->addWidget(m_ui.distance);
    distanceRow->addWidget(m_ui.unit);
    grid->addLayout(distanceRow, row++, 1);
    grid->addWidget(label(39661), row, 0);
    auto* parkingRow = new QHBoxLayout;
    m_ui.parking = new QLineEdit(QStringLiteral("3"), this);
    // The validator limits typing only: the box can still be left empty, so a reader of the text
    // must cope with no number.
    m_ui.parking->setValidator(new QIntValidator(0, 100000, m_ui.parking));
    parkingRow->addWidget(m_ui.parking);
    parkingRow->addWidget(label(39662));
    grid->addLayout(parkingRow, row++, 1);
    m_ui.mileageLabel = label(39631);
    m_ui.mileage = new QLineEdit(this);
    m_ui.mileage->setReadOnly(true);
    grid->addWidget(m_ui.mileageLabel, row, 0);
    grid->addWidget(m_ui.mileage, row++, 1);
    grid->addWidget(label(39660), row, 0);
    m_ui.progress = new QLineEdit(this);
    m_ui.progress->setReadOnly(true);
    grid->addWidget(m_ui.progress, row++, 1);
    grid->addWidget(label(39610), row, 0);
    m_ui.speedBox = new QComboBox(this);
    for (const char* item : {"1x", "2x", "4x", "8x", "16x", "32x"})
        m_ui.speedBox->addItem(QString::fromLatin1(item));
    grid->addWidget(m_ui.speedBox, row++, 1);
    auto* buttons = new QHBoxLayout;
    // Buttons appear from left to right in the order of the calls below.
    auto button = [this, buttons] {
        auto* b = new CXTButtonEx(this);
        buttons->addWidget(b);
        return b;
    };
    m_ui.play = button();
    m_ui.pause = button();
    m_ui.stop = button();
    m_ui.remove = button();
    m_ui.exportList = button();
    grid->addLayout(buttons, row++, 0, 1, 2);
    // These two are in no layout; without hide() they would show at the column's top left corner.
    m_ui.markerEdit = new QLineEdit(QStringLiteral("3"), this);
    m_ui.markerEdit->hide();
    m_ui.save = new QPushButton(this);
    m_ui.save->hide();
    // row is now one past the last line used; this empty row takes the spare height and keeps the
    // controls packed at the top.
    grid->setRowStretch(row, 1);
}
