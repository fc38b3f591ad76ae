/*
 * Walks a list's top-level rows to collect the selected indexes in ascending order, and takes a
 * channel's name from the lookup shared with other texts.
 */
#include "client/recsearch/RecSearchRows.h"

#include "client/core/format/FormatLookup.h"
#include "client/core/format/TextFormat.h"

std::vector<int> RecSelectedRows(const QTreeWidget* list)
{
    std::vector<int> rows;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        if (list->topLevelItem(row)->isSelected())
            rows.push_back(row);
    return rows;
}

std::string RecChannelName(const IFormatLookup& lookup, const std::string& idNo, int index)
{
    std::string outIdNo, deviceName, channelName;
    // The call fills three names together; the first two are dropped here.
    GetDevChannelNames(lookup, idNo, index, &outIdNo, &deviceName, &channelName);
    return channelName;
}
