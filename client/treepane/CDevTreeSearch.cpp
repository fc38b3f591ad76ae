#include "client/treepane/CDevTreeSearch.h"

#include "client/model/CVMgrDevice.h"
#include "client/model/MainDlgRecords.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStandardItemModel>

CDevTreeSearch::CDevTreeSearch(QComboBox* box, CVMgrDevice& devices, QObject* owner)
    : m_box(box), m_devices(devices), m_matches(new QStandardItemModel(owner)),
      m_completer(new QCompleter(m_matches, owner))
{
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseSensitive);
    m_completer->setMaxVisibleItems(20);
    m_box->lineEdit()->setCompleter(m_completer);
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
            CVMgrDevice::DeviceInfoMap found;
            m_devices.Search(trimmed.toStdString(), &found);
            for (const auto& [id, info] : found) {
                const std::string name = FieldText(info.name, sizeof(info.name));
                const std::string idno = FieldText(info.idNo, sizeof(info.idNo));
                const QString entry = QString::fromStdString(name + "(" + idno + ")");
                m_box->addItem(entry, id);
                auto* row = new QStandardItem(entry);
                row->setData(id, Qt::UserRole);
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
