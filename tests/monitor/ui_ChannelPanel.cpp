// Channel panels drawn into bitmaps and probed at the pixels the pure mapping computes:
// background, grid, envelope, title, digit box and out-of-scale frame (also when it turns
// red while scrolling); the reduced envelope against the per-row polyline; a scrolled plot
// against a whole redraw.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include "monitor/CGrpChInfo.h"
#include "monitor/ChartPanels.h"
#include "monitor/logic/MoniChartLogic.h"
#include "tests/monitor/ChartLiveScene.h"
#include "tests/monitor/MonitorTestConds.h"
#include "tests/support/TestPaths.h"

using namespace montest;

namespace {

class PanelCanvas {
public:
    PanelCanvas(int w, int h, const wxColour& bg = wxColour(192, 192, 192)) : m_Bmp(w, h, 24), m_Dc(m_Bmp)
    {
        m_Dc.SetBackground(wxBrush(bg));
        m_Dc.Clear();
        if (wxGraphicsContext* gc = m_Dc.GetGraphicsContext())
            gc->SetAntialiasMode(wxANTIALIAS_NONE);
    }
    wxMemoryDC& Dc() { return m_Dc; }
    wxImage Image() { return chartscene::ImageOf(m_Dc, m_Bmp); }
    // Saved in the test program's artifacts folder.
    void Save(const char* name)
    {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        std::error_code ec;
        std::filesystem::create_directories(QV_ARTIFACT_DIR, ec);
        Image().SaveFile(wxString::FromUTF8((std::filesystem::path(QV_ARTIFACT_DIR) / name).string()), wxBITMAP_TYPE_PNG);
    }

private:
    wxBitmap m_Bmp;
    wxMemoryDC m_Dc;
};

wxColour At(const wxImage& img, int x, int y)
{
    return wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
}

bool Is(const wxImage& img, int x, int y, const wxColour& c) { return At(img, x, y) == c; }

// One recorder with one ON channel (scale -10..10) and a ring of rows 0.1 s apart.
struct Fixture {
    CondList conds;
    CMonitorPeakRingBuf ring;
    std::vector<SCurValue> values;
    SPanelData data;

    explicit Fixture(std::int64_t capacity = 4000, double dt = 0.01)
    {
        conds.push_back(Recorder("ch", 1, 0));
        conds[0]->m_Channels[0]->PHYUNIT = "V";
        EXPECT_TRUE(ring.Create(capacity, 1, 0.0, dt));
        values.assign(1, SCurValue{});
        data.conds = &conds;
        data.ring = &ring;
        data.values = &values;
    }
    CChCnd& Ch() { return *conds[0]->m_Channels[0]; }
    void Add(double lo, double hi)
    {
        const SMinMax r{lo, hi};
        ring.Add(&r, 1);
    }
};

// One recorder with two ON channels (scale -10..10) and a ring of rows 0.01 s apart.
struct TwoChannels {
    CondList conds;
    CMonitorPeakRingBuf ring;
    std::vector<SCurValue> values = std::vector<SCurValue>(2);
    SPanelData data;

    TwoChannels()
    {
        conds.push_back(Recorder("ch", 2, 0));
        EXPECT_TRUE(ring.Create(4000, 2, 0.0, 0.01));
        data.conds = &conds;
        data.ring = &ring;
        data.values = &values;
    }
    void Add(double a, double b)
    {
        const SMinMax row[2] = {{a - 0.2, a + 0.2}, {b - 0.2, b + 0.2}};
        ring.Add(row, 2);
    }
};

} // namespace

