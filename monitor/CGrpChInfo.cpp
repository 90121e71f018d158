/*
 * Paints one channel's panel into the DC it is handed, as a wave plot with title and digit box or
 * as one large digit box. Draw lays the panel out when its rectangle or mode changed, otherwise
 * just renews the mapping, and then paints from back to front: edges, background, grid, trace,
 * label, digits, red frame. For a scroll step PrepareStrip has to run first, because the strip
 * methods use the mapping, background picture and grid step it leaves behind. Label, background
 * and digit frame are kept as pictures and made again when what they show changes. An empty
 * m_PanelRect means there is no layout, and the incremental methods then draw nothing.
 */
#include "monitor/CGrpChInfo.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <mutex>

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/pen.h>
#include <wx/region.h>

#include "model/CChCnd.h"
#include "model/ui/CWxUiServices.h"
#include "monitor/CBoxBatch.h"

const wxColour CGrpChInfo::kBackground(0, 0, 0);
const wxColour CGrpChInfo::kText(0, 255, 0);
const wxColour CGrpChInfo::kTrace(255, 255, 0);
const wxColour CGrpChInfo::kGrid(64, 64, 64);
const wxColour CGrpChInfo::kOutOfScale(255, 0, 0);
const wxColour CGrpChInfo::kEdgeLight(255, 255, 255);
const wxColour CGrpChInfo::kEdgeShade(128, 128, 128);
const wxColour CGrpChInfo::kEdgeFace(192, 192, 192);

