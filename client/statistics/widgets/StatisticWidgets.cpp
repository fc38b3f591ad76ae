/*
 * Lays out, labels and fills the controls the statistics pages have in common: the paging buttons,
 * the vehicle box and the result list. For a list, InitStatColumns sets up the columns, and
 * AddStatRow or InsertStatRow then converts the texts, inserts the row and widens columns that are
 * too narrow for it. The free functions work on the widgets they are given; the text measurer
 * behind the widening is the one object they share between lists.
 */
#include "client/statistics/widgets/StatisticWidgets.h"

#include "client/controls/CTextFit.h"
#include "client/controls/CXListCtrl.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"
#include "client/statistics/core/StatisticTree.h"

#include <QApplication>
#include <QDate>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTime>

#include <algorithm>

QString LangQ(int id)
{
    return LangText(id);
}

SYSTEMTIME MakeStatTime(const QDate& date, const QTime& time)
{
    // The braces zero the whole structure, so wDayOfWeek and wMilliseconds stay 0 and the weekday
    // must not be read from it. The time has to be valid: QTime answers -1 for the parts of an
    // invalid one, which becomes 65535 as a WORD.
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(date.year());
    t.wMonth = static_cast<WORD>(date.month());
    t.wDay = static_cast<WORD>(date.day());
    t.wHour = static_cast<WORD>(time.hour());
    t.wMinute = static_cast<WORD>(time.minute());
    t.wSecond = static_cast<WORD>(time.second());
    return t;
}

bool IsStatSwallowedKey(const QKeyEvent* event)
{
    // Qt reports the main Enter key and the one on the keypad as different keys, so both are
    // tested. The function only answers; the caller has to drop the event.
    return event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

void ShowQueryFailure(QWidget* parent, int code)
{
    ShowMessage(LangQ(35011) + Q(GetErrorCodeText(code)), parent);
}

void EnablePageButtons(const StatPageButtons& buttons, bool enable)
{
    buttons.previous->setEnabled(enable);
    buttons.next->setEnabled(enable);
}

QSize StatButtonSize(QPushButton* button)
{
    // A longer text in another language makes the button grow, but it does not get smaller than 90
    // by 26.
    return button->sizeHint().expandedTo(QSize(90, 26));
}

// Puts the buttons along the bottom and gives the list the space above. On a page 800 by 400 with
// buttons of 90 by 26, y is 369, the buttons start at 0, 95 and 190, and the page text takes 510
// pixels from 285. With listTop 30 the list is 334 high. The limits at 0 keep a very small page
// from giving negative sizes.
void LayoutPagedList(QWidget* page, const StatPageButtons& buttons, QWidget* list, int listTop)
{
    // The size of the next button is used for all three, which keeps them equal.
    const QSize button = StatButtonSize(buttons.next);
    const int y = page->height() - 5 - button.height();
    int x = 0;
    for (QPushButton* b : {buttons.next, buttons.previous, buttons.exportList}) {
        b->setGeometry(x, y, button.width(), button.height());
        x += button.width() + 5;
    }
    buttons.pageText->setGeometry(x, y, std::max(0, page->width() - x - 5), button.height());
    list->setGeometry(0, listTop, page->width(), std::max(0, y - 5 - listTop));
}

void SetPageButtonsAfterStop(const StatPageButtons& buttons, bool failed, bool paging, bool lastMoveNext, int page,
                             int rows, int pageSize)
{
    const PageButtonState state = PageButtonsAfterStop(failed, paging, lastMoveNext, page, rows, pageSize);
    buttons.previous->setEnabled(state.previous);
    buttons.next->setEnabled(state.next);
}

// The page text is not touched and keeps its own visibility.
void ShowPageButtons(const StatPageButtons& buttons, bool show)
{
    buttons.previous->setVisible(show);
    buttons.next->setVisible(show);
    buttons.exportList->setVisible(show);
}

void MakeVehicleBox(QLineEdit* box)
{
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    // Starting from the box's own palette changes the base colour alone, so the read-only box
    // blends into the window and keeps its other colours.
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Window));
    box->setPalette(palette);
}

// Shows the choice and returns the id that goes with it. Kinds 0 and 1 return the id unchanged,
// even when the group is not found and the box stays empty. For any other kind a vehicle missing
// from the model, or a null model, gives 0 and shows the first of idnos if there is one.
int ShowVehicleSelection(CVMgrDevice* model, QLabel* label, QLineEdit* box, int kind, int id,
                         const std::vector<std::string>& idnos)
{
    if (kind == 0) {
        label->setText(LangQ(62000));
        box->setText(LangQ(11003));
        return id;
    }
    if (kind == 1) {
        label->setText(LangQ(62000));
        CVDevGroup* group = model ? model->FindGroup(id) : nullptr;
        box->setText(group ? Q(group->GetName()) : QString());
        return id;
    }
    label->setText(LangQ(kStatTextVehicle));
    if (CVDvsDevice* device = model ? model->FindDevice(id) : nullptr) {
        box->setText(Q(device->GetName()));
        return device->GetId();
    }
    box->setText(idnos.empty() ? QString() : Q(idnos.front()));
    return 0;
}

