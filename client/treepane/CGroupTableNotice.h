// What the device tree pane tells the operator of the server's group
// table (in the event log): a table refused whole (more groups or deeper
// than a tree shows: the vehicles are shown without groups), or the groups
// left out of the tree (in a loop of parents, below an unknown group, or
// with the root's id). Each table is told of once: a rebuild of the same
// table says nothing again.
// User-interface thread only.
#pragma once

#include "client/model/CDevGroupTree.h"

#include <string>

class CGroupTableNotice {
public:
    // The line for the facts of a build, in the operator's language; empty
    // when there is nothing to tell or it was told for these facts last.
    // *warning: the table was refused.
    std::string Next(const CDevGroupTree::Facts& facts, bool* warning);

private:
    CDevGroupTree::Facts m_told;
};
