/*
 * Fills the gathered boxes in one colour, then empties the batch and leaves the DC's pen and brush
 * as they were.
 */
#include "monitor/CBoxBatch.h"

#include <wx/dc.h>
#include <wx/graphics.h>

void CBoxBatch::Fill(wxDC& dc, const wxColour& colour)
{
    if (m_Boxes.empty())
        return;
    if (wxGraphicsContext* gc = dc.GetGraphicsContext()) {
        wxGraphicsPath path = gc->CreatePath();
        // Right and bottom lie outside the box: left 10 and right 14 fill 4 pixels.
        for (const GrpRect& r : m_Boxes) path.AddRectangle(r.left, r.top, r.right - r.left, r.bottom - r.top);
        gc->SetBrush(wxBrush(colour));
        gc->FillPath(path);
        gc->SetBrush(dc.GetBrush());   // the DC's own state again
    } else {
        const wxPen pen = dc.GetPen();
        const wxBrush brush = dc.GetBrush();
        // Otherwise DrawRectangle would outline each box in the current pen.
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(colour));
        for (const GrpRect& r : m_Boxes) dc.DrawRectangle(r.left, r.top, r.right - r.left, r.bottom - r.top);
        dc.SetPen(pen);
        dc.SetBrush(brush);
    }
    m_Boxes.clear();
}
