// The device tree pane's search: the devices whose name or id-no contains
// the operator's text, as "name(id-no)" entries of the search box and of
// the completion list that drops down under it (typing goes on in the box
// while the list shows). A chosen entry's text in the box is selected when
// it is chosen and at every click into it while it stays, so the next
// typing replaces it. Enter takes the entry chosen in the list, else the
// device the text names (the only match offered, or the one whose name or
// id-no it is). The pane connects the box and the list to the tree.
//
// User-interface thread only.
#pragma once

#include <cstddef>

class CVMgrDevice;
class QComboBox;
class QCompleter;
class QObject;
class QStandardItemModel;
class QString;

class CDevTreeSearch {
public:
    // The most matches the box and the list offer: the first in id order,
    // and besides them a device whose name or id-no is the text typed.
    static constexpr size_t kListedMatches = 200;

    // box, devices: kept, not owned; they outlive the search. The matches
    // and the completer are children of owner.
    CDevTreeSearch(QComboBox* box, CVMgrDevice& devices, QObject* owner);

    // Fills the box and the list for the operator's edit, keeping the text
    // and the cursor as typed; the list drops down when the box is
    // visible and something was found.
    void OnTextEdited(const QString& text, bool visible);
    QCompleter* Completer() const { return m_completer; }
    // The device the text names among the matches: an entry, a name or an
    // id-no (case-insensitive), or the only match; 0 when none.
    int DeviceOfText(const QString& text) const;

private:
    // The row of that device in the matches, -1 when none.
    int RowOfText(const QString& text) const;

    QComboBox* m_box;
    CVMgrDevice& m_devices;
    QStandardItemModel* m_matches; // the matches the completer drops down
    QCompleter* m_completer;
};
