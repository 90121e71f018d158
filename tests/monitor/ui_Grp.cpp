// Plot mapping drawn into a bitmap, probed at the positions the mapping computes.
#include <gtest/gtest.h>

#include <limits>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include "monitor/logic/CGrp.h"

namespace {

// A white 24-bit bitmap with a memory DC selected into it. The tests draw through Dc() and then
// read pixels back through that same DC, so a probe sees what the calls before it left there.
class GrpCanvas {
public:
    GrpCanvas(int w, int h) : m_Bmp(w, h, 24), m_Dc(m_Bmp) {
        m_Dc.SetBackground(*wxWHITE_BRUSH);
        m_Dc.Clear();
        // GetGraphicsContext() returns null for a DC without a graphics context, hence the check.
        // With antialiasing on, lines could leave blended pixels, and the exact colour comparisons
        // below would miscount them.
        if (wxGraphicsContext* gc = m_Dc.GetGraphicsContext())
            gc->SetAntialiasMode(wxANTIALIAS_NONE);
        m_Dc.SetPen(*wxBLACK_PEN);
        m_Dc.SetTextForeground(*wxBLACK);
    }
    wxDC& Dc() { return m_Dc; }
    wxColour At(int x, int y) {
        wxColour c;
        m_Dc.GetPixel(x, y, &c);
        return c;
    }
    // All three channels must be below 128, so pure red (255, 0, 0) is not dark.
    bool Dark(int x, int y) {
        wxColour c = At(x, y);
        return c.Red() < 128 && c.Green() < 128 && c.Blue() < 128;
    }
    // Stricter than Dark(): a pixel one step off white already counts, so a result of 0 means the
    // bitmap is untouched.
    int CountNonWhite() {
        int n = 0;
        for (int y = 0; y < m_Bmp.GetHeight(); ++y)
            for (int x = 0; x < m_Bmp.GetWidth(); ++x)
                if (At(x, y) != *wxWHITE)
                    ++n;
        return n;
    }

private:
    // Must stay declared before m_Dc, which is constructed from it and, being destroyed first,
    // lets go of the bitmap while it still exists.
    wxBitmap m_Bmp;
    wxMemoryDC m_Dc;
};

CGrp Make(GrpRect r, double xmin, double ymin, double xmax, double ymax, int flipY) {
    CGrp g;
    g.SetPlotRect(r);
    g.SetScale(xmin, ymin, xmax, ymax, flipY, 0);
    return g;
}

} // namespace

TEST(GrpDrawing, GridLinesLandWhereTheMappingPutsThem) {
    GrpCanvas c(220, 120);
    CGrp g = Make({10, 10, 210, 110}, 0, -1, 10, 1, 1);
    g.DrawXGrid(c.Dc(), 1);
    for (double x : g.XGridPositions(1)) {
        GrpPoint p = g.ToPoint(x, 0.3);
        EXPECT_TRUE(c.Dark(p.x, p.y)) << "x grid at " << x;
    }
    EXPECT_FALSE(c.Dark(g.ToPoint(0.5, 0.3).x, g.ToPoint(0.5, 0.3).y));
    g.DrawYGrid(c.Dc(), 0.5);
    for (double y : g.YGridPositions(0.5)) {
        if (y == 1.0)
            continue; // the top line's end pixel lies on the plot's corner
        // The vertical lines are already drawn, so the probe sits at x = 4.5, midway between those
        // at 4 and 5, where only a horizontal line can darken it.
        GrpPoint p = g.ToPoint(4.5, y);
        EXPECT_TRUE(c.Dark(p.x, p.y)) << "y grid at " << y;
    }
    EXPECT_FALSE(c.Dark(g.ToPoint(4.5, 0.25).x, g.ToPoint(4.5, 0.25).y));
}

TEST(GrpDrawing, NegativeRangeGetsBothEnds) {
    GrpCanvas c(120, 120);
    CGrp g = Make({10, 10, 110, 110}, -1, 0, 0, 1, 1);
    g.DrawXGrid(c.Dc(), 1);
    // Row 60 is the middle of the plot, (10 + 110) / 2, away from its top and bottom edges.
    EXPECT_TRUE(c.Dark(g.ToPoint(-1, 0.5).x, 60));
    EXPECT_TRUE(c.Dark(g.ToPoint(0, 0.5).x, 60));
    EXPECT_FALSE(c.Dark(g.ToPoint(-0.5, 0.5).x, 60));
}

