/*
 * Turns the facts about the last group table into one line for the event log, and stays silent
 * while they are unchanged. A refused table gives a warning; groups merely left out give a plain
 * line.
 */
#include "client/treepane/CGroupTableNotice.h"

#include "client/core/LangTexts.h"

std::string CGroupTableNotice::Next(const CDevGroupTree::Facts& facts, bool* warning)
{
    *warning = false;
    if (facts == m_told)
        return {};
    // Stored even when no text follows: after 3 groups left out, then 0, another 3 is told again.
    m_told = facts;
    // A refusal is told first, and the count of groups left out is then not mentioned.
    switch (facts.refusal) {
    case CDevGroupTree::kTooManyGroups:
        *warning = true;
        return FormatLangText(66030,
                              "The server's group table has more than the %d groups a tree shows: the vehicles are "
                              "shown without groups.",
                              static_cast<int>(CDevGroupTree::kMaxGroups));
    case CDevGroupTree::kTooDeep:
        *warning = true;
        return FormatLangText(66031,
                              "The server's group table nests deeper than the %d levels a tree shows: the vehicles "
                              "are shown without groups.",
                              CDevGroupTree::kMaxDepth);
    case CDevGroupTree::kNotRefused:
        break;
    }
    if (facts.leftOut == 0)
        return {};
    return FormatLangText(66032,
                          "%d groups of the server's group table are left out of the tree (a loop of parents, an "
                          "unknown parent or the root's id -1); their vehicles are shown below the root.",
                          static_cast<int>(facts.leftOut));
}
