// The pages whose controls each carry one parameter: network, servers,
// road transport authentication, position reports, phone, image,
// transport and positioning. Labels in a column on the left, bound
// controls on the right, one row per parameter in table order.
#pragma once

#include "termparam/pages/CDialogBase.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class CDlgNet : public CDialogBase {
public:
    explicit CDlgNet(QWidget* parent);
};

// The backup server part (check box 1047, edits 1038, 1041, 1043, 1045) is
// hidden and bound to no parameter.
class CDlgServer : public CDialogBase {
public:
    explicit CDlgServer(QWidget* parent);
    void ClearControls() override;

private:
    void UpdateBackup();

    QCheckBox* m_backup = nullptr;
    QWidget* m_backupEdits[4] = {};
};

class CDlgRoad : public CDialogBase {
public:
    explicit CDlgRoad(QWidget* parent);
    void ClearControls() override;

private:
    void UpdateBackup();

    QCheckBox* m_backup = nullptr;
    QLineEdit* m_backupEdit = nullptr;
};

// The report strategy (list 1047) enables the time edits unless it is 1
// and the distance edits unless it is 0.
class CDlgReport : public CDialogBase {
public:
    explicit CDlgReport(QWidget* parent);
    int LoadFromMap() override;

private:
    void UpdateEnabling();

    QComboBox* m_strategy = nullptr;
    QLineEdit* m_timeEdits[4] = {};
    QLineEdit* m_distanceEdits[4] = {};
};

class CDlgPhone : public CDialogBase {
public:
    explicit CDlgPhone(QWidget* parent);
};

class CDlgImage : public CDialogBase {
public:
    explicit CDlgImage(QWidget* parent);
};

class CDlgTransport : public CDialogBase {
public:
    explicit CDlgTransport(QWidget* parent);
};

// Bits 0-3 of 0x0090 are the four positioning check boxes; bits 4-7 have
// no control and keep their stored value. Not reported, 0x0090 is sent only
// once the operator clicked a box.
class CDlgPosition : public CDialogBase {
public:
    explicit CDlgPosition(QWidget* parent);
    void ClearControls() override;
    int LoadFromMap() override;
    void SaveToMap(ParamStore* store) override;

private:
    QCheckBox* m_systems[4] = {};
    // A box was clicked since the last clear.
    bool m_systemsTouched = false;
};
