// Small pieces the device command dialogs share: language texts, labelled
// read-only fields, and a message handle read from a posted reply.
// User-interface thread only.
#pragma once

#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/device/DeviceCommandBodies.h"
#include "client/device/VehicleFields.h"
#include "serverclient/include/VaderId.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <algorithm>
#include <cstring>
#include <string>

namespace devkit {

inline QString T(int id)
{
    return LangText(id);
}
inline QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}
inline QString CodeText(int code)
{
    return Q(GetErrorCodeText(code));
}

// The interface's code of an order the server refused because the device
// is offline.
constexpr int kDeviceOfflineCode = 17;

// A device row's failure in the operator's words: an offline device says
// so, any other code gives its error text.
inline QString RowFailureText(int code)
{
    return code == kDeviceOfflineCode ? T(91144) : CodeText(code);
}

// At the end of a run over several devices: the main window and the
// dialog come back from the task bar.
inline void ShowAfterRun(QWidget* dialog)
{
    QWidget* parent = dialog->parentWidget();
    if (parent && parent->window()->isMinimized())
        parent->window()->showMaximized();
    if (dialog->isMinimized())
        dialog->showNormal();
}

inline QPushButton* Button(QWidget* parent, const char* name, int text)
{
    auto* button = new QPushButton(T(text), parent);
    button->setObjectName(name);
    return button;
}

// A read-only field with its label, named by its control id.
inline QLineEdit* Field(QFormLayout* form, int label, const char* name, bool readOnly = true)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setReadOnly(readOnly);
    form->addRow(T(label), edit);
    return edit;
}

// Widens the read-only fields to the texts a reply put in them (a date and
// time, a name), at most maxPx each: a field shows its whole value.
inline void FitFieldsToTexts(QWidget* dialog, int maxPx = 420)
{
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
        if (!edit->isReadOnly() || edit->text().isEmpty())
            continue;
        // The text, the edit's frame and its inner margins.
        const int needed = edit->fontMetrics().horizontalAdvance(edit->text()) + 16;
        if (needed > edit->minimumWidth())
            edit->setMinimumWidth(std::min(needed, maxPx));
    }
}

// The id-no a single-device reply names (its first result value).
inline std::string ReplyIdno(const _IDNMngCmdMsg* message)
{
    const char* idno = message ? reinterpret_cast<const char*>(message->result[0]) : nullptr;
    return idno ? std::string(idno, strnlen(idno, 32)) : std::string();
}

// The device record's fields as the information dialogs show them:
// (control, label text, record offset); the id-no (1134) is never edited.
struct RecordField {
    int control;
    int label;
    size_t offset;
};
inline const RecordField kRecordFields[] = {
    {1149, 39784, 188}, {1134, 39783, 40},  {1136, 39785, 220}, {1138, 39786, 284},
    {1142, 39788, 316}, {1144, 39789, 380}, {1146, 39790, 412}, {1148, 39791, 444},
    {1160, 39792, 348}, {1152, 80124, 476}, {1154, 80125, 508}, {1156, 80161, 104},
};

inline void AddRecordFields(QFormLayout* form, bool editable)
{
    for (const RecordField& f : kRecordFields) {
        QLineEdit* edit = Field(form, f.label, std::to_string(f.control).c_str(), !editable || f.control == 1134);
        // An edited field takes a longer text whole (a paste is never cut
        // unseen); the dialog refuses it, naming the record's limit.
        edit->setMaxLength(editable ? 255 : 31);
    }
}

inline void FillRecordFields(QWidget* dialog, const _tagDeviceInfo& info)
{
    for (const RecordField& f : kRecordFields)
        if (auto* edit = dialog->findChild<QLineEdit*>(QString::number(f.control)))
            edit->setText(Q(VehicleFieldText(info, f.offset)));
}

} // namespace devkit
