// Report-list columns as wide as what they show: each column at least its title and its
// widest text as the list draws them in its own font (measured by the list, with its
// margins and images), and never narrower than the width it was given; within the room of
// the list, every column in view: a text wider than its column is drawn shortened with
// "..." and shown whole in a tool tip.
#pragma once

#include <wx/string.h>

#include <vector>

class wxListCtrl;

// The width of `zeros` "0" characters of the list's font, the least width of a column.
int ListZeroWidth(const wxListCtrl* list, int zeros);

// The width a list column needs for its title.
int ListTitleWidth(const wxListCtrl* list, int col);

// Column widths cut to the room: while the columns together are wider than `room`, the
// widest give up width, none below its floor (its title), until they fit or every column
// has only its floor left. No width grows; a room of 0 or less leaves them as they are.
std::vector<int> CapColumnWidths(std::vector<int> widths, const std::vector<int>& floors, int room);

// Sets each column to the width of its title and the texts of all rows, and at least
// least[c]; `samples` (may be shorter than the columns) are texts a column must show
// whole even before a row holds them (a date of the widest digits, for one). When the
// columns together are wider than `room` (0: any width), the columns give up their width
// beyond their texts, in proportion; still too wide, the widest give up more
// (CapColumnWidths, down to their titles), so that every column stays in view.
void FitListColumns(wxListCtrl* list, const std::vector<int>& least, const std::vector<wxString>& samples = {},
                    int room = 0);

// A text that its column shows shortened is shown whole in the tool tip of its cell while
// the pointer rests on it.
void ShowCutTextsInToolTips(wxListCtrl* list);
