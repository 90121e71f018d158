/*
 * Draws a chart in which several channels share one plot and one time axis, each with its own
 * vertical scale, and lets the user move a channel to another grid line by dragging its marker.
 * DrawView is the centre: it lays out on a size change, then paints background, markers, grid,
 * frame and traces, cut to m_Update. New rows take a shorter way through OnNewData and
 * StepNewData, which extend or shift the picture in the canvas's buffer, or ask for a whole
 * repaint. Markers must be drawn before grid and traces, since both read the marker boxes set
 * there.
 */
#include "monitor/CNewCommonWaveView_Comp.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include "model/IUiServices.h"
#include "model/ui/CWxUiServices.h"
#include "monitor/CBoxBatch.h"
#include "monitor/logic/ChannelPanelLogic.h"

const wxColour CNewCommonWaveView_Comp::kPlotBackground(255, 255, 255);
const wxColour CNewCommonWaveView_Comp::kGridColour(192, 192, 192);

namespace {

// Stands for an open side of a box. Even the difference of two such sides, 1 << 30, still fits in
// an int.
constexpr int kHuge = 1 << 29;

// Boxes are half-open: right and bottom lie just outside, so equal sides already mean no pixels. A
// box turned inside out by Intersect counts as empty too.
bool Empty(const GrpRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Boxes that do not meet give an inverted result, not a zero box: 0..10 and 20..30 in x give left
// 20 and right 10. Test the result with Empty before using its width or height.
GrpRect Intersect(const GrpRect& a, const GrpRect& b)
{
    return GrpRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom)};
}

bool Contains(const GrpRect& r, const wxPoint& p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Red is in the lowest byte, then green, then blue, so 0x0000FF gives pure red.
wxColour ColourOf(std::uint32_t bgr)
{
    return wxColour(static_cast<unsigned char>(bgr & 0xFF), static_cast<unsigned char>((bgr >> 8) & 0xFF),
                    static_cast<unsigned char>((bgr >> 16) & 0xFF));
}

// The returned function holds the DC by reference and the font by copy, so it must not outlive the
// DC. With an invalid font it measures in the font the DC has at the time of the call.
CGrp::TextExtentFn ExtentOn(wxDC& dc, const wxFont& font)
{
    return [&dc, font](const std::string& text) {
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(ToWx(text), &w, &h, nullptr, nullptr, font.IsOk() ? &font : nullptr);
        return GrpSize{w, h};
    };
}

void FillBox(wxDC& dc, const GrpRect& r, const wxColour& colour)
{
    if (Empty(r))
        return;
    // Without this, the rectangle would get an outline in whatever pen was used last.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(ToWxRect(r));
}

constexpr GrpRect kEverywhere{-(1 << 29), -(1 << 29), 1 << 29, 1 << 29};

// One ring of a Windows-style edge: top and left in one colour, bottom and right in
// another; only its part within `within`.
void EdgeRing(wxDC& dc, const GrpRect& r, const wxColour& topLeft, const wxColour& bottomRight,
              const GrpRect& within)
{
    // Below two pixels there is no room for two opposite sides.
    if (r.right - r.left < 2 || r.bottom - r.top < 2)
        return;
    auto part = [&](const GrpRect& a, const GrpRect& b) {
        return GrpRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                       std::min(a.bottom, b.bottom)};
    };
    // Top and left stop one pixel short, so the top-right and bottom-left corners take the other
    // colour. A 10 x 10 box at 0, 0 gets its top line over x 0..8 and its right line at x 9 over
    // the full height.
    FillBox(dc, part(GrpRect{r.left, r.top, r.right - 1, r.top + 1}, within), topLeft);
    FillBox(dc, part(GrpRect{r.left, r.top, r.left + 1, r.bottom - 1}, within), topLeft);
    FillBox(dc, part(GrpRect{r.left, r.bottom - 1, r.right, r.bottom}, within), bottomRight);
    FillBox(dc, part(GrpRect{r.right - 1, r.top, r.right, r.bottom}, within), bottomRight);
}

// Raised (outer and inner raised) or bump (outer raised, inner sunken) edge inside r.
void DrawEdge(wxDC& dc, const GrpRect& r, bool bump, const GrpRect& within = kEverywhere)
{
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_3DLIGHT);
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    const wxColour dark = wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW);
    EdgeRing(dc, r, light, dark, within);
    const GrpRect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    if (bump)
        EdgeRing(dc, inner, shadow, highlight, within);
    else
        EdgeRing(dc, inner, highlight, shadow, within);
}

wxColour OuterBackground()
{
    return wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
}

bool Inside(const GrpRect& inner, const GrpRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The update box reaches the two-pixel edge ring inside r.
bool TouchesRing(const GrpRect& update, const GrpRect& r)
{
    // For r of 0..100 on both axes, an update of 2..98 lies wholly within the ring and gives
    // false, while 1..98 gives true.
    return update.Intersects(r) && !Inside(update, GrpRect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2});
}

void SetClip(wxDC& dc, const GrpRect& r)
{
    // SetClippingRegion intersects with the clip already set, so without this reset the clip could
    // only shrink.
    dc.DestroyClippingRegion();
    dc.SetClippingRegion(ToWxRect(r));
}

} // namespace

// The creation time is later handed to the x labels in DrawGrid.
CNewCommonWaveView_Comp::CNewCommonWaveView_Comp() : m_Created(std::time(nullptr)) {}

