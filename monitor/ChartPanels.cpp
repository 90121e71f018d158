#include "monitor/ChartPanels.h"

#include <algorithm>

#include <wx/dc.h>
#include <wx/region.h>

#include "monitor/CBoxBatch.h"

const wxColour kPanelsBackground(192, 192, 192);

void DrawPanelsWhole(wxDC& dc, const wxSize& size, const std::vector<CGrpChInfo*>& shown, int mode,
                     const CScale& axis, const SPanelData& data)
{
    dc.SetBackground(wxBrush(kPanelsBackground));
    dc.Clear();
    const int n = static_cast<int>(shown.size());
    if (n == 0)
        return;
    const SPanelGrid grid = PanelGridFor(n, size.x, size.y);
    for (int k = 0; k < n; ++k) {
        const GrpRect cell = PanelCell(k, grid, size.x, size.y);
        if (mode == 0)
            shown[static_cast<std::size_t>(k)]->Draw(dc, cell, axis, data);
        else if (mode == 1)
            shown[static_cast<std::size_t>(k)]->DrawDigitPanel(dc, cell, data);
    }
}

void ShiftPlots(wxDC& dc, const wxSize& size, const std::vector<CGrpChInfo*>& shown, int shift)
{
    const int w = size.x - shift;
    if (w <= 0 || size.y <= 0 || shift <= 0)
        return;
    // One copy of the whole buffer, written only inside the plots: edges, labels
    // outside them and the background around the panels stay where they are.
    // The opaque title labels over the plots stay where they are (nothing under them
    // shows), so a step does not draw them again.
    wxRegion plots;
    for (const CGrpChInfo* p : shown) {
        const GrpRect& r = p->GetPlotRect();
        if (r.right > r.left && r.bottom > r.top)
            plots.Union(wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    }
    for (const CGrpChInfo* p : shown) {
        const GrpRect& l = p->GetLabelBox();
        if (l.right > l.left && l.bottom > l.top)
            plots.Subtract(wxRect(l.left, l.top, l.right - l.left, l.bottom - l.top));
    }
    if (plots.IsEmpty())
        return;
    dc.DestroyClippingRegion();
    dc.SetDeviceClippingRegion(plots);
    dc.Blit(0, 0, w, size.y, &dc, shift, 0);
    dc.DestroyClippingRegion();
}

namespace {

bool Overlaps(const GrpRect& a, const GrpRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

void ScrollPanels(wxDC& dc, const wxSize& size, const std::vector<CGrpChInfo*>& shown, const SScrollPlan& plan,
                  const CScale& axis, const SPanelData& data)
{
    ShiftPlots(dc, size, shown, plan.shift);
    // The strips' backgrounds, y grid rows and x grid lines of every panel, one fill
    // each (the panels do not overlap).
    CBoxBatch background, yGrid, xGrid, red;
    std::vector<GrpRect> strips(shown.size());
    std::vector<char> ok(shown.size(), 0), label(shown.size(), 0);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        CGrpChInfo* p = shown[i];
        const GrpRect& plot = p->GetPlotRect();
        GrpRect& strip = strips[i];
        strip = GrpRect{plot.right - plan.strip, plot.top, plot.right, plot.bottom};
        const GrpRect& l = p->GetLabelBox();
        if (Overlaps(strip, l)) {
            if (l.left <= strip.left && l.right >= strip.right && l.top <= strip.top)
                strip.top = std::min(l.bottom, strip.bottom);   // the label, not shifted, stays as it is
            else
                label[i] = 1;   // drawn over the strip again
        }
        ok[i] = p->PrepareStrip(axis, data, strip, background, yGrid, xGrid);
        if (ok[i])
            p->AddOutOfScaleBoxes(data, red);
    }
    background.Fill(dc, CGrpChInfo::kBackground);
    yGrid.Fill(dc, CGrpChInfo::kGrid);
    xGrid.Fill(dc, CGrpChInfo::kGrid);
    dc.SetPen(wxPen(CGrpChInfo::kTrace, 1));
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (ok[i])
            shown[i]->DrawStripTrace(dc, data, strips[i]);
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (ok[i])
            shown[i]->DrawLabelAndDigits(dc, data, label[i] != 0);
    red.Fill(dc, CGrpChInfo::kOutOfScale);
}
