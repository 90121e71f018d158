// Drawing of the plot mapping on a wxDC; the geometry comes from the pure
// layout in monitor/logic/CGrp.cpp.
#include "monitor/logic/CGrp.h"

#include <wx/dc.h>
#include <wx/pen.h>

#include "model/ui/CWxUiServices.h"

namespace {

// The function returned holds the DC by reference, so it must not outlive it; it measures in the
// font the DC has at the time of each call.
CGrp::TextExtentFn ExtentOn(wxDC& dc) {
    return [&dc](const std::string& text) {
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(ToWx(text), &w, &h);
        return GrpSize{w, h};
    };
}

// Red is in the lowest byte: 0x0000FF gives pure red, 0xFF0000 pure blue.
wxColour ColourOf(std::uint32_t bgr) {
    return wxColour(static_cast<unsigned char>(bgr & 0xFF), static_cast<unsigned char>((bgr >> 8) & 0xFF),
                    static_cast<unsigned char>((bgr >> 16) & 0xFF));
}

// Transparent text background and a 1-pixel pen in the text colour, restored afterwards.
class CLabelDcState {
public:
    // The pen takes the text colour of this moment, so the caller sets the text colour before the
    // object is made.
    explicit CLabelDcState(wxDC& dc) : m_Dc(dc), m_Pen(dc.GetPen()), m_Mode(dc.GetBackgroundMode()) {
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetPen(wxPen(dc.GetTextForeground(), 1, wxPENSTYLE_SOLID));
    }
    ~CLabelDcState() {
        m_Dc.SetPen(m_Pen);
        m_Dc.SetBackgroundMode(m_Mode);
    }

private:
    wxDC& m_Dc;
    wxPen m_Pen;
    int m_Mode;
};

void DrawLabels(wxDC& dc, const std::vector<GrpLabel>& labels) {
    for (const GrpLabel& l : labels) {
        // The layout marks labels left out; their tick is skipped together with the text.
        if (!l.drawn)
            continue;
        dc.DrawLine(l.tickFrom.x, l.tickFrom.y, l.tickTo.x, l.tickTo.y);
        dc.DrawText(ToWx(l.text), l.box.left, l.box.top);
    }
}

} // namespace

// Turns the text into a box with its top left corner at pos and leaves the decision to the
// overload for boxes: a text of 30 by 12 at (10, 20) gives {10, 20, 40, 32}.
bool CGrp::LabelFits(wxDC& dc, int index, GrpRect& first, GrpRect& second, GrpPoint pos, const std::string& text) {
    const GrpSize sz = ExtentOn(dc)(text);
    return LabelFits(index, first, second, GrpRect{pos.x, pos.y, pos.x + sz.cx, pos.y + sz.cy});
}

// Draws nothing; the position is kept in plot values, not pixels, as the start of the next
// LineTo().
void CGrp::MoveTo(wxDC&, double x, double y) {
    m_PenX = x;
    m_PenY = y;
}

void CGrp::LineTo(wxDC& dc, double x, double y) {
    DrawLine(dc, m_PenX, m_PenY, x, y, nullptr);
    // The position moves on even when DrawLine() had nothing to draw, so the next segment starts
    // at the right point.
    m_PenX = x;
    m_PenY = y;
}

void CGrp::DrawLine(wxDC& dc, double x1, double y1, double x2, double y2, const GrpDotStyle* style) {
    GrpPoint a, b;
    // False means that no part of the segment is to be drawn; a and b are not used then.
    if (!SegmentPixels(x1, y1, x2, y2, a, b))
        return;
    if (!style) {
        dc.DrawLine(a.x, a.y, b.x, b.y);
        return;
    }
    // A style may send the dots to another DC; the pen is changed and restored on that one.
    wxDC& target = style->dc ? *style->dc : dc;
    const wxPen old = target.GetPen();
    target.SetPen(wxPen(ColourOf(style->colour), 1));
    for (GrpPoint p : LinePixels(a, b)) {
        // Asked once for each pixel in line order, also for those left blank, since the answers
        // make up the dot pattern.
        if (NextDot(style->printing))
            target.DrawPoint(p.x, p.y);
    }
    target.SetPen(old);
}

void CGrp::DrawVLine(wxDC& dc, double x) { DrawLine(dc, x, m_YMin, x, m_YMax, nullptr); }

// Each position gives a vertical line over the whole y range; without a style it is solid.
void CGrp::DrawXGrid(wxDC& dc, double step, const GrpDotStyle* style) {
    for (double g : XGridPositions(step))
        DrawLine(dc, g, m_YMin, g, m_YMax, style);
}

void CGrp::DrawYGrid(wxDC& dc, double step, const GrpDotStyle* style) {
    for (double g : YGridPositions(step))
        DrawLine(dc, m_XMin, g, m_XMax, g, style);
}

void CGrp::DrawXLabels(wxDC& dc, const CDataFormat& format, int sides, double step, const std::string& endText,
                       std::optional<std::time_t> startTime, bool signedValues, bool endLabels) {
    // Lives until the labels are drawn; its destructor then restores pen and background mode.
    CLabelDcState state(dc);
    DrawLabels(dc, LayoutXLabels(format, sides, step, endText, startTime, signedValues, endLabels, ExtentOn(dc)));
}

void CGrp::DrawYLabels(wxDC& dc, const CDataFormat& format, int sides, double step, const std::string& unit,
                       bool clamp, const CGrp* second, const CDataFormat* secondFormat) {
    CLabelDcState state(dc);
    // The layout measures with the same DC that draws, so the boxes match the texts in its current
    // font.
    DrawLabels(dc, LayoutYLabels(format, sides, step, unit, clamp, second, secondFormat, ExtentOn(dc)));
}