CNewCommonWaveView_Comp::~CNewCommonWaveView_Comp()
{
    // The canvas may already be gone. If it still exists it must stop calling this view, so the
    // capture, the painter and each handler bound in CreateCanvas are taken off; a handler added
    // there needs its Unbind here.
    if (CChartCanvas* canvas = m_Canvas.get()) {
        if (canvas->HasCapture())
            canvas->ReleaseMouse();
        canvas->SetPainter(nullptr);
        canvas->Unbind(wxEVT_LEFT_DOWN, &CNewCommonWaveView_Comp::OnLButtonDown, this);
        canvas->Unbind(wxEVT_MOTION, &CNewCommonWaveView_Comp::OnMouseMove, this);
        canvas->Unbind(wxEVT_LEFT_UP, &CNewCommonWaveView_Comp::OnLButtonUp, this);
        canvas->Unbind(wxEVT_MOUSE_CAPTURE_LOST, &CNewCommonWaveView_Comp::OnCaptureLost, this);
        canvas->Unbind(wxEVT_KEY_DOWN, &CNewCommonWaveView_Comp::OnKeyDown, this);
    }
}

CChartCanvas* CNewCommonWaveView_Comp::CreateCanvas(wxWindow* parent)
{
    // The parent window destroys the canvas, as with other wx child windows, so this view does not
    // delete it.
    auto* canvas = new CChartCanvas(parent);
    canvas->SetPainter(this);
    canvas->Bind(wxEVT_LEFT_DOWN, &CNewCommonWaveView_Comp::OnLButtonDown, this);
    canvas->Bind(wxEVT_MOTION, &CNewCommonWaveView_Comp::OnMouseMove, this);
    canvas->Bind(wxEVT_LEFT_UP, &CNewCommonWaveView_Comp::OnLButtonUp, this);
    canvas->Bind(wxEVT_MOUSE_CAPTURE_LOST, &CNewCommonWaveView_Comp::OnCaptureLost, this);
    canvas->Bind(wxEVT_KEY_DOWN, &CNewCommonWaveView_Comp::OnKeyDown, this);
    m_Canvas = canvas;
    return canvas;
}

CCommonWaveChInfo* CNewCommonWaveView_Comp::Channel(std::size_t i) const
{
    // Gives nullptr both for an index past the end and for an empty slot, so callers need just one
    // null check.
    return i < m_Channels.size() ? m_Channels[i].get() : nullptr;
}

GrpSize CNewCommonWaveView_Comp::GetAvgCharSize(wxDC& dc) const
{
    return AvgCharSize(ExtentOn(dc, dc.GetFont()));
}

// ---- layout -------------------------------------------------------------------------------------

void CNewCommonWaveView_Comp::CreateFonts(wxDC&, const GrpRect& client)
{
    const wxSize screen = wxGetDisplaySize();
    const int h = CommonFontHeight(GrpSize{client.right - client.left, client.bottom - client.top},
                                   GrpSize{screen.x, screen.y});
    // Width 0 lets the font keep its natural proportions at the given pixel height. The title is 4
    // pixels taller than the labels.
    m_TitleFont = wxFont(wxFontInfo(wxSize(0, h + 4)).Family(wxFONTFAMILY_ROMAN).Bold());
    m_LabelFont = wxFont(wxFontInfo(wxSize(0, h)).Family(wxFONTFAMILY_TELETYPE));
}

SCommonLayout CNewCommonWaveView_Comp::CalcLayout(wxDC& dc, const GrpRect& client)
{
    // Needs the fonts from CreateFonts, as it measures with both. Besides returning the layout it
    // stores the x label strip and the label character size, which the markers, the grid and
    // StepNewData use later.
    SCommonLayoutIn in;
    in.client = client;
    in.xMinText = m_XFormat.Format(m_XWindow.m_Min);
    in.xMaxText = m_XFormat.Format(m_XWindow.m_Max);
    in.gridCountText = m_YFormat.Format(m_GridCount);
    for (std::size_t i = 0; i < ChannelCount(); ++i)
        if (const CCommonWaveChInfo* ch = Channel(i); ch && ch->GetVisible())
            in.longestName = std::max(in.longestName, ch->GetName().size());
    const SCommonLayout layout = CalcCommonLayout(in, ExtentOn(dc, m_LabelFont), ExtentOn(dc, m_TitleFont));
    m_XLabelStrip = layout.xLabelStrip;
    m_LabelChar = layout.labelChar;
    return layout;
}

// ---- drawing ------------------------------------------------------------------------------------

bool CNewCommonWaveView_Comp::InUpdate(const GrpRect& r) const
{
    return r.Intersects(m_Update);
}

void CNewCommonWaveView_Comp::RenderAll(wxDC& dc, const wxSize& size)
{
    const GrpRect client{0, 0, size.x, size.y};
    // Passing the client box as the update box as well makes DrawView draw everything.
    DrawView(dc, client, client);
}