TEST(ChannelPanelDrawing, BackgroundGridTraceTitleAndDigitBox)
{
    Fixture f;
    for (int i = 0; i < 500; ++i) {
        if (i >= 40 && i < 60)
            f.Add(-9.0, -8.0);   // low: under the digit box's place
        else
            f.Add(-2.0 + std::sin(i * 0.05), 2.0 + std::sin(i * 0.05));
    }
    f.Ch().DIGIT = 0;
    PanelCanvas c(600, 300);
    CGrpChInfo panel(SChRef{0, 0, false}, 0, "CH1", 3);
    const CScale axis(0.0, 10.0, 2.0, 1);
    panel.Draw(c.Dc(), GrpRect{0, 0, 600, 300}, axis, f.data);
    const wxImage img = c.Image();
    const CGrp& map = panel.GetMapping();
    const GrpRect plot = panel.GetPlotRect();
    EXPECT_EQ(plot, (GrpRect{1, 1, 597, 297}));

    // Row 300 at t = 3.0: its column is yellow between y(max) and y(min).
    const GrpPoint lo = map.ToPoint(3.0, f.ring.GetRow(300)[0].min);
    const GrpPoint hi = map.ToPoint(3.0, f.ring.GetRow(300)[0].max);
    for (int y = hi.y; y <= lo.y; ++y) EXPECT_TRUE(Is(img, lo.x, y, CGrpChInfo::kTrace)) << y;
    // Beyond the newest row (t > 5) there is no trace; grid at x = 6 s and y = 6 V.
    const GrpPoint g = map.ToPoint(6.0, 7.0);
    EXPECT_TRUE(Is(img, g.x, g.y, CGrpChInfo::kGrid));
    const GrpPoint gy = map.ToPoint(7.0, 6.0);
    EXPECT_TRUE(Is(img, gy.x, gy.y, CGrpChInfo::kGrid));
    const GrpPoint bg = map.ToPoint(7.0, 7.0);
    EXPECT_TRUE(Is(img, bg.x, bg.y, CGrpChInfo::kBackground));
    // The title's ink lies in the title box; no digit box (DIGIT off): the trace runs there.
    int green = 0;
    const GrpRect t = panel.GetTitleBox();
    for (int y = t.top; y < t.bottom; ++y)
        for (int x = t.left; x < t.right; ++x) green += At(img, x, y).Green() > 128 && At(img, x, y).Red() < 64;
    EXPECT_GT(green, 10);
    EXPECT_EQ(panel.GetTitle(), "CH1,10V,(-10.0000, 10.0000)V");
    const GrpRect d = panel.GetDigitBox();
    EXPECT_FALSE(Is(img, d.left, d.top, *wxWHITE));
    const GrpPoint under = map.ToPoint(0.5, -8.5);
    ASSERT_GT(under.y, d.top);   // the row lies where the box would be
    EXPECT_TRUE(Is(img, under.x, under.y, CGrpChInfo::kTrace));
    // No red frame: the running range stays inside the configured scale.
    EXPECT_FALSE(Is(img, 0, 150, CGrpChInfo::kOutOfScale));

    // DIGIT on: a white-framed box over the trace, the current value in the middle.
    f.Ch().DIGIT = 1;
    f.values[0] = SCurValue{-3.0, 3.0, 1.25};
    PanelCanvas c2(600, 300);
    panel.Invalidate();
    panel.Draw(c2.Dc(), GrpRect{0, 0, 600, 300}, axis, f.data);
    const wxImage img2 = c2.Image();
    EXPECT_TRUE(Is(img2, d.left, d.top, *wxWHITE));
    EXPECT_TRUE(Is(img2, d.right - 1, d.bottom - 1, *wxWHITE));
    EXPECT_FALSE(Is(img2, under.x, under.y, CGrpChInfo::kTrace));
    int yellow = 0;
    for (int y = d.top + 1; y < d.bottom - 1; ++y)
        for (int x = d.left + 1; x < d.right - 1; ++x) yellow += Is(img2, x, y, CGrpChInfo::kTrace) ? 1 : 0;
    EXPECT_GT(yellow, 10);   // the current value's ink
}

