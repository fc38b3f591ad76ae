// The event pane's system events (page 2): the client's own event lines
// (time and text, a warning's row in the warning colour), the newest on
// top; it keeps that order and offers no sort. Full at kMaxLines: the next
// line clears the list first.
//
// Ownership: a line handed to Add is the list's until it gives it back to
// the event-line pool (Clear, and the list's end). User-interface thread
// only.
#pragma once

#include "client/controls/CXListCtrl.h"

struct _tagEventInfo;

class CSystemEventList : public CXListCtrl {
public:
    static constexpr int kMaxLines = 120;

    explicit CSystemEventList(QWidget* parent);
    ~CSystemEventList() override;

    // Takes the line (null: nothing).
    void Add(_tagEventInfo* line);
    // Every line back to its pool.
    void Clear();
    // Widens the time column to a date-time in the list's font.
    void FitColumns();
};
