/*
 * Keeps map marks under the name read from each record, and finds them again by the id inside the
 * record to give a label for display.
 */
#include "CVMgrMyMapInfomation.h"

#include <cstdio>
#include <new>

namespace {
CVMgrMyMapInfomation* g_instance = nullptr;
} // namespace

CVMgrMyMapInfomation* CVMgrMyMapInfomation::GetInstance()
{
    if (!g_instance)
        g_instance = new (std::nothrow) CVMgrMyMapInfomation();
    return g_instance;
}

void CVMgrMyMapInfomation::ReleaseInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

void CVMgrMyMapInfomation::AddMark(const _tagMyMapInfo& mark)
{
    // The name is the key: a second mark with the same name replaces the first, even when its id
    // differs.
    m_marks[rec::Text(&mark, kNameOffset, kNameBytes)] = mark;
}

const _tagMyMapInfo* CVMgrMyMapInfomation::FindMark(int markId) const
{
    for (auto& [name, mark] : m_marks) {
        // The returned pointer refers into m_marks and lasts only as long as that entry.
        if (rec::Get<int32_t>(&mark, kIdOffset) == markId)
            return &mark;
    }
    return nullptr;
}

std::string CVMgrMyMapInfomation::GetMarkText(int markId) const
{
    if (const _tagMyMapInfo* mark = FindMark(markId)) {
        std::string name = rec::Text(mark, kNameOffset, kNameBytes);
        if (!name.empty())
            return name;
    }
    char text[32];
    snprintf(text, sizeof text, "(ID:%d)", markId);
    return text;
}
