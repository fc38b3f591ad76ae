// The track replay pane's left column: the vehicle, the span, the replay
// type, the alarm mode, the display and filter settings, the mileage and
// progress boxes, the speed and the replay buttons. The column only lays
// the controls out; the pane connects and drives them.
//
// User-interface thread only.
#pragma once

#include <QWidget>

class CXTButtonEx;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;

class CTrackQueryColumn : public QWidget {
public:
    // The controls, children of the column.
    struct Controls {
        QLineEdit* vehicleName;
        QPushButton* vehicle;
        QDateEdit* beginDate;
        QTimeEdit* beginTime;
        QDateEdit* endDate;
        QTimeEdit* endTime;
        QComboBox* type;
        // The alarm modes 1 to 3, in the group with their numbers as ids.
        QButtonGroup* modeGroup;
        QRadioButton* modes[3];
        QCheckBox* showInfo;
        QComboBox* display;
        QComboBox* distance;
        QLabel* unit;
        QLineEdit* parking;
        QLabel* mileageLabel;
        QLineEdit* mileage;
        QLineEdit* progress;
        QComboBox* speedBox;
        // The replay buttons, without a look: the pane gives them theirs.
        CXTButtonEx* play;
        CXTButtonEx* pause;
        CXTButtonEx* stop;
        CXTButtonEx* remove;
        CXTButtonEx* exportList;
        // Hidden: the marker count and the "*.gps" save.
        QPushButton* save;
        QLineEdit* markerEdit;
    };

    explicit CTrackQueryColumn(QWidget* parent);
    const Controls& Ui() const { return m_ui; }

private:
    Controls m_ui{};
};
