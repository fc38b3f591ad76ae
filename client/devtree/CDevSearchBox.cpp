/*
 * Turns an editable combo box into a device search field. Typed text goes through Search, which
 * asks the model for matches and fills both the combo box and a separate popup list with them.
 * Enter, a click in the popup or a choice in the combo box ends in Pick, which remembers the
 * device and its text and reports it. Enter on that same unchanged text then confirms instead of
 * picking again. The event filter drives the keys and closes the popup when focus leaves or the
 * window moves or hides.
 */
#include "client/devtree/CDevSearchBox.h"

#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

#include <algorithm>
#include <vector>

namespace {

struct Found {
    int id;
    QString name, idNo, entry;
};

// A missing model or blank text gives no matches. The model is asked for at most kListedMatches,
// so a result is not necessarily every device that fits.
std::vector<Found> SearchModel(CVMgrDevice* model, const QString& text)
{
    std::vector<Found> out;
    const QString trimmed = text.trimmed();
    if (!model || trimmed.isEmpty())
        return out;
    CVMgrDevice::DeviceInfoMap found;
    model->SearchFirst(trimmed.toStdString(), CDevSearchBox::kListedMatches, &found);
    for (const auto& entry : found) {
        const CVDvsDevice* device = model->FindDevice(entry.first);
        if (!device)
            continue;
        const QString name = QString::fromStdString(device->GetName());
        const QString idNo = QString::fromStdString(device->GetIdno());
        out.push_back({entry.first, name, idNo, name + "(" + idNo + ")"});
    }
    return out;
}

// The popup's greatest height in rows; further matches are reached by scrolling.
constexpr int kVisibleRows = 20;

} // namespace

CDevSearchBox::CDevSearchBox(QComboBox* box, std::function<CVMgrDevice*()> model, std::function<void(int)> pick,
                             std::function<void()> confirm)
    : QObject(box), m_box(box), m_model(std::move(model)), m_pick(std::move(pick)), m_confirm(std::move(confirm)),
      m_list(new QListWidget)
{
    m_box->setEditable(true);
    // Without this, Enter would add the typed text to the box as an entry that carries no device
    // id.
    m_box->setInsertPolicy(QComboBox::NoInsert);
    // The combo box's own completer would complete into the text.
    m_box->setCompleter(nullptr);
    QLineEdit* edit = m_box->lineEdit();
    m_edit = edit;
    edit->installEventFilter(this);
    // The keys reach the box (which hands them to its edit directly).
    m_box->installEventFilter(this);
    m_boxObject = m_box;
    m_window = m_box->window();
    m_window->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) { Search(text); });
    connect(m_box, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index >= 0 && index < m_box->count())
            Pick(m_box->itemData(index).toInt(), m_box->itemText(index));
    });
    // A window of its own that is never activated and never takes focus.
    m_list->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    m_list->setAttribute(Qt::WA_ShowWithoutActivating);
    // A click on the list leaves the focus in the edit; otherwise FocusOut would hide the list
    // before itemClicked came.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setObjectName("searchList");
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { Pick(item->data(Qt::UserRole).toInt(), item->text()); });
}

CDevSearchBox::~CDevSearchBox()
{
    // The list was created without a parent, so Qt does not delete it along with the box.
    delete m_list;
}

void CDevSearchBox::Search(const QString& text)
{
    QLineEdit* edit = m_box->lineEdit();
    const int cursor = edit->cursorPosition();
    {
        // Emptying and filling the list would write an entry into the box:
        // the operator's text and cursor stay as they were.
        const QSignalBlocker blocker(m_box);
        m_box->clear();
        m_list->clear();
        for (const Found& f : SearchModel(m_model ? m_model() : nullptr, text)) {
            m_box->addItem(f.entry, f.id);
            auto* row = new QListWidgetItem(f.entry, m_list);
            row->setData(Qt::UserRole, f.id);
        }
        // Adding to an empty combo box selects its first entry and writes it into the edit.
        // Deselecting clears the edit again, so the text is put back below; setText does not emit
        // textEdited, so no second search starts.
        m_box->setCurrentIndex(-1);
        if (edit->text() != text)
            edit->setText(text);
        // Comes last, because setText moves the cursor to the end.
        edit->setCursorPosition(cursor);
    }
    // With no current row, Enter goes by the typed text until the operator moves into the list
    // with the arrow keys.
    m_list->setCurrentRow(-1);
    if (m_list->count() == 0 || !m_box->isVisible())
        HideList();
    else
        ShowList();
}

