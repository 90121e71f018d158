// Drawing of the shown panels of the per-channel chart into the back buffer: the whole
// picture, and the step that follows new rows past the window's end (every plot shifted
// in place, then its uncovered strip drawn).
#pragma once

#include <vector>

#include <wx/gdicmn.h>

#include "monitor/CGrpChInfo.h"
#include "monitor/logic/MoniChartLogic.h"

class wxDC;

// The view's background around the panels.
extern const wxColour kPanelsBackground;

// Light grey background, then the shown panels in the cells of the panel table:
// mode 0 wave panels, mode 1 digit panels.
void DrawPanelsWhole(wxDC& dc, const wxSize& size, const std::vector<CGrpChInfo*>& shown, int mode,
                     const CScale& axis, const SPanelData& data);
// A scroll plan's step: every plot shifted left by plan.shift (ShiftPlots), then each
// panel's right plan.strip pixels, digit box and frame drawn at the new axis. A label
// that spans the strip's width is left as it is (the shift does not move it) and the strip
// is drawn below it; a label that covers part of the strip is drawn again over it.
void ScrollPanels(wxDC& dc, const wxSize& size, const std::vector<CGrpChInfo*>& shown, const SScrollPlan& plan,
                  const CScale& axis, const SPanelData& data);
// The shift of a step: the buffer (size) copied shift pixels to the left in one copy,
// written only inside the plots of the shown panels.
void ShiftPlots(wxDC& dc, const wxSize& size, const std::vector<CGrpChInfo*>& shown, int shift);
