// The device tree pane's search: the devices whose name or id-no contains
// the operator's text, as "name(id-no)" entries of the search box and of
// the completion list that drops down under it (typing goes on in the box
// while the list shows). A chosen entry's text in the box is selected when
// it is chosen and at every click into it while it stays, so the next
// typing replaces it. The pane connects the box and the list to the tree.
//
// User-interface thread only.
#pragma once

class CVMgrDevice;
class QComboBox;
class QCompleter;
class QObject;
class QStandardItemModel;
class QString;

class CDevTreeSearch {
public:
    // box, devices: kept, not owned; they outlive the search. The matches
    // and the completer are children of owner.
    CDevTreeSearch(QComboBox* box, CVMgrDevice& devices, QObject* owner);

    // Fills the box and the list for the operator's edit, keeping the text
    // and the cursor as typed; the list drops down when the box is
    // visible and something was found.
    void OnTextEdited(const QString& text, bool visible);
    QCompleter* Completer() const { return m_completer; }

private:
    QComboBox* m_box;
    CVMgrDevice& m_devices;
    QStandardItemModel* m_matches; // the matches the completer drops down
    QCompleter* m_completer;
};