void CDevSearchBox::ShowList()
{
    const int rows = std::min(kVisibleRows, m_list->count());
    const int rowHeight = std::max(m_list->sizeHintForRow(0), m_list->fontMetrics().height());
    m_list->setGeometry(QRect(m_box->mapToGlobal(QPoint(0, m_box->height())),
                              QSize(std::max(m_box->width(), 220), rows * rowHeight + 2 * m_list->frameWidth())));
    m_list->show();
    m_list->raise();
}

void CDevSearchBox::HideList()
{
    m_list->hide();
}

// An exact match of entry, name or number wins even among several matches: "bus 1" finds that
// device although "bus 12" matches too. Otherwise a sole match is taken, and 0 stands for none or
// an ambiguous text.
int CDevSearchBox::DeviceOfText(const QString& text) const
{
    const QString typed = text.trimmed();
    const std::vector<Found> found = SearchModel(m_model ? m_model() : nullptr, typed);
    for (const Found& f : found)
        if (typed.compare(f.entry, Qt::CaseInsensitive) == 0 || typed.compare(f.name, Qt::CaseInsensitive) == 0 ||
            typed.compare(f.idNo, Qt::CaseInsensitive) == 0)
            return f.id;
    return found.size() == 1 ? found[0].id : 0;
}

// Returns false only for blank text with no row chosen, which lets the key go on to its usual
// handling.
bool CDevSearchBox::OnEnter()
{
    if (m_list->isVisible() && m_list->currentItem()) {
        QListWidgetItem* chosen = m_list->currentItem();
        // The edit gets the same text that Pick remembers, so the next Enter finds both unchanged
        // and confirms.
        m_box->lineEdit()->setText(chosen->text());
        Pick(chosen->data(Qt::UserRole).toInt(), chosen->text());
        return true;
    }
    const QString text = m_box->lineEdit()->text();
    if (text.trimmed().isEmpty())
        return false;
    const int id = DeviceOfText(text);
    if (!id) {
        // Nothing or several devices fit: the candidates are listed instead of guessing one.
        Search(text);
        return true;
    }
    if (id == m_picked && text == m_pickedText) {
        HideList();
        if (m_confirm)
            m_confirm();
        return true;
    }
    Pick(id, text);
    return true;
}

void CDevSearchBox::Pick(int deviceId, const QString& text)
{
    m_picked = deviceId;
    m_pickedText = text;
    HideList();
    if (m_pick)
        m_pick(deviceId);
}

bool CDevSearchBox::eventFilter(QObject* watched, QEvent* event)
{
    // Only the box's edit and window; nothing of the box is asked while it
    // may be going away.
    if (watched == m_edit || watched == m_boxObject) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return OnEnter() || QObject::eventFilter(watched, event);
            if ((key == Qt::Key_Down || key == Qt::Key_Up) && m_list->isVisible()) {
                const int row = m_list->currentRow() + (key == Qt::Key_Down ? 1 : -1);
                // Row -1 means no choice: Up from the first row returns to the typed text, and
                // Down on the last row stays there.
                m_list->setCurrentRow(std::clamp(row, -1, m_list->count() - 1));
                return true;
            }
            // Escape is consumed only while the list is open; otherwise it passes on, for instance
            // to close a dialog.
            if (key == Qt::Key_Escape && m_list->isVisible()) {
                HideList();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            HideList();
        }
    } else if (watched == m_window && (event->type() == QEvent::Hide || event->type() == QEvent::Move)) {
        // The list is placed in screen coordinates when shown, so it would stay behind when the
        // window moves.
        HideList();
    }
    return QObject::eventFilter(watched, event);
}