namespace {

GrpRect Intersect(const GrpRect& a, const GrpRect& b)
{
    GrpRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

bool Empty(const GrpRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// The next look stamp: unique over every panel of the process.
std::uint64_t NextLookStamp()
{
    // Counting starts at 1, so 0 stays the mark of a panel that has not been laid out yet. The
    // atomic keeps two threads from getting the same stamp.
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

// Clipping to a rectangle for the lifetime of the object: on the DC's graphics context
// when it has one (much cheaper per call), else on the DC.
class CClip {
public:
    // The graphics context is borrowed from the DC, so the DC must outlive this object. Do not
    // nest two of these on one DC: the inner one's end removes the clip altogether and does not
    // bring back the outer one.
    CClip(wxDC& dc, const GrpRect& r) : m_Dc(dc), m_Gc(dc.GetGraphicsContext())
    {
        if (m_Gc) {
            m_Gc->Clip(r.left, r.top, r.right - r.left, r.bottom - r.top);
        } else {
            // SetClippingRegion intersects with a region already set, so the old one has to go
            // first for the clip to be exactly r.
            dc.DestroyClippingRegion();
            dc.SetClippingRegion(ToWxRect(r));
        }
    }
    ~CClip()
    {
        if (m_Gc)
            m_Gc->ResetClip();
        else
            m_Dc.DestroyClippingRegion();
    }

private:
    wxDC& m_Dc;
    wxGraphicsContext* m_Gc;
};

} // namespace

// A width of 0, also used for negative input, leaves the character width to the toolkit. The
// height is held at 1 or more, so a tiny panel still gets a font request with a real size.
wxFont PanelFont(int pixelHeight, bool bold, int pixelWidth)
{
    wxFontInfo info(wxSize(std::max(pixelWidth, 0), std::max(pixelHeight, 1)));
    info.Family(wxFONTFAMILY_TELETYPE);
    if (bold)
        info.Bold();
    return wxFont(info);
}

// The layout is a pair of bits: 1 shows the maximum and minimum, 2 the current value, 3 both.
// Anything outside 1 to 3 becomes 3, so 0 or 7 shows everything.
CGrpChInfo::CGrpChInfo(const SChRef& ref, int dataIndex, const std::string& name, int layout)
    : m_Ref(ref), m_DataIndex(dataIndex), m_Layout(layout >= 1 && layout <= 3 ? layout : 3), m_Name(name)
{
}

// The pointer is looked up afresh for each use and not stored. Callers must expect null, both
// without a condition list and when the reference does not resolve.
CChCnd* CGrpChInfo::GetChannel(const SPanelData& data) const
{
    return data.conds ? ResolveChannel(*data.conds, m_Ref) : nullptr;
}

std::optional<SValueEntry> CGrpChInfo::ValueEntry(const SPanelData& data) const
{
    // The sign is tested before the cast to size_t, which would turn -1 into a huge index. An
    // empty result still reaches DigitTexts, which makes the texts for a missing value.
    if (!data.values || m_DataIndex < 0 || m_DataIndex >= static_cast<int>(data.values->size()))
        return std::nullopt;
    const SCurValue& v = (*data.values)[static_cast<std::size_t>(m_DataIndex)];
    return SValueEntry{v.min, v.max, v.cur};
}

void CGrpChInfo::CreateFonts(const SPanelFontSizes& sizes)
{
    // The key records the box, layout and texts but not the fonts. Without clearing it here,
    // DrawDigitFrame would go on showing a picture made with the old fonts.
    m_DigitFrameKey.clear();
    m_SmallFont = PanelFont(sizes.small, false);
    m_ValueFont = PanelFont(sizes.value, true, sizes.valueWidth);
    m_LimitsFont = PanelFont(sizes.limits, true);
}

void CGrpChInfo::SetMapping(const CScale& axis, const CChCnd& ch)
{
    // An unchanged axis and chart scale cost just these comparisons. The plot rectangle is not
    // looked at, so Layout must have set it before.
    if (m_Grp.m_XMin != axis.m_Min || m_Grp.m_XMax != axis.m_Max || m_Grp.m_YMin != ch.SEPCHART.m_Min ||
        m_Grp.m_YMax != ch.SEPCHART.m_Max || !m_Grp.m_FlipY)
        m_Grp.SetScale(axis.m_Min, ch.SEPCHART.m_Min, axis.m_Max, ch.SEPCHART.m_Max, 1, 0);
}

void CGrpChInfo::Layout(wxDC& dc, const GrpRect& panel, const CScale& axis, const CChCnd& ch,
                        const SPanelData& data)
{
    // Remembering the rectangle and the mode lets the next Draw with the same cell skip this work.
    // The order below matters: fonts come before text sizes, text sizes before the boxes, and the
    // label picture last because it needs the title, its font and both boxes.
    m_PanelRect = panel;
    m_DigitMode = false;
    m_Title = WavePanelTitle(m_Name, ch, m_Format);
    m_PlotRect = PlotRectOf(panel);
    m_Grp.SetPlotRect(m_PlotRect);
    // Set outright and not through SetMapping, which would see equal limits as unchanged although
    // the plot rectangle is new.
    m_Grp.SetScale(axis.m_Min, ch.SEPCHART.m_Min, axis.m_Max, ch.SEPCHART.m_Max, 1, 0);
    CreateFonts(FixedFontSizes(m_Layout, GrpSize{panel.right - panel.left, panel.bottom - panel.top}, data.screen));
    dc.SetFont(m_SmallFont);
    const wxSize title = dc.GetTextExtent(ToWx(m_Title));
    // The sample holds the ten digits and the point, so the digit box is sized from the panel's
    // real font and not from a fixed width.
    const wxSize digits = dc.GetTextExtent("0123456789.");
    const SPanelGeometry g = WavePanelGeometry(panel, GrpSize{title.x, title.y}, GrpSize{digits.x, digits.y});
    m_TitleBox = g.title;
    m_DigitBox = g.digit;
    m_LabelBox = LabelBox(m_PlotRect, m_TitleBox);
    RenderLabel();
}

void CGrpChInfo::RenderLabel()
{
    // The stamp changes even when the new label is empty, since a label that disappears alters the
    // look as well. The cached context image is dropped with the bitmap, and DrawLabel makes it
    // again.
    m_LookStamp = NextLookStamp();
    m_Label = wxBitmap();
    m_LabelImage = wxGraphicsBitmap();
    if (Empty(m_LabelBox))
        return;
    m_Label = wxBitmap(m_LabelBox.right - m_LabelBox.left, m_LabelBox.bottom - m_LabelBox.top, 24);
    wxMemoryDC dc(m_Label);
    dc.SetBackground(wxBrush(kBackground));
    dc.Clear();
    dc.SetFont(m_SmallFont);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(kText);
    // The bitmap starts at the label box's corner, so panel positions are shifted by it: a title
    // at x 12 in a label box starting at 10 is written at x 2.
    dc.DrawText(ToWx(m_Title), m_TitleBox.left - m_LabelBox.left, m_TitleBox.top - m_LabelBox.top);
}

// Keeps the plot's black ground and y grid rows as a picture. The time axis is no part of the
// comparison below, so scrolling does not cause a rebuild.
void CGrpChInfo::EnsureBackground(const CChCnd& ch)
{
    const int w = m_PlotRect.right - m_PlotRect.left, h = m_PlotRect.bottom - m_PlotRect.top;
    if (w < 1 || h < 1) {
        // A new stamp is due just when a picture disappears; repeated calls on an empty plot leave
        // the stamp alone.
        if (m_Background.IsOk())
            m_LookStamp = NextLookStamp();
        m_Background = wxBitmap();
        m_YGridRows.clear();
        return;
    }
    const CScale& y = ch.SEPCHART;
    // The plot's position counts although the pixels do not depend on it: m_YGridRows holds rows
    // in panel coordinates, which would be stale after a move of the same size.
    if (m_Background.IsOk() && m_Background.GetWidth() == w && m_Background.GetHeight() == h &&
        m_BackgroundScale.m_Min == y.m_Min && m_BackgroundScale.m_Max == y.m_Max && m_BackgroundScale.m_Step == y.m_Step &&
        m_BackgroundPlot == m_PlotRect)
        return;
    m_LookStamp = NextLookStamp();
    m_BackgroundScale = y;
    m_BackgroundPlot = m_PlotRect;
    m_Background = wxBitmap(w, h, 24);
    wxMemoryDC dc(m_Background);
    if (wxGraphicsContext* gc = dc.GetGraphicsContext())
        gc->SetAntialiasMode(wxANTIALIAS_NONE);
    dc.SetBackground(wxBrush(kBackground));
    dc.Clear();
    CGrp local = m_Grp;   // the same mapping with the plot at the origin
    local.SetPlotRect(GrpRect{0, 0, w, h});
    // The scale is set again after the plot rectangle, in the same order as in Layout, so the copy
    // maps onto the bitmap's own pixels.
    local.SetScale(m_Grp.m_XMin, y.m_Min, m_Grp.m_XMax, y.m_Max, 1, 0);
    CBoxBatch rows;
    YGridBoxes(local, y.m_Step, GrpRect{0, 0, w, h}, rows.Boxes());
    // The same rows on the plot, for the strips of a scroll step.
    m_YGridRows.clear();
    // A row at top 40 in the picture, with the plot's top at 50, is stored with top 90.
    for (const GrpRect& r : rows.Boxes())
        m_YGridRows.push_back(GrpRect{r.left + m_PlotRect.left, r.top + m_PlotRect.top, r.right + m_PlotRect.left,
                                      r.bottom + m_PlotRect.top});
    rows.Fill(dc, kGrid);
}

void CGrpChInfo::DrawStripBackground(wxDC& dc, const GrpRect& strip) const
{
    const GrpRect s = Intersect(strip, m_PlotRect);
    if (Empty(s) || !m_Background.IsOk())
        return;
    // The whole picture is drawn at the plot's origin and the clip lets just the strip through, so
    // its grid rows meet those already on the screen.
    CClip clip(dc, s);
    dc.DrawBitmap(m_Background, m_PlotRect.left, m_PlotRect.top, false);
}

void CGrpChInfo::DrawLabel(wxDC& dc)
{
    if (!m_Label.IsOk())
        return;
    // On a graphics context the label's image is made once, not at every drawing.
    if (wxGraphicsContext* gc = dc.GetGraphicsContext()) {
        // Null after RenderLabel, so a new title or font leads to a new image at the next drawing.
        // The image belongs to the renderer that made it, so later contexts must use the same
        // renderer.
        if (m_LabelImage.IsNull())
            m_LabelImage = gc->GetRenderer()->CreateBitmap(m_Label);
        gc->DrawBitmap(m_LabelImage, m_LabelBox.left, m_LabelBox.top, m_Label.GetWidth(), m_Label.GetHeight());
        return;
    }
    dc.DrawBitmap(m_Label, m_LabelBox.left, m_LabelBox.top, false);
}

// Draws nothing itself. The caller owns the three batches and may collect several panels in them
// before filling each colour once.
void CGrpChInfo::AddEdgeBoxes(CBoxBatch& light, CBoxBatch& shade, CBoxBatch& face) const
{
    SEdgeBoxes e;
    EdgeBoxes(m_PanelRect, e);
    light.Add(e.light);
    shade.Add(e.shade);
    face.Add(e.face);
}

bool CGrpChInfo::IsOutOfScale(const SPanelData& data, const CChCnd& ch) const
{
    if (!data.ring || m_DataIndex < 0 || Empty(m_PanelRect))
        return false;
    // Overwritten by the copy made under the lock. The comparison comes after the lock is
    // released, so the ring is held as briefly as possible.
    SMinMax running{1.0, 0.0};
    {
        std::lock_guard<std::mutex> lock(data.ring->GetLock());
        // A reference into the ring's own table, so its size test and the read both have to stay
        // inside the lock.
        const auto& table = data.ring->GetRunning();
        if (m_DataIndex >= static_cast<int>(table.size()))
            return false;
        running = table[static_cast<std::size_t>(m_DataIndex)];
    }
    // Judged against SEPCHART_SCALE and not SEPCHART: AutoScale writes the latter, so fitting the
    // chart does not by itself clear the red frame.
    return OutOfScale(running, ch.SEPCHART_SCALE);
}

// Adds nothing for a missing channel or one within its scale, so the caller can fill the batch
// without asking first.
void CGrpChInfo::AddOutOfScaleBoxes(const SPanelData& data, CBoxBatch& red) const
{
    const CChCnd* ch = GetChannel(data);
    if (!ch || !IsOutOfScale(data, *ch))
        return;
    std::vector<GrpRect> boxes;
    FrameBoxes(m_PanelRect, boxes);
    red.Add(boxes);
}

// The pen is the caller's job. A negative first row means there is nothing to draw. Both point
// vectors are members so that their memory is reused from one drawing to the next.
void CGrpChInfo::DrawTrace(wxDC& dc, const SPanelData& data, std::int64_t first, const GrpRect& clipRect)
{
    if (!data.ring || m_DataIndex < 0 || first < 0)
        return;
    const GrpRect area = Intersect(clipRect, m_PlotRect);
    if (Empty(area))
        return;
    EnvelopePoints(m_Grp, *data.ring, m_DataIndex, first, m_Points);
    if (m_Points.size() < 2)
        return;
    m_WxPoints.resize(m_Points.size());
    for (std::size_t i = 0; i < m_Points.size(); ++i) m_WxPoints[i] = wxPoint(m_Points[i].x, m_Points[i].y);
    // The envelope's points may lie beyond the plot, so the line is cut at the area and not at its
    // points.
    CClip clip(dc, area);
    dc.DrawLines(static_cast<int>(m_WxPoints.size()), m_WxPoints.data());
}

void CGrpChInfo::DrawDigitFrame(wxGraphicsContext& gc, const GrpRect& box, const std::string& unit, const SDigitTexts& t)
{
    const int w = box.right - box.left, h = box.bottom - box.top;
    // A box of 120 by 60 in layout 2 with unit V gives "120 60 2", then V on the next line. The
    // limits join the key just when layout bit 1 shows them, so in layout 2 a moving maximum does
    // not force a new picture.
    std::string key = std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(m_Layout) + "\n" + unit + "\n";
    if (m_Layout & 1)
        key += t.max + "\n" + t.min;
    if (key != m_DigitFrameKey || m_DigitFrameImage.IsNull()) {
        // Left empty until the new image exists, so a rebuild that is broken off is not taken for
        // a finished one.
        m_DigitFrameKey.clear();
        m_DigitFrame = wxBitmap(w, h, 24);
        {
            // The block ends this DC before CreateBitmap reads the bitmap; a bitmap should not be
            // read while it is selected into a DC.
            wxMemoryDC dc(m_DigitFrame);
            // As the chart's buffer draws: without antialiasing.
            if (wxGraphicsContext* own = dc.GetGraphicsContext())
                own->SetAntialiasMode(wxANTIALIAS_NONE);
            dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
            dc.SetPen(wxPen(*wxWHITE, 1));
            dc.SetBrush(wxBrush(kBackground));
            dc.DrawRectangle(0, 0, w, h);
            dc.SetFont(m_SmallFont);
            dc.SetTextForeground(kText);
            const wxString unitText = ToWx(unit);
            const wxSize u = dc.GetTextExtent(unitText);
            dc.DrawText(unitText, w - 2 - u.x, 1);
            if (m_Layout & 1) {
                dc.SetFont(m_LimitsFont);
                dc.DrawText(ToWx(t.max), 2, 2);
                const wxString min = ToWx(t.min);
                const wxSize m = dc.GetTextExtent(min);
                // Right and bottom aligned with a margin of 2: in a box of 120 by 60 a text of 40
                // by 14 starts at x 78 and y 44.
                dc.DrawText(min, w - 2 - m.x, h - 2 - m.y);
            }
        }
        m_DigitFrameImage = gc.GetRenderer()->CreateBitmap(m_DigitFrame);
        m_DigitFrameKey = std::move(key);
    }
    gc.DrawBitmap(m_DigitFrameImage, box.left, box.top, w, h);
}

// With insets the box is the framed one of a wave panel; without them it is the digit-only panel,
// which has no frame, unit or margin.
void CGrpChInfo::DrawDigitBox(wxDC& dc, const GrpRect& box, const SPanelData& data, const CChCnd& ch, bool insets)
{
    if (Empty(box))
        return;
    const SDigitTexts t = DigitTexts(ValueEntry(data), m_Format);
    // On a graphics context the frame and the seldom changing texts come from a picture;
    // only the current value is drawn at each call.
    wxGraphicsContext* gc = insets ? dc.GetGraphicsContext() : nullptr;
    if (gc)
        DrawDigitFrame(*gc, box, ch.GetPhyUnitText(), t);
    // Long values are cut at the box's edge and do not run into the plot.
    CClip clip(dc, box);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const int inset = insets ? 2 : 0;
    if (insets && !gc) {
        dc.SetPen(wxPen(*wxWHITE, 1));
        dc.SetBrush(wxBrush(kBackground));
        dc.DrawRectangle(ToWxRect(box));
        dc.SetFont(m_SmallFont);
        dc.SetTextForeground(kText);
        const wxString unit = ToWx(ch.GetPhyUnitText());
        const wxSize u = dc.GetTextExtent(unit);
        dc.DrawText(unit, box.right - 2 - u.x, box.top + 1);
    }
    if ((m_Layout & 1) && !gc) {
        dc.SetFont(m_LimitsFont);
        dc.SetTextForeground(kText);
        dc.DrawText(ToWx(t.max), box.left + inset, box.top + inset);
        const wxString min = ToWx(t.min);
        const wxSize m = dc.GetTextExtent(min);
        dc.DrawText(min, box.right - inset - m.x, box.bottom - inset - m.y);
    }
    if (m_Layout & 2) {
        dc.SetFont(m_ValueFont);
        dc.SetTextForeground(kTrace);
        const wxString cur = ToWx(t.cur);
        const wxSize c = dc.GetTextExtent(cur);
        // Centred on both axes: a box from 100 to 220 and a text 60 wide give (320 - 60) / 2 =
        // 130, which leaves 30 on either side.
        dc.DrawText(cur, (box.left + box.right - c.x) / 2, (box.top + box.bottom - c.y) / 2);
    }
}

void CGrpChInfo::Draw(wxDC& dc, const GrpRect& panel, const CScale& axis, const SPanelData& data)
{
    CBoxBatch background, grid, light, shade, face, red;
    CChCnd* ch = GetChannel(data);
    if (!ch) {
        // AddEdgeBoxes reads m_PanelRect, so it is set for the edges and emptied again below. The
        // strip methods then skip this panel, and a channel that comes back gets a full layout.
        m_PanelRect = panel;
        m_PlotRect = PlotRectOf(panel);
        AddEdgeBoxes(light, shade, face);
        background.Add(m_PlotRect);
        face.Fill(dc, kEdgeFace);
        light.Fill(dc, kEdgeLight);
        shade.Fill(dc, kEdgeShade);
        background.Fill(dc, kBackground);
        m_PanelRect = GrpRect{};
        return;
    }
    // The mode is tested as well, because DrawDigitPanel may have laid out the same rectangle with
    // other fonts and boxes.
    if (!(panel == m_PanelRect) || m_DigitMode)
        Layout(dc, panel, axis, *ch, data);
    else
        SetMapping(axis, *ch);
    EnsureBackground(*ch);
    AddEdgeBoxes(light, shade, face);
    // The x grid moves with the time axis, so it is worked out at each drawing and kept out of the
    // background picture.
    XGridBoxes(m_Grp, axis.m_Step, m_PlotRect, grid.Boxes());
    face.Fill(dc, kEdgeFace);
    light.Fill(dc, kEdgeLight);
    shade.Fill(dc, kEdgeShade);
    DrawStripBackground(dc, m_PlotRect);
    grid.Fill(dc, kGrid);
    if (data.ring && data.ring->GetCount() > 0) {
        dc.SetPen(wxPen(kTrace, 1));
        DrawTrace(dc, data,
                  TraceFirstRow(axis.m_Min, data.ring->GetStartTime(), data.ring->GetRowInterval(),
                                data.ring->GetNewestIndex()),
                  m_PlotRect);
    }
    // The label is opaque and must come after the trace, which would otherwise run through the
    // title. The red frame goes last so that nothing covers it.
    DrawLabelAndDigits(dc, data);
    AddOutOfScaleBoxes(data, red);
    red.Fill(dc, kOutOfScale);
}

// Has to succeed before AddStripBoxes and DrawStripTrace are used: it sets the mapping and the
// grid step that they read.
bool CGrpChInfo::PrepareStrip(const CScale& axis, const SPanelData& data)
{
    CChCnd* ch = GetChannel(data);
    if (!ch || Empty(m_PanelRect) || m_DigitMode)
        return false;
    SetMapping(axis, *ch);
    EnsureBackground(*ch);
    m_XGridStep = axis.m_Step;
    return true;
}

// Either of the two pointers may be null to leave that part out. The x grid is added even when
// there is no background picture.
void CGrpChInfo::AddStripBoxes(const GrpRect& strip, CBoxBatch* background, CBoxBatch* yGrid, CBoxBatch& xGrid) const
{
    const GrpRect s = Intersect(strip, m_PlotRect);
    if (m_Background.IsOk()) {
        // What the background picture holds there: black, and the y grid rows.
        if (background)
            background->Add(s);
        if (yGrid)
            for (const GrpRect& r : m_YGridRows) yGrid->Add(Intersect(r, s));
    }
    XGridBoxes(m_Grp, m_XGridStep, s, xGrid.Boxes());
}

bool CGrpChInfo::IsOutOfScale(const SPanelData& data) const
{
    const CChCnd* ch = GetChannel(data);
    return ch && IsOutOfScale(data, *ch);
}

// Needs a finished layout. Being const, it draws m_Label directly, since DrawLabel may have to
// create the context image.
void CGrpChInfo::DrawBackdrop(wxDC& dc, const SPanelData& data) const
{
    CBoxBatch light, shade, face;
    AddEdgeBoxes(light, shade, face);
    face.Fill(dc, kEdgeFace);
    light.Fill(dc, kEdgeLight);
    shade.Fill(dc, kEdgeShade);
    if (m_Background.IsOk())
        dc.DrawBitmap(m_Background, m_PlotRect.left, m_PlotRect.top, false);
    if (m_Label.IsOk())
        dc.DrawBitmap(m_Label, m_LabelBox.left, m_LabelBox.top, false);
    CBoxBatch red;
    AddOutOfScaleBoxes(data, red);
    red.Fill(dc, kOutOfScale);
}

GrpRect CGrpChInfo::DrawStripTrace(wxDC& dc, const SPanelData& data, const GrpRect& strip)
{
    const GrpRect s = Intersect(strip, m_PlotRect);
    if (Empty(s) || !data.ring || data.ring->GetCount() <= 0 || !m_Grp.IsValid())
        return GrpRect{};
    // The mapping run backwards gives the time at the strip's left edge: with origin 10, plot left
    // 100 and 50 pixels per unit, x 350 is 10 + 250 / 50 = 15.
    const double t = m_Grp.m_XOrg + (s.left - m_Grp.m_Left) / m_Grp.m_XScale;
    const std::int64_t first =
        TraceFirstRow(t, data.ring->GetStartTime(), data.ring->GetRowInterval(), data.ring->GetNewestIndex());
    if (m_DataIndex < 0 || first < 0)
        return GrpRect{};
    EnvelopePoints(m_Grp, *data.ring, m_DataIndex, first, m_Points);
    if (m_Points.size() < 2)
        return GrpRect{};
    // Clipping costs a stroke several times its own drawing: a trace inside the plot does
    // without it.
    GrpRect box{m_Points.front().x, m_Points.front().y, m_Points.front().x + 1, m_Points.front().y + 1};
    for (const GrpPoint& q : m_Points) {
        box.left = std::min(box.left, q.x);
        box.right = std::max(box.right, q.x + 1);
        box.top = std::min(box.top, q.y);
        box.bottom = std::max(box.bottom, q.y + 1);
    }
    // The left side is compared with the plot and not the strip, because the trace starts one row
    // before the strip. The right side must stay within the strip.
    const bool inside = box.left >= m_PlotRect.left && box.right <= s.right && box.top >= m_PlotRect.top &&
                        box.bottom <= m_PlotRect.bottom;
    m_WxPoints.resize(m_Points.size());
    for (std::size_t i = 0; i < m_Points.size(); ++i) m_WxPoints[i] = wxPoint(m_Points[i].x, m_Points[i].y);
    if (!inside) {
        CClip clip(dc, s);
        dc.DrawLines(static_cast<int>(m_WxPoints.size()), m_WxPoints.data());
        return GrpRect{};
    }
    dc.DrawLines(static_cast<int>(m_WxPoints.size()), m_WxPoints.data());
    // Grown by one pixel on each side for the width of the stroke, then cut to the label box. A
    // trace clear of the label gives an empty rectangle.
    return Intersect(GrpRect{box.left - 1, box.top - 1, box.right + 1, box.bottom + 1}, m_LabelBox);
}

void CGrpChInfo::DrawLabelAndDigits(wxDC& dc, const SPanelData& data, bool label)
{
    const CChCnd* ch = GetChannel(data);
    if (!ch || Empty(m_PanelRect) || m_DigitMode)
        return;
    if (label)
        DrawLabel(dc);
    if (ch->DIGIT)
        DrawDigitBox(dc, m_DigitBox, data, *ch, true);
}

GrpRect CGrpChInfo::DrawNewRows(wxDC& dc, const SPanelData& data, std::int64_t first)
{
    CChCnd* ch = GetChannel(data);
    if (!ch || Empty(m_PanelRect) || m_DigitMode || !data.ring || data.ring->GetCount() <= 0)
        return GrpRect{};
    // The count test above has to come first: clamp needs an upper bound that is not below 0.
    first = std::clamp<std::int64_t>(first, 0, data.ring->GetNewestIndex());
    const GrpPoint a = m_Grp.ToPoint(data.ring->GetRowTime(first), 0.0);
    const GrpPoint b = m_Grp.ToPoint(data.ring->GetNewestTime(), 0.0);
    // Leaves room for the stroke: rows at x 200 and 210 give columns 199 to 211, with the right
    // bound 212 exclusive.
    GrpRect touched{std::min(a.x, b.x) - 1, m_PlotRect.top, std::max(a.x, b.x) + 2, m_PlotRect.bottom};
    touched = Intersect(touched, m_PlotRect);
    dc.SetPen(wxPen(kTrace, 1));
    DrawTrace(dc, data, first, touched);
    DrawLabelAndDigits(dc, data);
    CBoxBatch red;
    AddOutOfScaleBoxes(data, red);
    red.Fill(dc, kOutOfScale);
    // The label, digit box and red frame were drawn too, and they reach beyond the columns in
    // touched, so the whole panel is reported.
    return m_PanelRect;
}

void CGrpChInfo::DrawDigitPanel(wxDC& dc, const GrpRect& panel, const SPanelData& data)
{
    CChCnd* ch = GetChannel(data);
    if (!ch)
        return;
    // Layout work is done once per rectangle. Setting m_DigitMode also makes the wave methods such
    // as PrepareStrip and DrawNewRows decline until Draw lays the panel out again.
    if (!(panel == m_PanelRect) || !m_DigitMode) {
        m_PanelRect = panel;
        m_DigitMode = true;
        m_PlotRect = PlotRectOf(panel);
        m_Title = DigitPanelTitle(m_Name, *ch);
        CreateFonts(RelativeFontSizes(m_Layout, GrpSize{panel.right - panel.left, panel.bottom - panel.top}));
        dc.SetFont(m_SmallFont);
        const wxSize title = dc.GetTextExtent(ToWx(m_Title));
        const SPanelGeometry g = DigitPanelGeometry(panel, GrpSize{title.x, title.y});
        m_TitleBox = g.title;
        m_DigitBox = g.digit;
    }
    CBoxBatch background, light, shade, face;
    AddEdgeBoxes(light, shade, face);
    background.Add(m_PlotRect);
    face.Fill(dc, kEdgeFace);
    light.Fill(dc, kEdgeLight);
    shade.Fill(dc, kEdgeShade);
    background.Fill(dc, kBackground);
    {
        // The block ends this clip before DrawDigitBox sets its own on the same DC.
        CClip clip(dc, m_TitleBox);
        dc.SetFont(m_SmallFont);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetTextForeground(kText);
        dc.DrawText(ToWx(m_Title), m_TitleBox.left, m_TitleBox.top);
    }
    DrawDigitBox(dc, m_DigitBox, data, *ch, false);
}

void CGrpChInfo::AutoScale(const SPanelData& data)
{
    CChCnd* ch = GetChannel(data);
    if (!ch || !data.ring)
        return;
    // No result leaves the scale as it was. The new one goes into the channel itself, and nothing
    // is redrawn here: the next Draw or PrepareStrip finds the difference and renews the mapping
    // and background.
    if (const std::optional<CScale> s = AutoScaleRows(*data.ring, m_DataIndex))
        ch->SEPCHART = *s;
}
