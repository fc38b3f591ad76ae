// The search box of the device pickers: an editable combo box with a list
// under it of the devices whose name or id-no contains the typed text, as
// "name(id-no)". The list never takes the keys (it is no pop-up that grabs
// the keyboard, and the box has no completer of its own): the operator's
// text stays as typed while the list follows it. Up and Down move through
// the list; Enter on a chosen entry, or a click on it, picks its device;
// Enter without a chosen entry picks the device the text names (its name,
// id-no or list entry, or the one device found); Enter again, with that
// device picked and the text unchanged, confirms the picker. Enter for a
// text that names no single device only shows the list; Escape hides it.
//
// The owner deletes it before its own members go (it calls back into
// them). User-interface thread only.
#pragma once

#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>

class CVMgrDevice;
class QComboBox;
class QListWidget;

class CDevSearchBox : public QObject {
public:
    // The most devices the list offers: the first found in id order, and
    // besides them a device whose name or id-no is the text typed (a short
    // text finds most of a large fleet; a key never waits for all of it).
    static constexpr size_t kListedMatches = 200;

    // The box is made editable; `model` gives the device model searched
    // (null: nothing found); `pick` receives the picked device id;
    // `confirm` is the picker's OK.
    CDevSearchBox(QComboBox* box, std::function<CVMgrDevice*()> model, std::function<void(int deviceId)> pick,
                  std::function<void()> confirm);
    ~CDevSearchBox() override;

    // Fills the list for the operator's text and shows it (when the box is
    // visible and something was found); no entry is chosen.
    void Search(const QString& text);
    // The device the text names: an entry's text, a device name or id-no
    // (case-insensitive), or the only device found; 0 when none.
    int DeviceOfText(const QString& text) const;
    // Enter in the box (see above); true when it was used.
    bool OnEnter();
    // The list under the box.
    QListWidget* List() const { return m_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Pick(int deviceId, const QString& text);
    void ShowList();
    void HideList();

    QComboBox* m_box;
    QObject* m_edit = nullptr;      // the box's edit, compared only
    QObject* m_boxObject = nullptr; // the box, compared only
    QObject* m_window = nullptr;    // the box's window, compared only
    std::function<CVMgrDevice*()> m_model;
    std::function<void(int)> m_pick;
    std::function<void()> m_confirm;
    QListWidget* m_list;
    int m_picked = 0;     // the device Enter or the list picked last
    QString m_pickedText; // the text it was picked for
};