void CNewCommonWaveView_Comp::DrawView(wxDC& dc, const GrpRect& client, const GrpRect& update)
{
    // Fonts and layout are worked out only when the client box differs from the last draw.
    // StepNewData passes m_ClientBox itself, so the strips it draws keep the plot box of the
    // picture they are added to.
    if (!(client == m_ClientBox)) {
        m_ClientBox = client;
        CreateFonts(dc, client);
        m_PlotBox = CalcLayout(dc, client).plot;
    }
    m_Update = Intersect(update, client);
    if (Empty(m_Update))
        return;
    // Boxes are cut to the update box; the clip is for lines, texts and traces.
    dc.DestroyClippingRegion();
    // An update wholly inside the plot needs no outer background, because the plot fill below
    // covers it.
    if (!Inside(m_Update, m_PlotBox))
        FillBox(dc, m_Update, OuterBackground());
    if (TouchesRing(m_Update, client))
        DrawEdge(dc, client, false, m_Update);
    FillBox(dc, Intersect(m_PlotBox, m_Update), kPlotBackground);
    SetClip(dc, m_Update);

    const int n = std::max(m_GridCount, 1);
    for (std::size_t i = 0; i < ChannelCount(); ++i) {
        CCommonWaveChInfo* ch = Channel(i);
        if (!ch)
            continue;
        // A hidden channel, or one for which MakeChScale gives no scale, gets an empty plot
        // rectangle, so the one from an earlier draw does not stay in its map.
        const std::optional<CScale> s = ch->GetVisible() ? ch->MakeChScale(n) : std::nullopt;
        ch->m_Grp.SetPlotRect(s ? m_PlotBox : GrpRect{});
        if (s)
            ch->m_Grp.SetScale(m_XWindow.m_Min, s->m_Min, m_XWindow.m_Max, s->m_Max, 1, 0);
    }
    m_GridMap.SetPlotRect(m_PlotBox);
    m_GridMap.SetScale(m_XWindow.m_Min, 0.0, m_XWindow.m_Max, n, 0, 0);

    DrawChannelMarkers(dc, m_GridMap, m_PlotBox);
    DrawGrid(dc, m_GridMap);
    DrawFrame(dc, m_PlotBox);

    const GrpRect part = Intersect(m_Update, m_PlotBox);
    const CMonitorPeakRingBuf* ring = GetDataSource();
    if (!Empty(part) && ring && ring->GetCount() > 0 && m_GridMap.IsValid()) {
        // Turns the left edge of the update box back into a time, so that drawing can start at the
        // rows near it. With m_XOrg 100, m_Left 50, m_XScale 2 and part.left 70, x is 100 + 20 / 2
        // = 110.
        const double x = m_GridMap.m_XOrg + (part.left - m_GridMap.m_Left) / m_GridMap.m_XScale;
        DrawTraces(dc, TraceFirstRow(x, ring->GetStartTime(), ring->GetRowInterval(), ring->GetNewestIndex()));
    }
    dc.DestroyClippingRegion();
}

void CNewCommonWaveView_Comp::DrawMarker(wxDC& dc, const CCommonWaveChInfo& ch, const GrpRect& b, bool selected,
                                         bool dragColours)
{
    // The marker is moved left by a fifth of its height, 4 pixels for a height of 20, and a short
    // line bridges the gap to b.right. The drag image is a bitmap of exactly the box's size with
    // no room for this, so k is 0 there.
    const int k = dragColours ? 0 : (b.bottom - b.top) / 5;
    const GrpRect box{b.left - k, b.top, b.right - k, b.bottom};
    const wxColour colour = ColourOf(ch.GetColor());
    const wxColour outline = dragColours ? *wxBLACK : colour;
    // A selected marker is filled with its channel's colour and lettered in white; an unselected
    // one is white with coloured text. The drag image stays white with black text even when
    // selected, which then only adds the bump edge.
    const wxColour fill = (selected && !dragColours) ? colour : *wxWHITE;
    dc.SetPen(wxPen(outline, 1));
    dc.SetBrush(wxBrush(fill));
    dc.DrawRectangle(ToWxRect(box));
    if (selected)
        DrawEdge(dc, box, true);
    const int mid = (box.top + box.bottom) / 2;
    if (k > 0) {
        dc.SetPen(wxPen(outline, 1));
        dc.DrawLine(box.right, mid, box.right + k, mid);
    }
    dc.SetFont(m_LabelFont);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(dragColours ? *wxBLACK : (selected ? *wxWHITE : colour));
    const wxString name = ToWx(ch.GetName());
    const wxSize sz = dc.GetTextExtent(name);
    dc.DrawText(name, box.left + 5, mid - sz.y / 2);
}

void CNewCommonWaveView_Comp::DrawChannelMarkers(wxDC& dc, const CGrp&, const GrpRect& plot)
{
    // Works in two passes: the first sets the boxes and notes which grid lines have a marker, the
    // second draws. The selection is repaired in between, because it decides how each marker
    // looks.
    const std::size_t count = ChannelCount();
    std::vector<SMarkerLine> lines;
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        CCommonWaveChInfo* ch = Channel(i);
        if (!ch)
            continue;
        std::optional<double> y;
        if (ch->GetVisible() && ch->m_Grp.IsValid())
            y = ch->m_Grp.MapY(ch->GetZeroPos());
        const std::optional<GrpRect> box = MarkerBox(y, m_ClientBox, plot, m_LabelChar);
        // An empty box means the channel has no marker. The second pass, the traces, the hit test
        // and the Tab key all skip the channel by this test.
        ch->m_MarkerBox = box ? *box : GrpRect{};
        lines.push_back(SMarkerLine{ch->GetGridNo(), box.has_value()});
    }
    // m_Selected is a grid line number, not a channel index, so two channels on the same line are
    // both drawn as selected.
    const int repaired = RepairSelection(m_Selected, lines);
    if (repaired != m_Selected)
        SelectGridLine(repaired);
    for (std::size_t i = 0; i < count; ++i) {
        CCommonWaveChInfo* ch = Channel(i);
        if (!ch || Empty(ch->m_MarkerBox))
            continue;
        const GrpRect& b = ch->m_MarkerBox;
        const int k = (b.bottom - b.top) / 5;
        // The tested area is wider than the box, since DrawMarker goes k pixels further left and
        // its connecting line reaches b.right.
        if (InUpdate(GrpRect{b.left - k, b.top, b.right + 1, b.bottom}))
            DrawMarker(dc, *ch, b, ch->GetGridNo() == m_Selected, false);
    }
}

