// The program's own pictures for the command bars and the navigation tabs:
// small drawn pictograms, one per command id (16 x 15 px, or 16 x 16 for
// the full-screen bar). An id without a pictogram gets no icon.
#pragma once

#include <QIcon>

QIcon MakeCommandIcon(int command);
