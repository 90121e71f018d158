#include "monitor/CGrpChInfo.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/pen.h>
#include <wx/region.h>

#include "model/CChCnd.h"
#include "model/ui/CWxUiServices.h"

const wxColour CGrpChInfo::kBackground(0, 0, 0);
const wxColour CGrpChInfo::kText(0, 255, 0);
const wxColour CGrpChInfo::kTrace(255, 255, 0);
const wxColour CGrpChInfo::kGrid(64, 64, 64);
const wxColour CGrpChInfo::kOutOfScale(255, 0, 0);

namespace {

wxRect ToWxRect(const GrpRect& r)
{
    return wxRect(r.left, r.top, std::max(r.right - r.left, 0), std::max(r.bottom - r.top, 0));
}

GrpRect Intersect(const GrpRect& a, const GrpRect& b)
{
    GrpRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

bool Empty(const GrpRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Clipping to a rectangle for the lifetime of the object.
class CClip {
public:
    CClip(wxDC& dc, const wxRegion& region) : m_Dc(dc)
    {
        dc.DestroyClippingRegion();
        dc.SetDeviceClippingRegion(region);
    }
    CClip(wxDC& dc, const GrpRect& r) : CClip(dc, wxRegion(ToWxRect(r))) {}
    ~CClip() { m_Dc.DestroyClippingRegion(); }

private:
    wxDC& m_Dc;
};

} // namespace

wxFont PanelFont(int pixelHeight, bool bold, int pixelWidth)
{
    wxFontInfo info(wxSize(std::max(pixelWidth, 0), std::max(pixelHeight, 1)));
    info.Family(wxFONTFAMILY_TELETYPE);
    if (bold)
        info.Bold();
    return wxFont(info);
}

CGrpChInfo::CGrpChInfo(const SChRef& ref, int dataIndex, const std::string& name, int layout)
    : m_Ref(ref), m_DataIndex(dataIndex), m_Layout(layout >= 1 && layout <= 3 ? layout : 3), m_Name(name)
{
}

CChCnd* CGrpChInfo::GetChannel(const SPanelData& data) const
{
    return data.conds ? ResolveChannel(*data.conds, m_Ref) : nullptr;
}

std::optional<SValueEntry> CGrpChInfo::ValueEntry(const SPanelData& data) const
{
    if (!data.values || m_DataIndex < 0 || m_DataIndex >= static_cast<int>(data.values->size()))
        return std::nullopt;
    const SCurValue& v = (*data.values)[static_cast<std::size_t>(m_DataIndex)];
    return SValueEntry{v.min, v.max, v.cur};
}

void CGrpChInfo::CreateFonts(const SPanelFontSizes& sizes)
{
    m_SmallFont = PanelFont(sizes.small, false);
    m_ValueFont = PanelFont(sizes.value, true, sizes.valueWidth);
    m_LimitsFont = PanelFont(sizes.limits, true);
}

void CGrpChInfo::SetMapping(const CScale& axis, const CChCnd& ch)
{
    if (m_Grp.m_XMin != axis.m_Min || m_Grp.m_XMax != axis.m_Max || m_Grp.m_YMin != ch.SEPCHART.m_Min ||
        m_Grp.m_YMax != ch.SEPCHART.m_Max || !m_Grp.m_FlipY)
        m_Grp.SetScale(axis.m_Min, ch.SEPCHART.m_Min, axis.m_Max, ch.SEPCHART.m_Max, 1, 0);
}

void CGrpChInfo::Layout(wxDC& dc, const GrpRect& panel, const CScale& axis, const CChCnd& ch,
                        const SPanelData& data)
{
    m_PanelRect = panel;
    m_DigitMode = false;
    m_Title = WavePanelTitle(m_Name, ch, m_Format);
    m_PlotRect = PlotRectOf(panel);
    m_Grp.SetPlotRect(m_PlotRect);
    m_Grp.SetScale(axis.m_Min, ch.SEPCHART.m_Min, axis.m_Max, ch.SEPCHART.m_Max, 1, 0);
    CreateFonts(FixedFontSizes(m_Layout, GrpSize{panel.right - panel.left, panel.bottom - panel.top}, data.screen));
    dc.SetFont(m_SmallFont);
    const wxSize title = dc.GetTextExtent(ToWx(m_Title));
    const wxSize digits = dc.GetTextExtent("0123456789.");
    const SPanelGeometry g = WavePanelGeometry(panel, GrpSize{title.x, title.y}, GrpSize{digits.x, digits.y});
    m_TitleBox = g.title;
    m_DigitBox = g.digit;
}

void CGrpChInfo::DrawEdge(wxDC& dc) const
{
    const GrpRect& r = m_PanelRect;
    if (Empty(r))
        return;
    const wxPen light(wxColour(255, 255, 255), 1), shade(wxColour(128, 128, 128), 1), face(wxColour(192, 192, 192), 1);
    dc.SetPen(light);
    dc.DrawLine(r.left, r.top, r.right - 1, r.top);
    dc.DrawLine(r.left, r.top, r.left, r.bottom - 1);
    dc.SetPen(shade);
    dc.DrawLine(r.left, r.bottom - 1, r.right - 1, r.bottom - 1);
    dc.DrawLine(r.right - 1, r.top, r.right - 1, r.bottom - 1);
    dc.SetPen(light);
    dc.DrawLine(r.left + 1, r.bottom - 2, r.right - 2, r.bottom - 2);
    dc.DrawLine(r.right - 2, r.top + 1, r.right - 2, r.bottom - 2);
    dc.SetPen(face);
    dc.DrawLine(r.left + 1, r.bottom - 3, r.right - 2, r.bottom - 3);
    dc.DrawLine(r.right - 3, r.top + 1, r.right - 3, r.bottom - 3);
}

void CGrpChInfo::DrawBackgroundAndGrid(wxDC& dc, const CScale& axis, const CChCnd& ch, const GrpRect& area)
{
    const GrpRect a = Intersect(area, m_PlotRect);
    if (Empty(a))
        return;
    CClip clip(dc, a);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kBackground));
    dc.DrawRectangle(ToWxRect(a));
    dc.SetPen(wxPen(kGrid, 1));
    m_Grp.DrawXGrid(dc, axis.m_Step);
    m_Grp.DrawYGrid(dc, ch.SEPCHART.m_Step);
}