void CNewCommonWaveView_Comp::DrawLabelText(wxDC& dc, const std::string& text, int x, int bottom,
                                            bool rightAligned)
{
    const int h = m_LabelChar.cy;
    // A cheap test before the text is measured: its width is still unknown, so the side it grows
    // towards is left open. The text ends at x when right-aligned and starts there otherwise;
    // bottom is its lower edge either way.
    const GrpRect rough = rightAligned ? GrpRect{-kHuge, bottom - h - 2, x + 1, bottom + 2}
                                       : GrpRect{x - 1, bottom - h - 2, kHuge, bottom + 2};
    if (!InUpdate(rough))
        return;
    const wxString s = ToWx(text);
    const wxSize sz = dc.GetTextExtent(s);
    dc.DrawText(s, rightAligned ? x - sz.x : x, bottom - sz.y);
}

void CNewCommonWaveView_Comp::DrawGrid(wxDC& dc, const CGrp& gridMap)
{
    const GrpRect& plot = m_PlotBox;
    // Lines and ticks are one-pixel boxes filled in one call per colour.
    CBoxBatch grey, black;
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetFont(m_LabelFont);

    // 1. Vertical lines and the x labels.
    std::vector<GrpRect> columns;
    XGridBoxes(gridMap, m_XWindow.m_Step, m_Update, columns);
    grey.Add(columns);
    const int c = m_LabelChar.cx, h = m_LabelChar.cy;

    // 2. The label step.
    const int n = std::max(m_GridCount, 1);
    const int e = c / 2;
    // Only lines whose number is a multiple of f are labelled for a selected channel. LabelStep
    // must give at least 1 here, because f is used as a divisor below.
    const int f = LabelStep(h, plot.bottom - plot.top, n);

    // Takes the two x ends in either order and includes both, hence the + 1.
    auto box = [&](CBoxBatch& batch, int x1, int x2, int y, int thick) {
        const GrpRect r = Intersect(GrpRect{std::min(x1, x2), y, std::max(x1, x2) + 1, y + thick}, m_Update);
        batch.Add(r);
    };
    struct SText {
        std::string text;
        int x, bottom;
        bool right;
        wxColour colour;
    };
    // Texts are collected here and drawn last, so the lines are not painted over them.
    std::vector<SText> texts;

    // 3. The selected channel's lines, numbers and values.
    const CCommonWaveChInfo* sel = nullptr;
    // The loop does not stop at the first match: when channels share the selected line the last
    // one wins, in agreement with the hit test in OnLButtonDown, which searches from the end.
    for (std::size_t i = 0; i < ChannelCount(); ++i)
        if (const CCommonWaveChInfo* ch = Channel(i); ch && !Empty(ch->m_MarkerBox) && ch->GetGridNo() == m_Selected)
            sel = ch;
    if (sel) {
        const double d = sel->GetDivision(), z = sel->GetZeroPos();
        const int g = sel->GetGridNo();
        for (int i = 0; i <= n; ++i) {
            const int y = static_cast<int>(sel->m_Grp.MapY(z + d * (g - i)));
            if (i > 0)
                box(grey, plot.left, plot.right - 1, y, 1);
            if (i % f)
                continue;
            box(black, plot.left - e - 2, plot.left - 2, y, 1);
            box(black, plot.right + 1, plot.right + e + 1, y, 1);
            texts.push_back(SText{std::to_string(i), plot.left - 2 * e - 2, y + h / 2, true, *wxBLACK});
            texts.push_back(SText{m_YFormat.Format(z + d * (g - i)), plot.right + c + e + 2, y + h / 2, false, *wxBLACK});
        }
    } else if (f <= 2) {
        // 4. No selection: the labelled band of every visible channel.
        for (std::size_t k = 0; k < ChannelCount(); ++k) {
            const CCommonWaveChInfo* ch = Channel(k);
            // A channel whose zero line lies above the top of the plot gets no band either.
            if (!ch || !ch->m_Grp.IsValid() || ch->m_Grp.MapY(ch->GetZeroPos()) < plot.top)
                continue;
            const double d = ch->GetDivision(), z = ch->GetZeroPos();
            const int g = ch->GetGridNo();
            const wxColour colour = ColourOf(ch->GetColor());
            CBoxBatch own;
            for (const SBandLine& l : BandLines(g, m_LabelSpan, f, n)) {
                // The row comes from the shared map here, so the bands of different channels fall
                // on the same grid lines.
                const int y = static_cast<int>(gridMap.MapY(l.line));
                const int thick = l.boundary ? 2 : 1;
                box(grey, plot.left, plot.right - 1, y, thick);
                box(grey, plot.left - e - 2, plot.left - 2, y, thick);
                box(own, plot.right + 1, plot.right + e + 1, y, thick);
                texts.push_back(SText{std::to_string(l.line), plot.left - 2 * e - 2, y + h / 2, true, *wxBLACK});
                if (!l.boundary)
                    texts.push_back(SText{m_YFormat.Format(z + d * (g - l.line)), plot.right + c + e + 2, y + h / 2,
                                          false, colour});
            }
            // Filled inside the loop because these ticks have this channel's colour, while the
            // grey boxes gather over all the channels.
            own.Fill(dc, colour);
        }
    }
    grey.Fill(dc, kGridColour);
    black.Fill(dc, *wxBLACK);
    for (const SText& t : texts) {
        dc.SetTextForeground(t.colour);
        DrawLabelText(dc, t.text, t.x, t.bottom, t.right);
    }
    dc.SetTextForeground(*wxBLACK);
    if (InUpdate(GrpRect{m_ClientBox.left, plot.bottom, m_ClientBox.right, m_ClientBox.bottom})) {
        // A copy, so that gridMap stays as it is whatever DrawXLabels does to its map.
        CGrp xMap = gridMap;
        // One label for every m_Count grid steps: a step of 2 with a count of 5 gives a label
        // every 10. A count of 0 is taken as 1, otherwise the label step would be 0.
        const double labelStep = m_XWindow.m_Step * std::max(m_XWindow.m_Count, 1);
        xMap.DrawXLabels(dc, m_XFormat, 1, labelStep, m_XUnitText, m_Created, true, true);
    }
}

