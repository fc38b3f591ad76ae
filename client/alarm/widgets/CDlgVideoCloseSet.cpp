/*
 * Edits two application settings, whether alarm video closes by itself and after how many seconds.
 * The constructor builds the form and loads both values, the check box enables the seconds field,
 * and OK stores both only once the seconds pass the range check. Cancel leaves the settings as
 * they were.
 */
#include "client/alarm/widgets/CDlgVideoCloseSet.h"

#include "client/alarm/widgets/AlarmTexts.h"
#include "client/core/CZuqClientApp.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgVideoCloseSet::CDlgVideoCloseSet(QWidget* parent) : QDialog(parent)
{
    setObjectName("236");
    setWindowTitle(LangQ(39041));
    auto* group = new QGroupBox(LangQ(39024), this);
    group->setObjectName("1045");
    m_check = new QCheckBox(LangQ(39031), group);
    m_check->setObjectName("1195");
    auto* label = new QLabel(LangQ(39032), group);
    label->setObjectName("1197");
    m_seconds = new QLineEdit(group);
    m_seconds->setObjectName("1196");
    // This only restricts what can be typed: a lower limit of 5 could not refuse the 1 that begins
    // 10, so accept checks the real range.
    m_seconds->setValidator(new QIntValidator(0, 99999, m_seconds));
    auto* unit = new QLabel(LangQ(39021), group);
    unit->setObjectName("1062");
    auto* range = new QLabel("(5 - 1800) ", group);
    range->setObjectName("1065");
    auto* grid = new QGridLayout(group);
    grid->addWidget(m_check, 0, 0, 1, 4);
    grid->addWidget(label, 1, 0);
    grid->addWidget(m_seconds, 1, 1);
    grid->addWidget(unit, 1, 2);
    grid->addWidget(range, 1, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(LangQ(10001));
    buttons->button(QDialogButtonBox::Cancel)->setText(LangQ(10003));
    // accept is virtual, so OK reaches the override below with its range check.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);

    const bool on = theApp.GetAlarmCkClose() != 0;
    m_check->setChecked(on);
    // With the close off the field shows 60 instead of the stored value; accept reads the disabled
    // field too, so OK then stores 60.
    m_seconds->setText(QString::number(on ? theApp.GetAlarmCloseSec() : 60));
    m_seconds->setEnabled(on);
    connect(m_check, &QCheckBox::toggled, this, [this] { OnCheck(); });
}

void CDlgVideoCloseSet::OnCheck()
{
    m_seconds->setEnabled(m_check->isChecked());
}

void CDlgVideoCloseSet::accept()
{
    bool number = false;
    // Empty or non-numeric text leaves number false; 4 and 1801 are refused, 5 and 1800 pass.
    const int seconds = m_seconds->text().trimmed().toInt(&number);
    // The range holds whether the automatic close is on or not.
    if (!number || seconds < 5 || seconds > 1800) {
        UiMessageBox(this, QString("%1 %2~%3").arg(LangQ(39030)).arg(5).arg(1800), MessageButtons::Ok);
        m_seconds->setFocus();
        return;
    }
    theApp.SetAlarmCkClose(m_check->isChecked() ? 1 : 0);
    theApp.SetAlarmCloseSec(seconds);
    QDialog::accept();
}
