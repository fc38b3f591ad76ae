#include "client/recsearch/RecSearchRows.h"

#include "client/core/format/TextFormat.h"
#include "client/model/CModelFormatLookup.h"

std::vector<int> RecSelectedRows(const QTreeWidget* list)
{
    std::vector<int> rows;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        if (list->topLevelItem(row)->isSelected())
            rows.push_back(row);
    return rows;
}

std::string RecChannelName(const std::string& idNo, int index)
{
    CModelFormatLookup lookup;
    std::string outIdNo, deviceName, channelName;
    GetDevChannelNames(lookup, idNo, index, &outIdNo, &deviceName, &channelName);
    return channelName;
}