// A loop that advances by a step of 0 would never reach its end, so getting to the final count is
// part of the test.
TEST(GrpDrawing, InvalidScalesAndStepsDrawNothingAndReturn) {
    GrpCanvas c(120, 120);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CGrp zero = Make({10, 10, 110, 110}, 0, 0, 0, 0, 1); // a zero range read from a file
    zero.DrawXGrid(c.Dc(), 0);
    zero.DrawYGrid(c.Dc(), 0);
    zero.DrawLine(c.Dc(), 0, 0, 1, 1);
    zero.DrawXLabels(c.Dc(), CDataFormat(), 3, 0, "s", std::nullopt, true, true);
    zero.DrawYLabels(c.Dc(), CDataFormat(), 3, 0, "V", true);
    CGrp g = Make({10, 10, 110, 110}, 0, 0, 1, 1, 1);
    g.DrawXGrid(c.Dc(), -0.1);
    g.DrawYGrid(c.Dc(), nan);
    g.DrawLine(c.Dc(), 0.5, 0.5, 0.5, 0.5); // one pixel: nothing
    EXPECT_EQ(c.CountNonWhite(), 0);
}

TEST(GrpDrawing, HugeCoordinatesAreClipped) {
    GrpCanvas c(120, 120);
    CGrp g = Make({10, 10, 110, 110}, 0, 0, 1, 1, 0);
    // One unit spans about 100 pixels, so 1e12 lies near pixel 1e14, far beyond a 32-bit int.
    // Clipping must also keep the slope: the diagonal still has to pass through (0.25, 0.25) and
    // (0.5, 0.5).
    g.DrawLine(c.Dc(), 0, 0, 1e12, 1e12);
    GrpPoint mid = g.ToPoint(0.5, 0.5);
    EXPECT_TRUE(c.Dark(mid.x, mid.y));
    GrpPoint q = g.ToPoint(0.25, 0.25);
    EXPECT_TRUE(c.Dark(q.x, q.y));
    // MoveTo/LineTo draw the same way.
    g.MoveTo(c.Dc(), 0, 1);
    g.LineTo(c.Dc(), 1, -1e15);
    GrpPoint top = g.ToPoint(0, 1);
    EXPECT_TRUE(c.Dark(top.x, top.y - 1) || c.Dark(top.x, top.y));
}

TEST(GrpDrawing, DottedLinesSetEverySecondPixel) {
    GrpCanvas c(120, 40);
    CGrp g = Make({10, 10, 110, 30}, 0, 0, 100, 1, 1);
    GrpDotStyle style;
    style.dc = &c.Dc();
    style.colour = 0x0000FF; // red
    g.DrawLine(c.Dc(), 0, 0.5, 100, 0.5, &style);
    GrpPoint p = g.ToPoint(0, 0.5);
    int red = 0, white = 0;
    // Any 40 neighbouring pixels of an alternating line hold 20 of each colour, whichever comes
    // first. A pixel of a third colour joins neither count and makes a total fall short.
    for (int x = p.x; x < p.x + 40; ++x) {
        wxColour col = c.At(x, p.y);
        if (col == *wxRED)
            ++red;
        else if (col == *wxWHITE)
            ++white;
    }
    EXPECT_EQ(red, 20);
    EXPECT_EQ(white, 20);
}

TEST(GrpDrawing, LabelsAndTicksBesideThePlot) {
    GrpCanvas c(300, 200);
    CGrp g = Make({80, 20, 280, 140}, 0, -1, 10, 1, 1);
    g.DrawYLabels(c.Dc(), CDataFormat(1, 1), 1, 0.5, "V", true);
    g.DrawXLabels(c.Dc(), CDataFormat(1, 0), 1, 2, "s", std::nullopt, true, false);
    // Tick of y = 0 left of the plot, tick of x = 4 below it.
    GrpPoint y0 = g.ToPoint(0, 0);
    EXPECT_TRUE(c.Dark(80 - 3, y0.y));
    GrpPoint x4 = g.ToPoint(4, -1);
    EXPECT_TRUE(c.Dark(x4.x, 140 + 2));
    // Some label text left of the plot and below it, none inside the plot.
    int left = 0, below = 0, inside = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            if (!c.Dark(x, y))
                continue;
            // Columns 75 to 81 belong to no count above row 146, which keeps the tick probed at x
            // = 77 from passing as label text. The inside area likewise starts two pixels in from
            // the plot's edges.
            if (x < 75)
                ++left;
            else if (y > 145)
                ++below;
            else if (x > 81 && x < 279 && y > 21 && y < 139)
                ++inside;
        }
    EXPECT_GT(left, 20);
    EXPECT_GT(below, 20);
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(c.Dc().GetPen(), *wxBLACK_PEN); // pen restored
}