void InitStatColumns(CXListCtrl* list, const std::vector<StatColumn>& columns)
{
    int index = 0;
    for (const StatColumn& column : columns)
        list->InsertColumn(index++, column.textId ? LangQ(column.textId) : QString(), CXListCtrl::LVCFMT_LEFT,
                           column.width);
    // Two extra columns without width follow the given ones: with five columns they are 5 and 6.
    // They are hidden, so pages that count visible columns must leave them out.
    list->InsertColumn(index, QString(), CXListCtrl::LVCFMT_LEFT, 0);
    list->InsertColumn(index + 1, QString(), CXListCtrl::LVCFMT_LEFT, 0);
    list->SetHiddenColumns(index, index + 1);
    // A given width of 0 also hides a column, which keeps its index so that the texts of a row
    // still line up.
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        list->setColumnHidden(i, columns[static_cast<size_t>(i)].width == 0);
}

namespace {

QStringList StatTexts(const std::vector<std::string>& texts)
{
    QStringList shown;
    shown.reserve(static_cast<qsizetype>(texts.size()));
    for (const std::string& text : texts)
        shown.push_back(Q(text));
    return shown;
}

void WidenStatColumnsTo(CXListCtrl* list, const QStringList& texts)
{
    // A column narrower than a row's text (a time with its seconds, an
    // alarm's name in a wider font than the columns were measured in)
    // grows to show it, up to a limit; columns never shrink, hidden ones
    // stay hidden.
    // Rows come by the thousand: a text is laid out only when it may not
    // fit its column.
    constexpr int kWidestColumnPx = 400;
    constexpr int kCellMarginPx = 12;
    // Shared by all lists, so the font has to be set again on each call before anything is
    // measured.
    static CTextFit fit;
    fit.SetFont(list->font());
    // A row may bring more or fewer texts than there are columns; only the pairs that exist are
    // looked at.
    const int columns = std::min(static_cast<int>(texts.size()), list->columnCount());
    for (int c = 0; c < columns; ++c) {
        const QString& text = texts[c];
        if (text.isEmpty())
            continue;
        const int width = list->columnWidth(c);
        if (list->isColumnHidden(c) || width <= 0 || width >= kWidestColumnPx)
            continue;
        if (fit.SurelyWithin(text, width - kCellMarginPx))
            continue;
        // In a column 100 wide, a text of 120 needs 132 and the column grows to that. A text of
        // 395 would need 407 and is held at 400.
        const int needed = fit.Width(text) + kCellMarginPx;
        if (needed > width)
            list->setColumnWidth(c, std::min(needed, kWidestColumnPx));
    }
}

} // namespace

int AddStatRow(CXListCtrl* list, const std::vector<std::string>& texts)
{
    return InsertStatRow(list, list->GetItemCount(), texts);
}

int InsertStatRow(CXListCtrl* list, int row, const std::vector<std::string>& texts)
{
    const QStringList shown = StatTexts(texts);
    // The index that InsertRow reports is returned, not the one asked for.
    const int at = list->InsertRow(row, shown);
    WidenStatColumnsTo(list, shown);
    return at;
}

int AddStatRow(CXListCtrl* list, const std::vector<std::string>& texts, int rowData)
{
    const QStringList shown = StatTexts(texts);
    const int row = list->InsertRow(list->GetItemCount(), shown, rowData);
    WidenStatColumnsTo(list, shown);
    return row;
}

// Gives the last visible column what the others leave. With a viewport of 800 and 600 taken it
// gets 200; with 750 taken it still gets 100, and the columns together are then wider than the
// view. A count below 1 has no last column and is ignored.
void FillLastColumn(CXListCtrl* list, int visibleColumns)
{
    if (visibleColumns < 1)
        return;
    int others = 0;
    for (int c = 0; c < visibleColumns - 1; ++c)
        others += list->columnWidth(c);
    list->setColumnWidth(visibleColumns - 1, std::max(100, list->viewport()->width() - others));
}

// The copy is made on the first call, so a page that never asks for it does not pay for it. While
// m_copy is set, later calls return the same object and do not bring in changes made to m_live
// since. The reference belongs to this object and must not outlive it.
CVMgrDevice& StatDeviceCopy::Get()
{
    if (!m_copy) {
        m_copy = std::make_unique<CVMgrDevice>();
        m_live.CopyTo(m_copy.get());
    }
    return *m_copy;
}