TEST(ChannelPanelDrawing, RedFrameOnlyWhenTheRunningRangeLeavesTheConfiguredScale)
{
    Fixture f;
    f.Add(-1, 1);
    PanelCanvas c(300, 200);
    CGrpChInfo panel(SChRef{0, 0, false}, 0, "CH1", 3);
    const CScale axis(0.0, 10.0, 2.0, 1);
    panel.Draw(c.Dc(), GrpRect{0, 0, 300, 200}, axis, f.data);
    EXPECT_FALSE(Is(c.Image(), 0, 100, CGrpChInfo::kOutOfScale));
    f.Add(0, 12);   // above SEPCHART_SCALE.max = 10
    // Zoomed in: the frame is judged on the configured scale, not the chart scale.
    f.Ch().SEPCHART = CScale(-20, 20, 5, 1);
    panel.Invalidate();
    panel.Draw(c.Dc(), GrpRect{0, 0, 300, 200}, axis, f.data);
    const wxImage img = c.Image();
    EXPECT_TRUE(Is(img, 0, 100, CGrpChInfo::kOutOfScale));
    EXPECT_TRUE(Is(img, 150, 199, CGrpChInfo::kOutOfScale));
    // An empty ring: no red, no trace pixel in the plot.
    Fixture empty;
    PanelCanvas e(300, 200);
    CGrpChInfo p2(SChRef{0, 0, false}, 0, "CH1", 3);
    p2.Draw(e.Dc(), GrpRect{0, 0, 300, 200}, axis, empty.data);
    const wxImage ei = e.Image();
    EXPECT_FALSE(Is(ei, 0, 100, CGrpChInfo::kOutOfScale));
    for (int y = 30; y < 190; ++y)
        for (int x = 2; x < 290; ++x) ASSERT_FALSE(Is(ei, x, y, CGrpChInfo::kTrace)) << x << "," << y;
    // A data index beyond the ring's values draws no trace and no frame.
    CGrpChInfo p3(SChRef{0, 0, false}, 5, "CH1", 3);
    PanelCanvas e3(300, 200);
    p3.Draw(e3.Dc(), GrpRect{0, 0, 300, 200}, axis, f.data);
    EXPECT_FALSE(Is(e3.Image(), 0, 100, CGrpChInfo::kOutOfScale));
}

// Scroll steps of two panels, one above the other (the step puts back what lies between
// their strips from its backdrop): the frame of a channel that leaves its configured scale
// during the steps turns red all round, stays red at the next steps, and the other
// panel's frame and edges stay as they were.
TEST(ChannelPanelDrawing, AFrameTurnsRedAllRoundWhenTheSignalLeavesItsScaleWhileScrolling)
{
    TwoChannels f;
    CMonitorPeakRingBuf& ring = f.ring;
    const SPanelData& data = f.data;
    auto add = [&](double a, double b) { f.Add(a, b); };
    for (int i = 0; i <= 1000; ++i) add(5.0 * std::sin(i * 0.02), 3.0 * std::cos(i * 0.02));
    PanelCanvas c(400, 300);
    CGrpChInfo top(SChRef{0, 0, false}, 0, "ch0", 3), bottom(SChRef{0, 1, false}, 1, "ch1", 3);
    const std::vector<CGrpChInfo*> shown{&top, &bottom};
    CScale axis(0.0, 10.0, 2.0, 1);
    DrawPanelsWhole(c.Dc(), wxSize(400, 300), shown, 0, axis, data);
    const wxImage before = c.Image();
    CPanelBackdrop backdrop;
    auto step = [&](int rows, double topValue) {
        const std::int64_t first = ring.GetNewestIndex();
        for (int k = 0; k < rows; ++k) add(topValue, 1.0);
        const SScrollPlan plan = chartscene::PlanStep(ring, first, top.GetMapping(), axis);
        ASSERT_EQ(plan.kind, ScrollKind::Scroll);
        ScrollPanels(c.Dc(), wxSize(400, 300), shown, plan, axis, data, backdrop);
    };
    step(20, 2.0);
    const GrpRect& t = top.GetPanelRect();
    // A panel's cell may reach one pixel past the view: only what the picture holds counts.
    auto border = [](const wxImage& img, const GrpRect& r) {
        std::vector<wxPoint> points;
        for (int x = r.left; x < r.right; ++x)
            for (int y : {r.top, r.bottom - 1}) points.emplace_back(x, y);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x : {r.left, r.right - 1}) points.emplace_back(x, y);
        std::vector<wxPoint> inside;
        for (const wxPoint& p : points)
            if (p.x >= 0 && p.y >= 0 && p.x < img.GetWidth() && p.y < img.GetHeight())
                inside.push_back(p);
        return inside;
    };
    auto frameIsRed = [&](const wxImage& img, const GrpRect& r) {
        for (const wxPoint& p : border(img, r))
            if (!Is(img, p.x, p.y, CGrpChInfo::kOutOfScale))
                return false;
        return true;
    };
    EXPECT_FALSE(Is(c.Image(), t.left, (t.top + t.bottom) / 2, CGrpChInfo::kOutOfScale));
    step(20, 12.0);   // past the configured maximum of 10
    EXPECT_TRUE(frameIsRed(c.Image(), t));
    step(20, 2.0);
    step(20, 2.0);
    const wxImage after = c.Image();
    EXPECT_TRUE(frameIsRed(after, t));
    // The lower panel: its edges are those of the whole drawing (the strip column between
    // the panels was put back as it was).
    const GrpRect& b = bottom.GetPanelRect();
    EXPECT_FALSE(frameIsRed(after, b));
    for (const wxPoint& p : border(after, b))
        EXPECT_EQ(At(after, p.x, p.y), At(before, p.x, p.y)) << p.x << "," << p.y;
    const GrpRect& bp = bottom.GetPlotRect();
    for (int y = bp.top; y < bp.bottom; ++y)
        for (int x = b.left; x < bp.left; ++x)
            EXPECT_EQ(At(after, x, y), At(before, x, y)) << x << "," << y;
}