void CGrpChInfo::DrawTitle(wxDC& dc)
{
    if (Empty(m_TitleBox))
        return;
    CClip clip(dc, m_TitleBox);
    dc.SetFont(m_SmallFont);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(kText);
    dc.DrawText(ToWx(m_Title), m_TitleBox.left, m_TitleBox.top);
}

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
    wxRegion region(ToWxRect(area));
    if (!Empty(m_TitleBox))
        region.Subtract(ToWxRect(m_TitleBox));
    CClip clip(dc, region);
    dc.SetPen(wxPen(kTrace, 1));
    dc.DrawLines(static_cast<int>(m_WxPoints.size()), m_WxPoints.data());
}

void CGrpChInfo::DrawOutOfScale(wxDC& dc, const SPanelData& data, const CChCnd& ch) const
{
    if (!data.ring || m_DataIndex < 0 || Empty(m_PanelRect))
        return;
    SMinMax running{1.0, 0.0};
    {
        std::lock_guard<std::mutex> lock(data.ring->GetLock());
        const auto& table = data.ring->GetRunning();
        if (m_DataIndex >= static_cast<int>(table.size()))
            return;
        running = table[static_cast<std::size_t>(m_DataIndex)];
    }
    if (!OutOfScale(running, ch.SEPCHART_SCALE))
        return;
    dc.SetPen(wxPen(kOutOfScale, 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(ToWxRect(m_PanelRect));
}

void CGrpChInfo::DrawDigitBox(wxDC& dc, const GrpRect& box, const SPanelData& data, const CChCnd& ch, bool insets)
{
    if (Empty(box))
        return;
    CClip clip(dc, box);
    const SDigitTexts t = DigitTexts(ValueEntry(data), m_Format);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const int inset = insets ? 2 : 0;
    if (insets) {
        dc.SetPen(wxPen(*wxWHITE, 1));
        dc.SetBrush(wxBrush(kBackground));
        dc.DrawRectangle(ToWxRect(box));
        dc.SetFont(m_SmallFont);
        dc.SetTextForeground(kText);
        const wxString unit = ToWx(ch.GetPhyUnitText());
        const wxSize u = dc.GetTextExtent(unit);
        dc.DrawText(unit, box.right - 2 - u.x, box.top + 1);
    }
    if (m_Layout & 1) {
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
        dc.DrawText(cur, (box.left + box.right - c.x) / 2, (box.top + box.bottom - c.y) / 2);
    }
}

void CGrpChInfo::Draw(wxDC& dc, const GrpRect& panel, const CScale& axis, const SPanelData& data)
{
    CChCnd* ch = GetChannel(data);
    if (!ch) {
        m_PanelRect = panel;
        m_PlotRect = PlotRectOf(panel);
        DrawEdge(dc);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(kBackground));
        dc.DrawRectangle(ToWxRect(m_PlotRect));
        m_PanelRect = GrpRect{};
        return;
    }
    if (!(panel == m_PanelRect) || m_DigitMode)
        Layout(dc, panel, axis, *ch, data);
    else
        SetMapping(axis, *ch);
    DrawEdge(dc);
    DrawBackgroundAndGrid(dc, axis, *ch, m_PlotRect);
    if (data.ring && data.ring->GetCount() > 0)
        DrawTrace(dc, data, TraceFirstRow(axis.m_Min, data.ring->GetStartTime(), data.ring->GetRowInterval(),
                                          data.ring->GetNewestIndex()),
                  m_PlotRect);
    DrawTitle(dc);
    if (ch->DIGIT)
        DrawDigitBox(dc, m_DigitBox, data, *ch, true);
    DrawOutOfScale(dc, data, *ch);
}

void CGrpChInfo::DrawStrip(wxDC& dc, const CScale& axis, const SPanelData& data, const GrpRect& strip)
{
    CChCnd* ch = GetChannel(data);
    if (!ch || Empty(m_PanelRect) || m_DigitMode)
        return;
    SetMapping(axis, *ch);
    const GrpRect s = Intersect(strip, m_PlotRect);
    if (!Empty(s)) {
        DrawBackgroundAndGrid(dc, axis, *ch, s);
        if (data.ring && data.ring->GetCount() > 0 && m_Grp.IsValid()) {
            const double t = m_Grp.m_XOrg + (s.left - m_Grp.m_Left) / m_Grp.m_XScale;
            DrawTrace(dc, data,
                      TraceFirstRow(t, data.ring->GetStartTime(), data.ring->GetRowInterval(),
                                    data.ring->GetNewestIndex()),
                      s);
        }
    }
    DrawBackgroundAndGrid(dc, axis, *ch, m_TitleBox);
    DrawTitle(dc);
    if (ch->DIGIT)
        DrawDigitBox(dc, m_DigitBox, data, *ch, true);
    DrawEdge(dc);
    DrawOutOfScale(dc, data, *ch);
}

GrpRect CGrpChInfo::DrawNewRows(wxDC& dc, const SPanelData& data, std::int64_t first)
{
    CChCnd* ch = GetChannel(data);
    if (!ch || Empty(m_PanelRect) || m_DigitMode || !data.ring || data.ring->GetCount() <= 0)
        return GrpRect{};
    first = std::clamp<std::int64_t>(first, 0, data.ring->GetNewestIndex());
    DrawTrace(dc, data, first, m_PlotRect);
    const GrpPoint a = m_Grp.ToPoint(data.ring->GetRowTime(first), 0.0);
    const GrpPoint b = m_Grp.ToPoint(data.ring->GetNewestTime(), 0.0);
    GrpRect touched{std::min(a.x, b.x) - 1, m_PlotRect.top, std::max(a.x, b.x) + 2, m_PlotRect.bottom + 1};
    touched = Intersect(touched, m_PanelRect);
    if (ch->DIGIT)
        DrawDigitBox(dc, m_DigitBox, data, *ch, true);
    DrawOutOfScale(dc, data, *ch);
    return touched;
}

void CGrpChInfo::DrawDigitPanel(wxDC& dc, const GrpRect& panel, const SPanelData& data)
{
    CChCnd* ch = GetChannel(data);
    if (!ch)
        return;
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
    DrawEdge(dc);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kBackground));
    dc.DrawRectangle(ToWxRect(m_PlotRect));
    DrawTitle(dc);
    DrawDigitBox(dc, m_DigitBox, data, *ch, false);
}

void CGrpChInfo::AutoScale(const SPanelData& data)
{
    CChCnd* ch = GetChannel(data);
    if (!ch || !data.ring)
        return;
    if (const std::optional<CScale> s = AutoScaleRows(*data.ring, m_DataIndex))
        ch->SEPCHART = *s;
}
