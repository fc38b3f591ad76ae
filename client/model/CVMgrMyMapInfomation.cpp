/*
 * Holds map-mark records in a map keyed by the name read out of each record, so adding goes by
 * name while a lookup by id has to walk the map. The text lookup builds on the id lookup.
 */
#include "client/model/CVMgrMyMapInfomation.h"

#include "common/CSingletonSlot.h"

#include <cstdio>
#include <new>

namespace {
CSingletonSlot<CVMgrMyMapInfomation> g_instance;
} // namespace

CVMgrMyMapInfomation* CVMgrMyMapInfomation::GetInstance()
{
    return g_instance.Get([] { return new (std::nothrow) CVMgrMyMapInfomation(); });
}

void CVMgrMyMapInfomation::ReleaseInstance()
{
    g_instance.Release();
}

void CVMgrMyMapInfomation::AddMark(const _tagMyMapInfo& mark)
{
    m_marks[mapmark::GetName(mark)] = mark;
}

const _tagMyMapInfo* CVMgrMyMapInfomation::FindMark(int markId) const
{
    // The result points into the map, so it must not be kept across SetMapTabList.
    for (auto& [name, mark] : m_marks) {
        if (rec::Get<int32_t>(&mark, kIdOffset) == markId)
            return &mark;
    }
    return nullptr;
}

std::string CVMgrMyMapInfomation::GetMarkText(int markId) const
{
    if (const _tagMyMapInfo* mark = FindMark(markId)) {
        std::string name = mapmark::GetName(*mark);
        if (!name.empty())
            return name;
    }
    // The longest text, "(ID:-2147483648)", takes 16 characters and the terminator, so it fits.
    char text[32];
    snprintf(text, sizeof text, "(ID:%d)", markId);
    return text;
}