// The reduced envelope sets exactly the pixels of the per-row polyline.
TEST(ChannelPanelDrawing, ReducedEnvelopeIsPixelEqualToThePerRowPolyline)
{
    struct Case {
        const char* name;
        int rows;
        int width;
        int kind;
    } cases[] = {
        {"20 rows per pixel, noise", 4000, 200, 0}, {"4 rows per pixel, sine", 800, 200, 1},
        {"one row per pixel", 200, 200, 0},         {"fewer rows than pixels", 50, 200, 1},
        {"spikes", 3000, 150, 2},                   {"flat", 1000, 100, 3},
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> noise(-8.0, 8.0);
    for (const Case& cs : cases) {
        CMonitorRingBuf ring;
        ASSERT_TRUE(ring.Create(cs.rows, 1, 0.0, 10.0 / cs.rows));
        for (int i = 0; i < cs.rows; ++i) {
            double a = 0, b = 0;
            switch (cs.kind) {
            case 0: a = noise(rng); b = a + std::fabs(noise(rng)) / 4; break;
            case 1: a = 6 * std::sin(i * 0.07); b = a + 0.5; break;
            case 2: a = (i % 97 == 0) ? -9.5 : 0.2; b = (i % 131 == 0) ? 9.5 : 0.4; break;
            default: a = b = 2.0; break;
            }
            const SMinMax r{a, b};
            ring.Add(&r, 1);
        }
        CGrp map;
        map.SetPlotRect({5, 5, 5 + cs.width, 125});
        map.SetScale(0.0, -10.0, 10.0, 10.0, 1, 0);
        std::vector<GrpPoint> full, reduced;
        RowPolyline(map, ring, 0, 0, full);
        EnvelopePoints(map, ring, 0, 0, reduced);
        auto draw = [&](const std::vector<GrpPoint>& pts) {
            PanelCanvas c(cs.width + 10, 130, *wxBLACK);
            std::vector<wxPoint> wx;
            for (GrpPoint p : pts) wx.emplace_back(p.x, p.y);
            c.Dc().SetPen(wxPen(CGrpChInfo::kTrace, 1));
            c.Dc().DrawLines(static_cast<int>(wx.size()), wx.data());
            return c.Image();
        };
        const wxImage a = draw(full), b = draw(reduced);
        int diff = 0, ink = 0;
        for (int y = 0; y < a.GetHeight(); ++y)
            for (int x = 0; x < a.GetWidth(); ++x) {
                diff += At(a, x, y) != At(b, x, y);
                ink += At(a, x, y) == CGrpChInfo::kTrace;
            }
        EXPECT_EQ(diff, 0) << cs.name << ": " << full.size() << " points against " << reduced.size();
        EXPECT_GT(ink, 0) << cs.name;
        if (cs.rows >= 4 * cs.width) {
            EXPECT_LE(reduced.size(), static_cast<std::size_t>(4 * (cs.width + 1))) << cs.name;
        }
    }
}

// New rows past the window's end: the plot shifted in place plus the strip gives the
// same picture as drawing the panel whole at the new time axis; no seam at the strip.
TEST(ChannelPanelDrawing, ScrolledPlotMatchesAWholeRedraw)
{
    Fixture f(4000, 0.01);
    auto value = [](int i) { return 5.0 * std::sin(i * 0.013) + 2.0 * std::sin(i * 0.11); };
    for (int i = 0; i <= 1000; ++i) f.Add(value(i) - 0.3, value(i) + 0.3);   // up to t = 10 s
    const GrpRect cell{0, 0, 500, 200};
    PanelCanvas c(500, 200);
    CGrpChInfo panel(SChRef{0, 0, false}, 0, "CH1", 3);
    CScale axis(0.0, 10.0, 2.0, 1);
    panel.Draw(c.Dc(), cell, axis, f.data);
    CPanelBackdrop backdrop;
    for (int step = 0; step < 6; ++step) {
        const std::int64_t first = f.ring.GetNewestIndex();
        for (int k = 1; k <= 23; ++k) {
            const int i = static_cast<int>(first) + k;
            f.Add(value(i) - 0.3, value(i) + 0.3);
        }
        const SScrollPlan plan = chartscene::PlanStep(f.ring, first, panel.GetMapping(), axis);
        ASSERT_EQ(plan.kind, ScrollKind::Scroll);
        ScrollPanels(c.Dc(), wxSize(500, 200), {&panel}, plan, axis, f.data, backdrop);
    }
    const wxImage scrolled = c.Image();
    PanelCanvas whole(500, 200);
    CGrpChInfo fresh(SChRef{0, 0, false}, 0, "CH1", 3);
    fresh.Draw(whole.Dc(), cell, axis, f.data);
    const wxImage ref = whole.Image();
    const GrpRect plot = panel.GetPlotRect();
    // The same picture up to rounding: a row whose time falls on a pixel boundary may
    // land one column aside after the axis moved, and so may a grid line. Every trace
    // pixel of one picture has a trace pixel in the same row within one column in the
    // other (the plot's first column aside, where the row left of the window is cut).
    auto near = [&](const wxImage& img, int x, int y) {
        for (int dx = -1; dx <= 1; ++dx)
            if (x + dx >= plot.left && x + dx < plot.right && Is(img, x + dx, y, CGrpChInfo::kTrace))
                return true;
        return false;
    };
    int traceDiff = 0, lonely = 0;
    for (int y = plot.top; y < plot.bottom; ++y)
        for (int x = plot.left + 1; x < plot.right; ++x) {
            const bool a = Is(scrolled, x, y, CGrpChInfo::kTrace), b = Is(ref, x, y, CGrpChInfo::kTrace);
            if (a == b)
                continue;
            ++traceDiff;
            if ((a && !near(ref, x, y)) || (b && !near(scrolled, x, y)))
                ++lonely;
        }
    if (lonely) {
        c.Save("ChannelPanel-scrolled.png");
        whole.Save("ChannelPanel-whole.png");
    }
    EXPECT_EQ(lonely, 0);
    EXPECT_LT(traceDiff, 60);
    // Every column of the continuous signal has trace ink (no seam).
    const GrpRect title = panel.GetTitleBox();
    for (int x = plot.left; x < plot.right - 1; ++x) {
        bool ink = false;
        for (int y = title.bottom; y < plot.bottom && !ink; ++y) ink = Is(scrolled, x, y, CGrpChInfo::kTrace);
        EXPECT_TRUE(ink) << "column " << x;
    }
}

// The backdrop's columns (each cut from the picture once) copy the same pixels as one
// clipped copy of the whole picture: narrow and wide boxes, one partly outside the view,
// an empty one, and after the picture was made again (a frame turned red).
TEST(ChannelPanelDrawing, BackdropColumnsCopyWhatTheWholePictureCopies)
{
    TwoChannels f;
    const SPanelData& data = f.data;
    auto add = [&](double a) { f.Add(a, 0.0); };
    for (int i = 0; i <= 1000; ++i) add(5.0 * std::sin(i * 0.02));
    const wxSize size(400, 300);
    PanelCanvas view(400, 300);
    CGrpChInfo top(SChRef{0, 0, false}, 0, "a title long enough to cross the plot", 3),
        bottom(SChRef{0, 1, false}, 1, "ch1", 3);
    const std::vector<CGrpChInfo*> shown{&top, &bottom};
    const CScale axis(0.0, 10.0, 2.0, 1);
    DrawPanelsWhole(view.Dc(), size, shown, 0, axis, data);
    CPanelBackdrop backdrop;
    ASSERT_TRUE(backdrop.Update(view.Dc(), size, shown, data));

    const GrpRect plot = top.GetPlotRect();
    const int w = CPanelBackdrop::kMaxColumnWidth;
    std::vector<std::vector<GrpRect>> cases = {
        {{plot.right - 2, 0, plot.right, 300}},
        {{plot.right - 2, 0, plot.right, 300}, {plot.right - 3, 10, plot.right, 200}},
        {{plot.right - w, 0, plot.right, 300}, {plot.left, plot.top, plot.left + w + 1, plot.bottom}},
        {{395, -5, 405, 150}, {50, 50, 50, 80}},
    };
    // More boxes than the backdrop keeps pictures for.
    std::vector<GrpRect> many;
    for (int k = 0; k < static_cast<int>(CPanelBackdrop::kMaxColumns) + 6; ++k) many.push_back({5 * k, 0, 5 * k + 2, 300});
    cases.push_back(many);
    auto compare = [&](const char* what) {
        for (std::size_t k = 0; k < cases.size(); ++k) {
            SCOPED_TRACE(std::string(what) + ", case " + std::to_string(k));
            PanelCanvas columns(400, 300, wxColour(255, 0, 255)), whole(400, 300, wxColour(255, 0, 255));
            backdrop.PaintColumns(columns.Dc(), cases[k]);
            backdrop.Paint(whole.Dc(), cases[k]);
            const wxImage a = columns.Image(), b = whole.Image();
            int painted = 0, differ = 0;
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 400; ++x) {
                    painted += At(b, x, y) != wxColour(255, 0, 255);
                    differ += At(a, x, y) != At(b, x, y);
                }
            EXPECT_GT(painted, 0);
            EXPECT_EQ(differ, 0);
        }
    };
    compare("first picture");
    for (int i = 0; i < 20; ++i) add(12.0);   // past the configured maximum: the frame turns red
    ASSERT_TRUE(backdrop.Update(view.Dc(), size, shown, data));
    ASSERT_TRUE(backdrop.WasRemade());
    compare("picture made again");
    PanelCanvas columns(400, 300, wxColour(255, 0, 255));
    backdrop.PaintColumns(columns.Dc(), {{plot.right - 2, 0, plot.right, 300}});
    EXPECT_TRUE(Is(columns.Image(), plot.right - 1, top.GetPanelRect().top, CGrpChInfo::kOutOfScale));
}

