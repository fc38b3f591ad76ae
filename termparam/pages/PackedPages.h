// The pages that pack several controls into one parameter: the alarm bit
// grid, the two capture control words and the driving limits with the
// collision word.
#pragma once

#include "termparam/pages/CDialogBase.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace sollenta {
class CXListCtrl;
}

// One row per alarm bit whose name text (11121 + bit) is not empty, bit 0
// at the top; columns 1-5 are bits of 0x0050-0x0054. Bits without a row
// keep their stored value; a mask the terminal did not report is sent only
// once the operator clicked a box of its column.
class CDlgAlarm : public CDialogBase {
public:
    explicit CDlgAlarm(QWidget* parent);
    void ClearControls() override;
    int LoadFromMap() override;
    void SaveToMap(ParamStore* store) override;

    sollenta::CXListCtrl* List() const { return m_list; }

private:
    sollenta::CXListCtrl* m_list = nullptr;
    // Columns whose boxes the operator clicked since the last clear.
    bool m_touched[5] = {};
};

// The timed (0x0064) and distance (0x0065) capture words. A side's controls
// are enabled while its heading check box is checked; an unchecked side is
// not written and its id leaves the group.
class CDlgCapture : public CDialogBase {
public:
    explicit CDlgCapture(QWidget* parent);
    void ClearControls() override;
    int LoadFromMap() override;
    int Validate() override;
    void SaveToMap(ParamStore* store) override;

    // The interval field: bits 17-31.
    static constexpr int64_t kMaxInterval = 32767;

private:
    struct Side {
        uint32_t id;
        QCheckBox* heading;
        QComboBox* switches[5];
        QComboBox* storage[5];
        QComboBox* unit;
        QLineEdit* interval;
    };
    void BuildSide(Side* side, uint32_t id, const char* heading, int headingText, const char* const switchNames[5],
                   const char* const storageNames[5], const char* unitName, int unitText0, int unitText1,
                   const char* intervalName);
    void UpdateEnabling();
    static void LoadSide(const Side& side, uint32_t word);
    static uint32_t SideWord(const Side& side);

    Side m_sides[2] = {};
};

// Rows 1-9 are number edits; the collision word 0x005D is time (bits 0-7,
// edit 1081) and acceleration (bits 8-15, edit 1083), not sent while both
// are empty (one alone goes with the other as 0, then shown).
class CDlgTravel : public CDialogBase {
public:
    explicit CDlgTravel(QWidget* parent);
    void ClearControls() override;
    int LoadFromMap() override;
    int Validate() override;
    void SaveToMap(ParamStore* store) override;

private:
    QLineEdit* m_collisionTime = nullptr;
    QLineEdit* m_collisionAcceleration = nullptr;
};