void CNewCommonWaveView_Comp::DrawFrame(wxDC& dc, const GrpRect& plot)
{
    // The two-pixel edge lies just outside the plot box, so an update strip within the plot does
    // not touch it and the frame is left alone.
    const GrpRect r{plot.left - 2, plot.top - 2, plot.right + 2, plot.bottom + 2};
    if (TouchesRing(m_Update, r) && !Empty(plot))
        DrawEdge(dc, r, true);
}

void CNewCommonWaveView_Comp::DrawTraces(wxDC& dc, std::int64_t firstRow)
{
    const CMonitorPeakRingBuf* ring = GetDataSource();
    if (!ring || firstRow < 0)
        return;
    // One pixel row is added at the bottom, because points at y = m_PlotBox.bottom would be cut
    // off by the half-open box.
    const GrpRect area = Intersect(GrpRect{m_PlotBox.left, m_PlotBox.top, m_PlotBox.right, m_PlotBox.bottom + 1},
                                   m_Update);
    if (Empty(area))
        return;
    SetClip(dc, area);
    // Held over the whole loop so that the traces show one state of the ring, provided the writer
    // takes the same lock.
    std::lock_guard<std::mutex> lock(ring->GetLock());
    for (std::size_t i = 0; i < ChannelCount(); ++i) {
        const CCommonWaveChInfo* ch = Channel(i);
        if (!ch || Empty(ch->m_MarkerBox) || !ch->GetVisible())
            continue;
        EnvelopePoints(ch->m_Grp, *ring, ch->GetNumber(), firstRow, m_Points);
        // A line needs two points; a channel with fewer leaves no mark.
        if (m_Points.size() < 2)
            continue;
        // Both point lists are members, so their storage is reused from channel to channel and
        // from draw to draw.
        m_WxPoints.resize(m_Points.size());
        for (std::size_t p = 0; p < m_Points.size(); ++p) m_WxPoints[p] = wxPoint(m_Points[p].x, m_Points[p].y);
        dc.SetPen(wxPen(ColourOf(ch->GetColor()), 1));
        dc.DrawLines(static_cast<int>(m_WxPoints.size()), m_WxPoints.data());
    }
    // Back from the trace area to the whole update box, for what is drawn next.
    SetClip(dc, m_Update);
}

// ---- new rows -----------------------------------------------------------------------------------

SScrollPlan CNewCommonWaveView_Comp::PlanNewRows(std::int64_t a, bool laidOut)
{
    // The ring must not be null here; both callers test the data source before the call.
    const CMonitorPeakRingBuf* ring = GetDataSource();
    SScrollInput in;
    in.newestTime = ring->GetNewestTime();
    in.firstRowTime = ring->GetRowTime(a);
    in.xStart = m_XWindow.m_Min;
    in.xEnd = m_XWindow.m_Max;
    // Without a valid layout there is no pixel scale, so 0 is passed rather than a stale or unset
    // value.
    in.pixPerSec = laidOut ? m_GridMap.m_XScale : 0.0;
    in.plotWidth = laidOut ? m_PlotBox.right - m_PlotBox.left : 0;
    in.minShift = m_MinScroll;
    const SScrollPlan plan = PlanScroll(in);
    // The x window moves here, before anything is drawn. From now on the picture in the buffer may
    // lag behind it, so the caller has to shift, extend or redraw the picture before it is shown.
    if (plan.kind != ScrollKind::Nothing) {
        m_XWindow.m_Min = plan.xStart;
        m_XWindow.m_Max = plan.xEnd;
    }
    return plan;
}

