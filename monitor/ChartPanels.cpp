#include "monitor/ChartPanels.h"

#include <algorithm>

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/pen.h>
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

bool CPanelBackdrop::Update(wxDC& dc, const wxSize& size, const std::vector<CGrpChInfo*>& shown,
                            const SPanelData& data)
{
    m_Remade = false;
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    if (!gc || size.x <= 0 || size.y <= 0) {
        m_Image = wxGraphicsBitmap();
        m_Picture = wxBitmap();
        m_Columns.clear();
        m_Key.clear();
        return false;
    }
    std::vector<std::uint64_t> key;
    key.reserve(shown.size() + 2);
    key.push_back(static_cast<std::uint64_t>(size.x));
    key.push_back(static_cast<std::uint64_t>(size.y));
    for (const CGrpChInfo* p : shown) key.push_back(p->GetLookStamp() * 2 + (p->IsOutOfScale(data) ? 1 : 0));
    if (key == m_Key && !m_Image.IsNull())
        return true;
    wxBitmap picture(size.x, size.y, 24);
    {
        wxMemoryDC mdc(picture);
        if (wxGraphicsContext* pgc = mdc.GetGraphicsContext())
            pgc->SetAntialiasMode(wxANTIALIAS_NONE);
        mdc.SetBackground(wxBrush(kPanelsBackground));
        mdc.Clear();
        for (const CGrpChInfo* p : shown) p->DrawBackdrop(mdc, data);
    }
    m_Image = gc->GetRenderer()->CreateBitmap(picture);
    m_Picture = picture;
    m_Columns.clear();
    m_Remade = true;
    m_Size = size;
    m_Key = std::move(key);
    return !m_Image.IsNull();
}

void CPanelBackdrop::Paint(wxDC& dc, const std::vector<GrpRect>& boxes) const
{
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    if (!gc || m_Image.IsNull())
        return;
    wxRegion region;
    for (const GrpRect& r : boxes)
        if (r.right > r.left && r.bottom > r.top)
            region.Union(ToWxRect(r));
    if (region.IsEmpty())
        return;
    gc->Clip(region);
    const wxCompositionMode mode = gc->GetCompositionMode();
    gc->SetCompositionMode(wxCOMPOSITION_SOURCE);
    gc->DrawBitmap(m_Image, 0, 0, m_Size.x, m_Size.y);
    gc->SetCompositionMode(mode);
    gc->ResetClip();
}

void CPanelBackdrop::PaintColumns(wxDC& dc, const std::vector<GrpRect>& boxes)
{
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    if (!gc || m_Image.IsNull() || !m_Picture.IsOk())
        return;
    std::vector<GrpRect> wide;
    const wxCompositionMode mode = gc->GetCompositionMode();
    gc->SetCompositionMode(wxCOMPOSITION_SOURCE);
    for (const GrpRect& box : boxes) {
        const GrpRect r{std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, m_Size.x),
                        std::min(box.bottom, m_Size.y)};
        if (r.right <= r.left || r.bottom <= r.top)
            continue;
        auto it = std::find_if(m_Columns.begin(), m_Columns.end(), [&](const SColumn& c) { return c.box == r; });
        if (it == m_Columns.end()) {
            // A box too wide, or one more than the pictures kept, goes in the clipped copy.
            if (r.right - r.left > kMaxColumnWidth || m_Columns.size() >= kMaxColumns) {
                wide.push_back(r);
                continue;
            }
            m_Columns.push_back(SColumn{r, gc->GetRenderer()->CreateBitmap(m_Picture.GetSubBitmap(ToWxRect(r)))});
            it = m_Columns.end() - 1;
        }
        gc->DrawBitmap(it->image, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    gc->SetCompositionMode(mode);
    Paint(dc, wide);
}

void ScrollPanels(wxDC& dc, const wxSize& size, const std::vector<CGrpChInfo*>& shown, const SScrollPlan& plan,
                  const CScale& axis, const SPanelData& data, CPanelBackdrop& backdrop)
{
    ShiftPlots(dc, size, shown, plan.shift);
    std::vector<GrpRect> strips(shown.size());
    std::vector<char> label(shown.size(), 0);
    std::vector<CGrpChInfo*> drawn;   // the panels with a layout, in order
    std::vector<std::size_t> index;   // their places in shown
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
        if (p->PrepareStrip(axis, data)) {
            drawn.push_back(p);
            index.push_back(i);
        }
    }
    const bool fromBackdrop = backdrop.Update(dc, size, drawn, data);
    CBoxBatch background, yGrid, xGrid, red;
    // From the backdrop the strips of the panels above one another go in one box with
    // what lies between them (edges, labels, frames and the view's background do not move), so
    // that the step copies one box per column of panels; without a graphics context each
    // colour is one fill (the panels do not overlap). The x grid lines and red frames are
    // one fill each.
    std::vector<GrpRect> columns;
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        const GrpRect& plot = drawn[k]->GetPlotRect();
        const GrpRect& st = strips[index[k]];
        const GrpRect box{std::max(st.left, plot.left), plot.top, st.right, plot.bottom};
        auto same = std::find_if(columns.begin(), columns.end(),
                                 [&](const GrpRect& c) { return c.left == box.left && c.right == box.right; });
        if (same == columns.end()) {
            columns.push_back(box);
        } else {
            same->top = std::min(same->top, box.top);
            same->bottom = std::max(same->bottom, box.bottom);
        }
        drawn[k]->AddStripBoxes(st, fromBackdrop ? nullptr : &background, fromBackdrop ? nullptr : &yGrid, xGrid);
        // The backdrop holds the red frames: drawn whole only when it was made again.
        if (!fromBackdrop || backdrop.WasRemade())
            drawn[k]->AddOutOfScaleBoxes(data, red);
    }
    if (fromBackdrop) {
        backdrop.PaintColumns(dc, columns);
    } else {
        background.Fill(dc, CGrpChInfo::kBackground);
        yGrid.Fill(dc, CGrpChInfo::kGrid);
    }
    xGrid.Fill(dc, CGrpChInfo::kGrid);
    dc.SetPen(wxPen(CGrpChInfo::kTrace, 1));
    // The parts of labels the traces drew over go back: from the backdrop in one copy (the
    // column copy above has put back those the strips cross), else each label whole.
    std::vector<GrpRect> overLabels;
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        const GrpRect over = drawn[k]->DrawStripTrace(dc, data, strips[index[k]]);
        if (over.right > over.left && over.bottom > over.top) {
            overLabels.push_back(over);
            label[index[k]] = 1;
        }
    }
    if (fromBackdrop) {
        backdrop.Paint(dc, overLabels);
        for (CGrpChInfo* p : drawn) p->DrawLabelAndDigits(dc, data, false);
    } else {
        for (std::size_t k = 0; k < drawn.size(); ++k) drawn[k]->DrawLabelAndDigits(dc, data, label[index[k]] != 0);
    }
    red.Fill(dc, CGrpChInfo::kOutOfScale);
}
