#include "client/treepane/CDevTreeSearch.h"

#include "client/model/CVMgrDevice.h"
#include "client/model/MainDlgRecords.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTimer>

#include <functional>
#include <utility>

namespace {

// Keeps a chosen entry's text whole in the edit: while the edit shows the
// text of the entry chosen last, choosing it and every click into it
// select all of it (after the edit has taken the text and the click has
// placed the cursor), so that typing replaces it.
class CChosenEntryText : public QObject {
public:
    explicit CChosenEntryText(QLineEdit* edit) : QObject(edit), m_edit(edit) {}
    void Chosen(const QString& text)
    {
        m_chosen = text;
        SelectAllLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_edit && event->type() == QEvent::MouseButtonRelease)
            SelectAllLater();
        return QObject::eventFilter(watched, event);
    }

private:
    void SelectAllLater()
    {
        QTimer::singleShot(0, m_edit, [this] {
            if (!m_chosen.isEmpty() && m_edit->text() == m_chosen)
                m_edit->selectAll();
        });
    }

    QLineEdit* m_edit;
    QString m_chosen;
};

} // namespace

namespace {

constexpr int kNameRole = Qt::UserRole + 1;
constexpr int kIdnoRole = Qt::UserRole + 2;

// Runs `enter` on Return or Enter, before the filters installed earlier.
class CEnterChoosesFilter : public QObject {
public:
    CEnterChoosesFilter(QObject* parent, std::function<void()> enter) : QObject(parent), m_enter(std::move(enter)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                m_enter();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_enter;
};

} // namespace

CDevTreeSearch::CDevTreeSearch(QComboBox* box, CVMgrDevice& devices, QObject* owner)
    : m_box(box), m_devices(devices), m_matches(new QStandardItemModel(owner)),
      m_completer(new QCompleter(m_matches, owner))
{
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseSensitive);
    m_completer->setMaxVisibleItems(20);
    QLineEdit* edit = m_box->lineEdit();
    edit->setCompleter(m_completer);
    // A chosen match's text ("name(id-no)") is replaced by what the
    // operator types next, never typed into (a click into its middle put
    // the next search inside it).
    auto* chosen = new CChosenEntryText(edit);
    edit->installEventFilter(chosen);
    QObject::connect(m_completer, qOverload<const QModelIndex&>(&QCompleter::activated), chosen,
                     [chosen](const QModelIndex& index) { chosen->Chosen(index.data().toString()); });
    QObject::connect(m_box, qOverload<int>(&QComboBox::activated), chosen,
                     [chosen, box = m_box](int index) { chosen->Chosen(box->itemText(index)); });
    // Enter while the list shows and no entry is chosen in it: the entry
    // the text names is chosen first, so that the list takes it (the
    // completer's own filter, installed before, runs after this one).
    QAbstractItemView* popup = m_completer->popup();
    popup->installEventFilter(new CEnterChoosesFilter(popup, [this, popup] {
        if (popup->currentIndex().isValid())
            return;
        const int row = RowOfText(m_box->lineEdit()->text());
        if (row >= 0)
            popup->setCurrentIndex(m_completer->completionModel()->index(row, 0));
    }));
}

int CDevTreeSearch::RowOfText(const QString& text) const
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return -1;
    for (int row = 0; row < m_matches->rowCount(); ++row) {
        const QStandardItem* item = m_matches->item(row);
        for (const QString& named : {item->text(), item->data(kNameRole).toString(), item->data(kIdnoRole).toString()})
            if (typed.compare(named, Qt::CaseInsensitive) == 0)
                return row;
    }
    return m_matches->rowCount() == 1 ? 0 : -1;
}

int CDevTreeSearch::DeviceOfText(const QString& text) const
{
    const int row = RowOfText(text);
    return row >= 0 ? m_matches->item(row)->data(Qt::UserRole).toInt() : 0;
}

void CDevTreeSearch::OnTextEdited(const QString& text, bool visible)
{
    const QString trimmed = text.trimmed();
    QLineEdit* edit = m_box->lineEdit();
    const int cursor = edit->cursorPosition();
    {
        // Emptying and filling the list would write an entry's text into
        // the box: the operator's text and cursor stay as they were.
        const QSignalBlocker blocker(m_box);
        m_box->clear();
        m_matches->clear();
        if (!trimmed.isEmpty()) {
            // A short text finds most of a large fleet: the list offers the
            // first matches (and a device the text names whole), so that a
            // key typed never waits for a list of every device.
            CVMgrDevice::DeviceInfoMap found;
            m_devices.SearchFirst(trimmed.toStdString(), kListedMatches, &found);
            for (const auto& [id, info] : found) {
                const std::string name = FieldText(info.name, sizeof(info.name));
                const std::string idno = FieldText(info.idNo, sizeof(info.idNo));
                const QString entry = QString::fromStdString(name + "(" + idno + ")");
                m_box->addItem(entry, id);
                auto* row = new QStandardItem(entry);
                row->setData(id, Qt::UserRole);
                row->setData(QString::fromStdString(name), kNameRole);
                row->setData(QString::fromStdString(idno), kIdnoRole);
                row->setEditable(false);
                m_matches->appendRow(row);
            }
        }
        if (edit->text() != text)
            edit->setText(text);
        edit->setCursorPosition(cursor);
    }
    if (m_matches->rowCount() == 0 || !visible) {
        m_completer->popup()->hide();
        return;
    }
    m_completer->setCompletionPrefix(text);
    m_completer->complete();
}
