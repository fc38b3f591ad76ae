/*
 * Checks what the user typed into a field, and closes or raises windows. The overloads taking a
 * name look the widget up and pass it on, even when it is null. EditOf then finds the line edit
 * behind the widget, and a check without one fails. The tests of the text itself come from
 * ClientHelpers; a refused text goes through Fail, while a passed check leaves focus and selection
 * alone.
 */
#include "client/core/DialogHelpers.h"

#include "client/core/ClientHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>

#include <vector>

namespace {

// Null for a null item, another kind of widget, or a combo box that is not editable, since that
// has no line edit.
QLineEdit* EditOf(QWidget* item)
{
    if (auto* edit = qobject_cast<QLineEdit*>(item))
        return edit;
    if (auto* combo = qobject_cast<QComboBox*>(item))
        return combo->lineEdit();
    return nullptr;
}

QWidget* FindItem(QWidget* dialog, const QString& itemName)
{
    return dialog ? dialog->findChild<QWidget*>(itemName) : nullptr;
}

int Fail(QWidget* item)
{
    FocusItemText(item);
    return 0;
}

// Checks the item's digits against [min, max]; the parse never overflows.
int CheckNumber(QWidget* item, unsigned min, unsigned max)
{
    QString text = GetItemTextTrimmed(item);
    unsigned value = 0;
    // ParseDigits refuses empty text and values above max, so only min is left to compare. For a
    // port, "70000" fails in the parse and "0" fails against min 1.
    if (!EditOf(item) || !ParseDigits(text.toStdString(), max, &value) || value < min)
        return Fail(item);
    return 1;
}

} // namespace

QString GetItemTextTrimmed(QWidget* item)
{
    QLineEdit* edit = EditOf(item);
    return edit ? edit->text().trimmed() : QString();
}

void FocusItemText(QWidget* item)
{
    QLineEdit* edit = EditOf(item);
    if (!edit)
        return;
    edit->selectAll();
    edit->setFocus(Qt::OtherFocusReason);
}

int CheckRangeItem(QWidget* item, unsigned min, unsigned max)
{
    return CheckNumber(item, min, max);
}

int CheckPortItem(QWidget* item)
{
    return CheckNumber(item, 1, 65535);
}

int CheckAddressItem(QWidget* item)
{
    QString text = GetItemTextTrimmed(item);
    // The lookup of a host name can wait on the network, so it comes after the tests that need
    // none.
    if (!EditOf(item) || text.isEmpty() || !IsResolvableAddress(text.toStdString()))
        return Fail(item);
    return 1;
}

int CheckDigitsItem(QWidget* item)
{
    QString text = GetItemTextTrimmed(item);
    // IsDigitsText passes an empty text, so emptiness has to be tested here.
    if (!EditOf(item) || text.isEmpty() || !IsDigitsText(text.toStdString()))
        return Fail(item);
    return 1;
}

int CheckRangeItem(QWidget* dialog, const QString& itemName, unsigned min, unsigned max)
{
    return CheckRangeItem(FindItem(dialog, itemName), min, max);
}

int CheckPortItem(QWidget* dialog, const QString& itemName)
{
    return CheckPortItem(FindItem(dialog, itemName));
}

int CheckAddressItem(QWidget* dialog, const QString& itemName)
{
    return CheckAddressItem(FindItem(dialog, itemName));
}

int CheckDigitsItem(QWidget* dialog, const QString& itemName)
{
    return CheckDigitsItem(FindItem(dialog, itemName));
}

void CloseProcessDialogs(QWidget* owner)
{
    // Collected first and closed afterwards, because closing one dialog can delete others; a
    // QPointer turns null when its dialog is gone.
    std::vector<QPointer<QDialog>> closing;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(top);
        if (!dialog)
            continue;
        // Walk up through parent dialogs until the owner is reached.
        QWidget* walk = dialog;
        while (walk && walk != owner) {
            QWidget* parent = walk->parentWidget();
            // A dialog's parent may be a panel inside another window, so window() steps to the
            // top-level window around it. The walk ends in null at a dialog without a parent or at
            // a window that is neither a dialog nor the owner; a null owner therefore closes
            // nothing.
            walk = (qobject_cast<QDialog*>(walk) && parent) ? parent->window() : nullptr;
        }
        if (walk)
            closing.push_back(dialog);
    }
    for (const QPointer<QDialog>& dialog : closing) {
        if (dialog)
            dialog->close();
    }
}

void BringWindowToFront(QWidget* window)
{
    if (!window)
        return;
    window->raise();
    window->activateWindow();
}
