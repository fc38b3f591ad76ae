// A tree with three-state check boxes that propagate to children and
// parents. User-interface thread only.
//
// An item's check state is its state image index, kept in bits 12 to 15 of
// the item state: 0 no check box, 1 unchecked, 2 mixed, 3 checked.
#pragma once

#include <QTreeWidget>

#include <cstdint>

class CMutiTreeCtrl : public QTreeWidget {
public:
    static constexpr uint32_t kStateImageMask = 0xF000; // TVIS_STATEIMAGEMASK
    static constexpr uint32_t StateImage(int index) { return static_cast<uint32_t>(index) << 12; }
    enum : int { kNoCheck = 0, kUnchecked = 1, kMixed = 2, kChecked = 3 };

    explicit CMutiTreeCtrl(QWidget* parent = nullptr);

    // Sent to the owner (the parent unless one is set) with 0, 0 after every
    // check change made through the control; sent also when the number is 0.
    void SetCheckChangeMessage(uint32_t message) { m_checkChangeMessage = message; }
    void SetOwner(QObject* owner) { m_owner = owner; }

    bool IsItemChecked(const QTreeWidgetItem* item) const { return GetStateImage(item) == kChecked; }
    int GetStateImage(const QTreeWidgetItem* item) const;
    // Sets the state image without propagation or message (to fill the tree).
    void SetStateImage(QTreeWidgetItem* item, int index);

    // Sets the state image (given shifted into bits 12 to 15, under mask);
    // when the new state shows a check box, sets the children (when asked)
    // and updates the ancestors; then sends the check-change message.
    void SetItemCheckState(QTreeWidgetItem* item, uint32_t state, uint32_t mask, bool propagateDown);

    // Toggles an item as a click on its box does: checked becomes unchecked,
    // anything else checked, propagating both ways.
    void ToggleItem(QTreeWidgetItem* item);

    // Where the item's check box is drawn, in viewport coordinates.
    QRect StateIconRect(QTreeWidgetItem* item) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetChildren(QTreeWidgetItem* item, int state);
    void UpdateAncestors(QTreeWidgetItem* item, int state);
    QTreeWidgetItem* HitStateIcon(const QPoint& pos) const;

    uint32_t m_checkChangeMessage = 0;
    bool m_lastClickOnStateIcon = false;
    QObject* m_owner = nullptr;
};
