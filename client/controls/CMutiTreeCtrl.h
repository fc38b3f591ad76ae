// A tree with three-state check boxes that propagate to children and
// parents. User-interface thread only.
//
// An item's check state is its state image index, kept in bits 12 to 15 of
// the item state: 0 no check box, 1 unchecked, 2 mixed, 3 checked.
#pragma once

#include <QTreeWidget>

#include <cstdint>
#include <functional>

class CMutiTreeCtrl : public QTreeWidget {
public:
    static constexpr uint32_t kStateImageMask = 0xF000; // TVIS_STATEIMAGEMASK
    static constexpr uint32_t StateImage(int index) { return static_cast<uint32_t>(index) << 12; }
    enum : int { kNoCheck = 0, kUnchecked = 1, kMixed = 2, kChecked = 3 };

    explicit CMutiTreeCtrl(QWidget* parent = nullptr);

    // Called after every check change made through the control (none set:
    // nobody is told).
    void SetOnCheckChange(std::function<void()> handler) { m_onCheckChange = std::move(handler); }

    bool IsItemChecked(const QTreeWidgetItem* item) const { return GetStateImage(item) == kChecked; }
    int GetStateImage(const QTreeWidgetItem* item) const;
    // Sets the state image without propagation or handler (to fill the tree).
    void SetStateImage(QTreeWidgetItem* item, int index);

    // Sets the state image (given shifted into bits 12 to 15, under mask);
    // when the new state shows a check box, sets the children (when asked)
    // and updates the ancestors; then calls the check-change handler.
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

    std::function<void()> m_onCheckChange;
    bool m_lastClickOnStateIcon = false;
};
