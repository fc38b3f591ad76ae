/*
 * Looks up a row's text colour from its list when asked and keeps a plain copy of the cell texts
 * in step with the cells. Edits reach the copy through setData and stream reads through ReadTexts;
 * both end in KeepText, which also notes whether the values were all texts.
 */
#include "client/controls/CXListItem.h"

#include "client/controls/ColorRef.h"

#include <QBrush>

#include <algorithm>

quint64 CXListItem::s_placing = 1;

QVariant CXListItem::data(int column, int role) const
{
    if (role == Qt::ForegroundRole) {
        if (COLORREF color = 0; XListRowTextColor(this, &color))
            return QBrush(ColorFromRef(color));
    }
    return QTreeWidgetItem::data(column, role);
}

void CXListItem::setData(int column, int role, const QVariant& value)
{
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && column >= 0)
        KeepText(column, value);
    QTreeWidgetItem::setData(column, role, value);
}

void CXListItem::read(QDataStream& in)
{
    QTreeWidgetItem::read(in);
    m_texts.clear();
    m_plain = true;
    ReadTexts(0, columnCount() - 1);
    // The model is not told of a row read: the view shows the new
    // texts and the list reads the row's sort key again.
    emitDataChanged();
}

QTreeWidgetItem* CXListItem::clone() const
{
    return new CXListItem(*this);
}

void CXListItem::ReadTexts(int from, int to)
{
    for (int c = std::max(from, 0); c <= to && c < columnCount(); ++c)
        KeepText(c, QTreeWidgetItem::data(c, Qt::DisplayRole));
}

void CXListItem::KeepText(int column, const QVariant& value)
{
    if (m_texts.size() <= column)
        m_texts.resize(column + 1);
    m_texts[column] = value.toString();
    // Once a value of another type is kept this stays false, even after a text replaces it, until
    // read() starts afresh; an invalid value counts as text.
    m_plain = m_plain && (!value.isValid() || value.metaType() == QMetaType::fromType<QString>());
}