// A panel drawn again shows its digit box as a panel drawn for the first time does, while
// the current value, the limits, the unit and the layout change one after another.
TEST(ChannelPanelDrawing, DigitBoxDrawnAgainFollowsItsTexts)
{
    Fixture f;
    for (int i = 0; i < 500; ++i) f.Add(-2.0 + std::sin(i * 0.05), 2.0 + std::sin(i * 0.05));
    f.Ch().DIGIT = 1;
    const GrpRect cell{0, 0, 600, 300};
    const CScale axis(0.0, 10.0, 2.0, 1);
    PanelCanvas kept(600, 300);
    CGrpChInfo panel(SChRef{0, 0, false}, 0, "CH1", 3);
    struct SCase {
        const char* what;
        SCurValue value;
        const char* unit;
        int layout;
    };
    const SCase cases[] = {
        {"first", {-1.0, 1.0, 0.5}, "V", 3},
        {"the current value", {-1.0, 1.0, 0.75}, "V", 3},
        {"the minimum", {-3.5, 1.0, 0.75}, "V", 3},
        {"the maximum", {-3.5, 4.25, 0.75}, "V", 3},
        {"the unit", {-3.5, 4.25, 0.75}, "mV", 3},
        {"limits only", {-3.5, 4.25, 0.75}, "mV", 1},
        {"value only", {-3.5, 4.25, 0.5}, "mV", 2},
    };
    wxImage previous;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        f.values[0] = c.value;
        f.Ch().PHYUNIT = c.unit;
        if (c.layout != panel.GetLayout()) {
            // As the view changes it: the panel laid out again.
            panel.SetLayout(c.layout);
            panel.Invalidate();
        }
        panel.Draw(kept.Dc(), cell, axis, f.data);
        PanelCanvas fresh(600, 300);
        CGrpChInfo first(SChRef{0, 0, false}, 0, "CH1", c.layout);
        first.Draw(fresh.Dc(), cell, axis, f.data);
        const wxImage a = kept.Image(), b = fresh.Image();
        const GrpRect box = first.GetDigitBox();
        ASSERT_EQ(box, panel.GetDigitBox());
        ASSERT_LT(box.left, box.right);
        int differ = 0, changed = 0;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) {
                differ += At(a, x, y) != At(b, x, y);
                changed += previous.IsOk() && At(previous, x, y) != At(b, x, y);
            }
        EXPECT_EQ(differ, 0);
        if (previous.IsOk()) {
            EXPECT_GT(changed, 0);
        }
        previous = b;
    }
}