// The result tells the caller what is left to do: an empty step needs nothing, whole asks for a
// full repaint, and otherwise refresh lists the boxes already drawn into dc that must be brought
// to the screen.
SCommonStep CNewCommonWaveView_Comp::StepNewData(wxDC& dc, std::int64_t startRow, std::int64_t wraps)
{
    SCommonStep step;
    const CMonitorPeakRingBuf* ring = GetDataSource();
    if (!ring)
        return step;
    const std::int64_t newest = ring->GetNewestIndex();
    // Keeps the start row within 0..newest, so 120 with a newest row of 99 becomes 99. The upper
    // bound is raised to 0 for an empty ring, because std::clamp requires that it is not below the
    // lower one.
    const std::int64_t a = std::clamp<std::int64_t>(startRow, 0, std::max<std::int64_t>(newest, 0));
    const bool laidOut = m_GridMap.IsValid() && !Empty(m_PlotBox) && !Empty(m_ClientBox);
    const SScrollPlan plan = PlanNewRows(a, laidOut);
    if (plan.kind == ScrollKind::Nothing)
        return step;
    // The short ways below build on the picture already in the buffer. They need a valid layout
    // and a wrap count below the ring's capacity; otherwise everything is drawn again.
    if (plan.kind == ScrollKind::FullRedraw || !laidOut || wraps >= ring->GetCapacity()) {
        step.whole = true;
        return step;
    }
    const double newestTime = ring->GetNewestTime();
    if (plan.kind == ScrollKind::DrawInPlace) {
        if (newest < 0)
            return step;
        // DrawTraces cuts to m_Update, which is set by hand because this path does not go through
        // DrawView.
        m_Update = GrpRect{m_PlotBox.left, m_PlotBox.top, m_PlotBox.right, m_PlotBox.bottom + 1};
        // Limited to one pixel outside the plot before the cast, because casting a double that
        // does not fit in an int is undefined. A result that is not finite falls back to the
        // plot's left edge.
        auto column = [&](double t) {
            const double x = m_GridMap.MapX(t);
            return std::isfinite(x) ? static_cast<int>(std::clamp(x, m_PlotBox.left - 1.0, m_PlotBox.right + 1.0))
                                    : m_PlotBox.left;
        };
        const int x0 = column(ring->GetRowTime(a));
        const int x1 = column(newestTime) + 1;
        DrawTraces(dc, a);
        dc.DestroyClippingRegion();
        // Slightly wider than the new columns so that the line ends are covered, then cut to the
        // same area that DrawTraces may paint, including its extra bottom row.
        const GrpRect r = Intersect(GrpRect{x0 - 1, m_PlotBox.top, x1 + 2, m_PlotBox.bottom + 1},
                                    GrpRect{m_PlotBox.left, m_PlotBox.top, m_PlotBox.right, m_PlotBox.bottom + 1});
        if (!Empty(r))
            step.refresh.push_back(r);
        return step;
    }
    // Shift the plot left, then draw the uncovered strip and the x labels.
    const GrpRect& p = m_PlotBox;
    // With a plot 400 wide and a shift of 10, w is 390: the columns from 10 on move to the left
    // edge, and plan.strip says how much is then drawn anew at the right.
    const int w = p.right - p.left - plan.shift;
    SetClip(dc, p);
    dc.Blit(p.left, p.top, w, p.bottom - p.top, &dc, p.left + plan.shift, p.top);
    dc.DestroyClippingRegion();
    const GrpRect strip{p.right - plan.strip, p.top, p.right, p.bottom};
    // PlanNewRows has already moved the x window, so DrawView maps this strip at the new times and
    // it joins the shifted part.
    DrawView(dc, m_ClientBox, strip);
    // The x labels move; left of the first one's reach (the markers) nothing changes.
    const int reach = static_cast<int>(m_XFormat.Format(m_XWindow.m_Min).size()) / 2 + 2;
    GrpRect labels = m_XLabelStrip;
    // A text of 8 characters gives a reach of 8 / 2 + 2 = 6, so the redrawn part starts no more
    // than 6 character widths left of the plot.
    labels.left = std::max(labels.left, p.left - reach * m_LabelChar.cx);
    DrawView(dc, m_ClientBox, labels);
    step.refresh.push_back(p);
    step.refresh.push_back(labels);
    return step;
}

void CNewCommonWaveView_Comp::OnNewData(std::int64_t startRow, std::int64_t wraps)
{
    CChartCanvas* canvas = m_Canvas.get();
    if (!GetDataSource() || !canvas)
        return;
    // A canvas that still waits for a full render has no picture to extend, so its buffer is not
    // drawn on.
    wxMemoryDC* dc = canvas->NeedsRender() ? nullptr : canvas->BufferDC();
    if (!dc) {
        // Not drawn (yet or since a size change): the x window follows the newest row and
        // the next paint draws everything.
        const CMonitorPeakRingBuf* ring = GetDataSource();
        const std::int64_t a = std::clamp<std::int64_t>(startRow, 0, std::max<std::int64_t>(ring->GetNewestIndex(), 0));
        PlanNewRows(a, false);
        RepaintWhole();
        return;
    }
    const SCommonStep step = StepNewData(*dc, startRow, wraps);
    if (step.whole) {
        RepaintWhole();
        return;
    }
    for (const GrpRect& r : step.refresh) canvas->RefreshRect(ToWxRect(r), false);
    // Update paints at once instead of waiting for the event loop, so the trace keeps pace with
    // the data.
    if (!step.refresh.empty())
        canvas->Update();
}

void CNewCommonWaveView_Comp::RepaintWhole()
{
    CChartCanvas* canvas = m_Canvas.get();
    if (!canvas)
        return;
    // Update paints at once, so the buffer has to be invalidated before it. Refresh(false) leaves
    // the background unerased, which avoids flicker.
    canvas->Invalidate();
    canvas->Refresh(false);
    canvas->Update();
}

