// What a window shows, as pixels: the toolkit draws the window (and its children) into a
// picture of its own, so windows of other programs or tests cannot cover it.
#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

class wxListCtrl;
class wxWindow;

namespace guitest {

// The window as the toolkit draws it (its whole widget, frame included); an empty image
// when it cannot be drawn.
wxImage WindowImage(wxWindow* window);

// What the screen shows where the window is (it must be on top there).
wxImage ScreenImage(wxWindow* window);

// The columns of `area` that hold ink: pixels that differ from the area's background
// (taken as the colour most of its pixels have). Empty (width 0) when there is none.
struct SInk {
    int left = 0, right = -1;   // image columns, inclusive
    int Width() const { return right - left + 1; }
};
SInk InkColumns(const wxImage& image, const wxRect& area);

// Whether the ink of `area` ends in an ellipsis ("..."): its last three runs of ink
// columns are dots, narrow and in the lower half of the area. `why` tells what was seen.
bool InkEndsInEllipsis(const wxImage& image, const wxRect& area, wxString* why = nullptr);

// Whether a report list shows the text of a cell whole: the ink of the cell (row -1: the
// column's title) is as wide as the text in the list's font and ends inside the cell, so
// neither an ellipsis nor the column's edge cut it. The list is scrolled to the column
// first, as a user scrolls to it; it needs a row. `why` tells what was seen.
bool ListCellShowsWhole(wxListCtrl* list, long row, int col, wxString* why = nullptr);

} // namespace guitest
