/*
 * Empties and refills the plan's text store, to which rows refer by offset and size.
 */
#include "client/model/CDevTreePlan.h"

void CDevTreePlan::Clear(bool expand)
{
    m_rows.clear();
    m_texts.clear();
    m_expand = expand;
}

uint32_t CDevTreePlan::AddText(std::string_view text)
{
    const auto at = static_cast<uint32_t>(m_texts.size());
    m_texts.append(text);
    return at;
}