// ---- AutoScale ----------------------------------------------------------------------------------

void CNewCommonWaveView_Comp::AutoScale()
{
    const CMonitorPeakRingBuf* ring = GetDataSource();
    if (!ring)
        return;
    std::vector<CCommonWaveChInfo*> visible;
    for (std::size_t i = 0; i < ChannelCount(); ++i)
        if (CCommonWaveChInfo* ch = Channel(i); ch && ch->GetVisible())
            visible.push_back(ch);
    if (visible.empty())
        return;
    const SBandPlan plan = AutoScaleBands(static_cast<int>(visible.size()), std::max(m_GridCount, 1));
    // Kept for DrawGrid, so that the bands it labels have the span used for the scaling here.
    m_LabelSpan = plan.span;
    std::vector<SMinMax> running(visible.size(), SMinMax{0.0, 0.0});
    {
        // Only the copying is done under the lock; the scales are worked out after its release,
        // which keeps the wait of other threads short.
        std::lock_guard<std::mutex> lock(ring->GetLock());
        const std::vector<SMinMax>& table = ring->GetRunning();
        for (std::size_t k = 0; k < visible.size(); ++k) {
            const int col = visible[k]->GetNumber();
            // A channel whose number has no column in the table stays at the initial 0..0.
            if (col >= 0 && col < static_cast<int>(table.size()))
                running[k] = table[static_cast<std::size_t>(col)];
        }
    }
    for (std::size_t k = 0; k < visible.size(); ++k) {
        // No value yet (a table just reset) or nothing finite: the trace keeps its place.
        const std::optional<SDivZero> dz = AutoScaleDivZero(running[k].min, running[k].max, plan.span);
        if (!dz)
            continue;
        visible[k]->SetDivision(dz->division);
        visible[k]->SetZeroPos(dz->zeroPos);
        // plan.lines is indexed by the place among the visible channels, so hidden ones use up no
        // line. If channels 0, 2 and 5 are visible, channel 5 takes lines[2].
        visible[k]->SetGridNo(static_cast<std::int16_t>(plan.lines[k]));
    }
    // The selected line may no longer belong to a channel after this; the repaint passes the new
    // lines to RepairSelection.
    RepaintWhole();
}

// ---- marker drag --------------------------------------------------------------------------------

void CNewCommonWaveView_Comp::RefreshBox(const GrpRect& r)
{
    if (CChartCanvas* canvas = m_Canvas.get(); canvas && !Empty(r))
        canvas->RefreshRect(ToWxRect(r), false);
}

void CNewCommonWaveView_Comp::OnLButtonDown(wxMouseEvent& event)
{
    CChartCanvas* canvas = m_Canvas.get();
    if (canvas && canvas->AcceptsFocus())
        canvas->SetFocus();
    const wxPoint p = event.GetPosition();
    if (Contains(m_PlotBox, p) || m_Dragging) {
        event.Skip();
        return;
    }
    std::optional<std::size_t> hit;
    // Searched from the end because later markers are drawn over earlier ones, so the one on top
    // under the pointer is taken.
    for (std::size_t i = ChannelCount(); i-- > 0;)
        if (const CCommonWaveChInfo* ch = Channel(i); ch && !Empty(ch->m_MarkerBox) && Contains(ch->m_MarkerBox, p)) {
            hit = i;
            break;
        }
    if (!hit)
        return;
    CCommonWaveChInfo* ch = Channel(*hit);
    m_SelChangedAtDown = false;
    if (ch->GetGridNo() != m_Selected) {
        SelectGridLine(ch->GetGridNo());
        // The press alone has changed the selection, so the end of the drag needs a whole repaint
        // even if the marker returns to its old line.
        m_SelChangedAtDown = true;
    }
    // The drag image: the marker in drag colours on the outer background.
    const GrpRect& b = ch->m_MarkerBox;
    m_DragImage = wxBitmap(std::max(b.right - b.left, 1), std::max(b.bottom - b.top, 1), 24);
    {
        // The block ends the memory DC before the bitmap is used elsewhere, since wx does not
        // allow drawing a bitmap that is still selected into another DC.
        wxMemoryDC mem(m_DragImage);
        mem.SetBackground(wxBrush(OuterBackground()));
        mem.Clear();
        // The box is moved to 0, 0, because the bitmap has its own origin and DrawMarker draws at
        // the coordinates it is given.
        m_Update = GrpRect{0, 0, b.right - b.left, b.bottom - b.top};
        DrawMarker(mem, *ch, m_Update, true, true);
        m_Update = m_ClientBox;
    }
    m_DragIndex = *hit;
    m_DragRect = b;
    m_DragPoint = p;
    m_Dragging = true;
    m_LastDragRefresh.clear();
    // With the mouse captured, moves and the release reach the canvas even when the pointer is
    // outside its window.
    if (canvas && !canvas->HasCapture())
        canvas->CaptureMouse();
    RefreshBox(m_DragRect);
}

