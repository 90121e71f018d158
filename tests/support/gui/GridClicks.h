// Mouse clicks on a grid as the user makes them: button events at a point of a cell,
// sent to the grid's cell window, whose own handlers turn them into the grid's events.
#pragma once

#include <wx/grid.h>

namespace guitest {

// A left click at `at` (the grid's cell coordinates, as CellToRect gives them).
inline void ClickGridAt(wxGrid* grid, const wxPoint& at)
{
    wxWindow* cells = grid->GetGridWindow();
    const wxPoint p = grid->CalcScrolledPosition(at);
    for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent event(type);
        event.SetPosition(p);
        event.m_leftDown = type == wxEVT_LEFT_DOWN;
        event.SetEventObject(cells);
        cells->GetEventHandler()->ProcessEvent(event);
    }
}

} // namespace guitest
