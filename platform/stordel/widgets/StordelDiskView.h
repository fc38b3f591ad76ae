// The disk management view of the disk manager: the recording roots with
// their free space, and the reserve, edited inside a host's frame.
//
// Threads: user-interface thread only.
#pragma once

class QWidget;

// Creates the view inside parent (a QWidget*, laid out to fill it). 0 with
// *view set to a number above 0; 1 for a null parent or out.
int STO_CreateDiskView(void* parent, int* view);
// Stores what the view shows (roots and reserve). 0 when stored; 1 when
// the view is unknown, holds no root or a root it refuses, or the settings
// file could not be written; the view then says why. Its Remove asks the
// operator before a root leaves the list.
int STO_ApplyDiskView(int view);
// The view's widget (tests); null for an unknown view.
QWidget* STO_DiskViewWidget(int view);
