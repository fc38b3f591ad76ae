// An in-memory tree view for testing the model's tree building and
// updates without widgets.
#pragma once

#include "client/model/CDevCtrl.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Keeps a device tree as plain nodes in memory, so that tests can run tree code through
// IDevTreeView and then look at the outcome. One flat list owns the nodes, while the top-level
// list and the nodes' child lists hold bare pointers that give the order. An item handle is the
// node's own address and stays valid until DeleteAllItems. Expansion, selection and reordering are
// recorded for a test to check.
class CMemTreeView : public IDevTreeView {
public:
    struct Node {
        Node* parent = nullptr;
        std::string text;
        int image = 0;
        int selectedImage = 0;
        intptr_t data = 0;
        bool expanded = false;
        std::vector<Node*> children;
    };

    void DeleteAllItems() override
    {
        // This frees the nodes, so the top list and the selection, which point into them, have to
        // be cleared in the same call.
        m_nodes.clear();
        m_top.clear();
        m_selected = nullptr;
    }
    DevTreeItem InsertItem(DevTreeItem parent, const std::string& text, int image, intptr_t data) override
    {
        // Nodes are allocated singly because growing m_nodes then moves the pointers and not the
        // nodes, which keeps earlier handles valid.
        m_nodes.push_back(std::make_unique<Node>());
        Node* n = m_nodes.back().get();
        n->parent = static_cast<Node*>(parent);
        n->text = text;
        n->image = n->selectedImage = image;
        n->data = data;
        (n->parent ? n->parent->children : m_top).push_back(n);
        return n;
    }
    DevTreeItem GetRootItem() const override { return m_top.empty() ? nullptr : m_top[0]; }
    DevTreeItem GetChildItem(DevTreeItem item) const override
    {
        Node* n = N(item);
        return n && !n->children.empty() ? n->children[0] : nullptr;
    }
    DevTreeItem GetNextSiblingItem(DevTreeItem item) const override
    {
        Node* n = N(item);
        // A top-level item has no parent, so its siblings are found in m_top.
        const std::vector<Node*>& list = n->parent ? n->parent->children : m_top;
        auto it = std::find(list.begin(), list.end(), n);
        return it + 1 < list.end() ? *(it + 1) : nullptr;
    }
    DevTreeItem GetParentItem(DevTreeItem item) const override { return N(item)->parent; }
    int GetItemImage(DevTreeItem item) const override { return N(item)->image; }
    int GetItemSelectedImage(DevTreeItem item) const override { return N(item)->selectedImage; }
    void SetItemImage(DevTreeItem item, int image, int selectedImage) override
    {
        N(item)->image = image;
        N(item)->selectedImage = selectedImage;
    }
    intptr_t GetItemData(DevTreeItem item) const override { return N(item)->data; }
    std::string GetItemText(DevTreeItem item) const override { return N(item)->text; }
    void SetItemText(DevTreeItem item, const std::string& text) override { N(item)->text = text; }
    void ReorderChildren(DevTreeItem parent, const std::vector<DevTreeItem>& order) override
    {
        ++reorders;
        std::vector<Node*>& list = parent ? N(parent)->children : m_top;
        // The given order becomes the whole list. A child left out of it is no longer reachable
        // from its parent, though its node lives on in m_nodes.
        list.clear();
        for (DevTreeItem i : order)
            list.push_back(N(i));
    }
    void Expand(DevTreeItem item) override { N(item)->expanded = true; }
    void SelectItem(DevTreeItem item) override { m_selected = N(item); }

    Node* Selected() const { return m_selected; }
    // The texts of an item's children, in order.
    std::vector<std::string> ChildTexts(DevTreeItem item) const
    {
        std::vector<std::string> out;
        for (Node* c : N(item)->children)
            out.push_back(c->text);
        return out;
    }
    // Counts the calls of ReorderChildren, so a test can tell whether an update sorted the tree
    // again or left it alone.
    int reorders = 0;

private:
    static Node* N(DevTreeItem item) { return static_cast<Node*>(item); }
    std::vector<std::unique_ptr<Node>> m_nodes;
    std::vector<Node*> m_top;
    Node* m_selected = nullptr;
};
