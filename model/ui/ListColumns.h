// Report-list columns as wide as what they show: each column at least its title and its
// widest text as the list draws them in its own font (measured by the list, with its
// margins and images), and never narrower than the width it was given.
#pragma once

#include <wx/string.h>

#include <vector>

class wxListCtrl;

// The width of `zeros` "0" characters of the list's font, the least width of a column.
int ListZeroWidth(const wxListCtrl* list, int zeros);

// Sets each column to the width of its title and the texts of all rows, and at least
// least[c]; `samples` (may be shorter than the columns) are texts a column must show
// whole even before a row holds them (a date of the widest digits, for one). When the
// columns together are wider than `room` (0: any width), the columns give up their width
// beyond their texts, in proportion, until they fit or show just their texts.
void FitListColumns(wxListCtrl* list, const std::vector<int>& least, const std::vector<wxString>& samples = {},
                    int room = 0);