void CNewCommonWaveView_Comp::OnMouseMove(wxMouseEvent& event)
{
    if (!m_Dragging) {
        event.Skip();
        return;
    }
    const wxPoint p = event.GetPosition();
    // The box follows the pointer step by step, and only vertically: from y 100 to 104 and then to
    // 101 it moves by 4 and then by -3.
    const int dy = p.y - m_DragPoint.y;
    m_DragPoint = p;
    if (dy == 0)
        return;
    const GrpRect old = m_DragRect;
    m_DragRect.top += dy;
    m_DragRect.bottom += dy;
    m_LastDragRefresh = {old, m_DragRect};
    // The old place is refreshed to bring back the chart beneath, the new one to show the image.
    RefreshBox(old);
    RefreshBox(m_DragRect);
}

void CNewCommonWaveView_Comp::PaintOver(wxDC& dc)
{
    // DrawView does not draw this image, so moving it takes a refresh of two boxes and no new
    // rendering of the chart.
    if (m_Dragging && m_DragImage.IsOk())
        dc.DrawBitmap(m_DragImage, m_DragRect.left, m_DragRect.top, false);
}

void CNewCommonWaveView_Comp::EndDrag()
{
    // Kept before the state is cleared, as the place of the last image must still be refreshed at
    // the end.
    const GrpRect last = m_DragRect;
    m_Dragging = false;
    m_DragImage = wxBitmap();
    m_DragRect = GrpRect{};
    // m_Dragging is already false at this point, so a mouse event that comes with the release
    // finds no drag to act on.
    if (CChartCanvas* canvas = m_Canvas.get(); canvas && canvas->HasCapture())
        canvas->ReleaseMouse();
    RefreshBox(last);
}

void CNewCommonWaveView_Comp::OnLButtonUp(wxMouseEvent& event)
{
    if (!m_Dragging) {
        event.Skip();
        return;
    }
    // The centre of the dragged box decides the line, not the pointer, so it makes no difference
    // where the marker was grabbed.
    const int y = (m_DragRect.top + m_DragRect.bottom) / 2;
    const int g = DropGridLine(y, m_PlotBox.top, m_PlotBox.bottom, std::max(m_GridCount, 1));
    bool changed = false;
    if (CCommonWaveChInfo* ch = Channel(m_DragIndex); ch && g != ch->GetGridNo()) {
        ch->SetGridNo(static_cast<std::int16_t>(g));
        // The stored box moves to the new line at once and is right even before the next draw: a
        // box 20 high on a line at y 150 becomes 140..160.
        const int centre = static_cast<int>(m_GridMap.MapY(g));
        const int half = (ch->m_MarkerBox.bottom - ch->m_MarkerBox.top) / 2;
        ch->m_MarkerBox.top = centre - half;
        ch->m_MarkerBox.bottom = centre + half;
        SelectGridLine(g);
        changed = true;
    }
    // EndDrag clears m_DragRect, so it may run only after the drop line was taken from it.
    EndDrag();
    if (changed || m_SelChangedAtDown) {
        RepaintWhole();
    } else {
        // Only the area outside the plot, where the image was.
        const GrpRect& c = m_ClientBox;
        const GrpRect& p = m_PlotBox;
        // The bands above and below take the full width, those at the left and right only the
        // plot's height, so the four do not overlap.
        RefreshBox(GrpRect{c.left, c.top, c.right, p.top});
        RefreshBox(GrpRect{c.left, p.bottom, c.right, c.bottom});
        RefreshBox(GrpRect{c.left, p.top, p.left, p.bottom});
        RefreshBox(GrpRect{p.right, p.top, c.right, p.bottom});
    }
    m_SelChangedAtDown = false;
    // Called after each drag that ends with a button release, also when the line stayed the same.
    OnChannelChanged();
}

// wx requires a window that captures the mouse to handle this event.
void CNewCommonWaveView_Comp::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    if (!m_Dragging)
        return;
    // Capture taken away (a dialog opened): the drag ends and nothing changes.
    EndDrag();
    // The selection made by the press stays, so the markers and the grid numbers have to be drawn
    // for it.
    if (m_SelChangedAtDown)
        RepaintWhole();
    m_SelChangedAtDown = false;
}

// Ends a drag from outside the mouse handlers. The channel keeps its line, and neither a whole
// repaint nor OnChannelChanged follows; a selection changed by the press stays as well.
void CNewCommonWaveView_Comp::CancelDrag()
{
    if (!m_Dragging)
        return;
    EndDrag();
    m_SelChangedAtDown = false;
}

// ---- keys ---------------------------------------------------------------------------------------

void CNewCommonWaveView_Comp::OnKeyDown(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_TAB: {
        // Tab moves between grid lines, since the selection is a line number. Channels without a
        // marker are left out, as selecting one would show nothing.
        std::vector<int> lines;
        for (std::size_t i = 0; i < ChannelCount(); ++i)
            if (const CCommonWaveChInfo* ch = Channel(i); ch && !Empty(ch->m_MarkerBox))
                lines.push_back(ch->GetGridNo());
        const std::optional<int> next =
            ChannelCount() == 0 ? std::nullopt
                                : NextMarkerLine(m_Selected, lines, std::max(m_GridCount, 1), !event.ShiftDown());
        if (!next) {
            Ui().Beep();
            return;
        }
        SelectGridLine(*next);
        // A whole repaint, because the numbers and values beside the plot belong to the selected
        // channel and change with it.
        RepaintWhole();
        return;
    }
    // Swallowed on purpose: without Skip the arrow keys do not reach wx's default handling.
    case WXK_LEFT:
    case WXK_RIGHT: return;
    default: event.Skip(); return;
    }
}
