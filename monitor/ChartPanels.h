// Drawing of the shown panels of the per-channel chart into the back buffer: the whole
// picture, and the step that follows new rows past the window's end (every plot shifted
// in place, then its uncovered strip drawn).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/graphics.h>

#include "monitor/CGrpChInfo.h"
#include "monitor/logic/MoniChartLogic.h"

class wxDC;

// The view's background around the panels.
extern const wxColour kPanelsBackground;

// Light grey background, then the shown panels in the cells of the panel table:
// mode 0 wave panels, mode 1 digit panels.
void DrawPanelsWhole(wxDC& dc, const wxSize& size, const std::vector<CGrpChInfo*>& shown, int mode,
                     const CScale& axis, const SPanelData& data);
// What the shown panels look like without their traces and x grids: the view's background,
// every panel's edges, its plot's background with the y grid rows, its label and its red
// frame, in one picture of the view's size, kept as an image of the DC's graphics context.
// A scroll step fills its strips from it with one copy per column of panels (from small
// pictures of those columns) and puts back what the traces drew over labels with one
// more, instead of fills and copies per panel.
// Made again when a panel's look stamp, the panels shown or the size changed.
class CPanelBackdrop {
public:
    // Brings the picture up to the shown panels; false when the DC has no graphics context
    // (nothing is kept then). Made again also when a panel's frame turned red or back.
    bool Update(wxDC& dc, const wxSize& size, const std::vector<CGrpChInfo*>& shown, const SPanelData& data);
    // The last Update made the picture again.
    bool WasRemade() const { return m_Remade; }
    // Copies the picture into the boxes (one clipped copy).
    void Paint(wxDC& dc, const std::vector<GrpRect>& boxes) const;
    // The same for the narrow columns of a step: each box from a picture of its own (cut
    // from the picture at its first use and kept until the picture is made again), so
    // that a copy reads a few kilobytes instead of rows spread over the whole picture.
    // Boxes wider than kMaxColumnWidth, and boxes beyond the first kMaxColumns kept, go in
    // one clipped copy of the whole picture.
    void PaintColumns(wxDC& dc, const std::vector<GrpRect>& boxes);
    bool IsReady() const { return !m_Image.IsNull(); }

    static constexpr int kMaxColumnWidth = 16;
    static constexpr std::size_t kMaxColumns = 64;

private:
    std::vector<std::uint64_t> m_Key;   // the size, then each shown panel's look stamp
    wxGraphicsBitmap m_Image;
    wxBitmap m_Picture;                  // the same picture, to cut the columns from
    struct SColumn {
        GrpRect box;
        wxGraphicsBitmap image;
    };
    std::vector<SColumn> m_Columns;
    wxSize m_Size;
    bool m_Remade = false;
};

// A scroll plan's step: every plot shifted left by plan.shift (ShiftPlots), then each
// panel's right plan.strip pixels, digit box and frame drawn at the new axis (the strips'
// backgrounds and y grids from the backdrop when the DC has a graphics context). A label
// that spans the strip's width is left as it is (the shift does not move it) and the trace
// is drawn below it; a label that covers part of the strip, or that a trace drew over, is
// put back over it.
void ScrollPanels(wxDC& dc, const wxSize& size, const std::vector<CGrpChInfo*>& shown, const SScrollPlan& plan,
                  const CScale& axis, const SPanelData& data, CPanelBackdrop& backdrop);
// The shift of a step: the buffer (size) copied shift pixels to the left in one copy,
// written only inside the plots of the shown panels.
void ShiftPlots(wxDC& dc, const wxSize& size, const std::vector<CGrpChInfo*>& shown, int shift);
