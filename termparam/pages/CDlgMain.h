// The page container: a tree of eleven check-box items on the left (one per
// page), the page area on the right and the parameter store the pages edit.
// A checked item's page writes its group into the store; an unchecked
// item's group is removed; groups without a page ("CANBus") pass through.
// User-interface thread only.
#pragma once

#include "termparam/core/ParamBlock.h"

#include <QWidget>

#include <map>
#include <memory>

class CDialogBase;
class QFrame;
class QTreeWidget;
class QTreeWidgetItem;

class CDlgMain : public QWidget {
public:
    // The pages in tree order: text id of the tree item and group.
    struct PageEntry {
        int textId;
        const char* group;
    };
    static const PageEntry kPages[11];

    // Creates the container over an already decoded store (which it takes).
    CDlgMain(std::unique_ptr<ParamStore> store, QWidget* parent);
    ~CDlgMain() override;

    // Replaces the store with a freshly decoded one and refreshes every page
    // (clear, load, check its item when its group is present).
    void ShowStore(std::unique_ptr<ParamStore> store);
    // Checked pages validate, then apply; unchecked pages remove their
    // group. 0 (the store unchanged) when a page refuses a value: that page
    // is shown with the refused control focused.
    int ActivePage();
    // Encodes the store; 1 on success.
    int SaveConfig(uint8_t* buffer, int size, int* written) const;

    const ParamStore& Store() const { return *m_store; }
    QTreeWidget* Tree() const { return m_tree; }
    // The page of a tree item's text id (10011-10021), or null.
    CDialogBase* Page(int textId) const;
    // Shows the page of textId as the tree's selection would.
    void SelectPage(int textId);

    // Room for the widest page and the tree's longest name: the host's
    // layout never squeezes a page under it (a squeezed page is cut).
    QSize minimumSizeHint() const override;

private:
    void OnSelectionChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    CDialogBase* MakePage(int index);
    CDialogBase* PageOf(QTreeWidgetItem* item) const;
    void SetChecked(QTreeWidgetItem* item, bool checked);

    QTreeWidget* m_tree = nullptr;
    QFrame* m_pageArea = nullptr;
    std::map<int, CDialogBase*> m_pages; // children of the page area
    std::unique_ptr<ParamStore> m_store;
};
