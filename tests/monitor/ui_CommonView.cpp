// The common waveform chart in the monitor frame (ChartType 1), read back from its back
// buffer: grid, labels and markers without data, AutoScale's bands, scrolling without a
// seam and without drawing everything again, the marker drag with the digit list
// following, a capture lost in the middle of a drag, and Tab / Shift+Tab.
#include "tests/monitor/MonitorFrameFixture.h"

#include <limits>

#include <wx/uiaction.h>

#include "monitor/CMoniCommonView.h"
#include "tests/support/CScriptedUi.h"

using namespace qvres;

namespace {

// Distinct trace colours (0x00BBGGRR), none of them white, grey or black.
const std::uint32_t kPalette[] = {0x0000FF, 0x00A000, 0xFF0000, 0xFF00FF, 0xA0A000, 0x0080FF, 0xFF0080, 0x004080};

wxColour ColourOfRef(std::uint32_t bgr)
{
    return wxColour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Counts the hints a document sends to its views.
class CHintCounter : public wxView {
public:
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView*, wxObject* hint) override
    {
        if (HintCode(hint) == HINT_WAVE_CHANNEL_CHANGED)
            ++m_ChannelChanged;
    }
    int m_ChannelChanged = 0;
};

class CommonViewTest : public MonitorFrameTest {
protected:
    CMoniCommonView* OpenCommon(const std::string& address)
    {
        if (!Connect({address}))
            return nullptr;
        CMoniChartFrame* frame = OpenMonitor(1);
        if (!frame || frame->GetKind() != 1)
            return nullptr;
        m_frame = frame;
        return dynamic_cast<CMoniCommonView*>(frame->GetChart());
    }

    // Traces k < shown visible on the given lines with division 1, zero 0 and a colour of
    // the palette; the rest hidden.
    static void Arrange(CMoniCommonView& view, const std::vector<int>& lines)
    {
        auto& traces = view.GetTraces();
        for (std::size_t i = 0; i < traces.size(); ++i) {
            CMyCommonWaveChInfo& t = *traces[i];
            t.SetColor(kPalette[i % std::size(kPalette)]);
            t.SetVisible(i < lines.size() ? 1 : 0);
            if (i < lines.size())
                t.SetGridNo(static_cast<std::int16_t>(lines[i]));
            t.SetDivision(1.0);
            t.SetZeroPos(0.0);
        }
    }

    static wxImage Picture(CMoniCommonView& view, bool force = true)
    {
        view.GetCanvas()->RenderNow(force);
        return view.GetCanvas()->CopyBuffer().ConvertToImage();
    }

    // Pixels of a colour inside the plot.
    static int CountInPlot(const wxImage& img, const GrpRect& plot, const wxColour& c, int* minY = nullptr,
                           int* maxY = nullptr)
    {
        int n = 0;
        for (int y = plot.top; y < plot.bottom; ++y)
            for (int x = plot.left; x < plot.right; ++x)
                if (Pixel(img, x, y) == c) {
                    ++n;
                    if (minY) *minY = std::min(*minY, y);
                    if (maxY) *maxY = std::max(*maxY, y);
                }
        return n;
    }

    static wxMouseEvent Mouse(wxEventType type, wxPoint p)
    {
        wxMouseEvent e(type);
        e.m_x = p.x;
        e.m_y = p.y;
        e.m_leftDown = type != wxEVT_LEFT_UP;
        return e;
    }

    static void Key(CMoniCommonView& view, bool shift)
    {
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = WXK_TAB;
        e.SetShiftDown(shift);
        view.OnKeyDown(e);
    }

    static wxPoint Centre(const GrpRect& r) { return wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

    CMoniChartFrame* m_frame = nullptr;
};

} // namespace

TEST_F(CommonViewTest, GridMarkersWithoutDataThenAutoScaleBands)
{
    CMoniCommonView* view = OpenCommon("127.0.0.178");
    ASSERT_TRUE(view);
    EXPECT_EQ(m_frame->GetTitle().Right(10), " --- Chart");
    auto& traces = view->GetTraces();
    ASSERT_GE(traces.size(), 4u);
    EXPECT_FALSE(view->IsAutoScaleEnabled());   // no ring yet
    const int n = m_doc->GetTotalChCount(true);
    ASSERT_TRUE(m_doc->AllocMonitorBuffer(4000, n, 0.0, 0.01));
    m_doc->SendHint(HINT_COND_CHANGED);
    ASSERT_EQ(view->GetTraces().size(), static_cast<std::size_t>(n));
    Arrange(*view, {2, 6, 10, 14});
    EXPECT_FALSE(view->IsAutoScaleEnabled());   // no row yet

    // An empty ring: grid, labels and markers, no trace.
    wxImage img = Picture(*view);
    const GrpRect plot = view->GetPlotBox();
    ASSERT_GT(plot.right - plot.left, 100);
    ASSERT_GT(plot.bottom - plot.top, 100);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(CountInPlot(img, plot, ColourOfRef(traces[i]->GetColor())), 0) << i;
    EXPECT_GT(CountInPlot(img, plot, CNewCommonWaveView_Comp::kGridColour), plot.right - plot.left);
    EXPECT_EQ(view->GetSelectedGridLine(), 2);   // the smallest marker line
    // The selected marker is filled with its colour, the others white; markers sit on
    // their lines.
    for (std::size_t i = 0; i < 4; ++i) {
        const GrpRect& b = traces[i]->m_MarkerBox;
        ASSERT_FALSE(b.right <= b.left) << i;
        const int k = (b.bottom - b.top) / 5;
        const wxColour inside = Pixel(img, b.right - k - 4, b.top + 3);
        EXPECT_EQ(inside, i == 0 ? ColourOfRef(traces[i]->GetColor()) : *wxWHITE) << i;
        EXPECT_NEAR((b.top + b.bottom) / 2.0, view->GetGridMapping().MapY(2 + 4 * static_cast<int>(i)), 1.5) << i;
    }
    for (std::size_t i = 4; i < traces.size(); ++i) EXPECT_TRUE(traces[i]->m_MarkerBox.right <= traces[i]->m_MarkerBox.left);
    // A division that cannot be drawn (0 from a file) costs its channel the marker;
    // nothing is written into the condition.
    traces[3]->GetChannel()->GRID1 = 0.0;
    img = Picture(*view);
    EXPECT_TRUE(traces[3]->m_MarkerBox.right <= traces[3]->m_MarkerBox.left);
    EXPECT_EQ(traces[3]->GetChannel()->GRID1, 0.0);
    traces[3]->SetDivision(1.0);
    // Grid numbers left of the plot and x labels below it are black text.
    int black = 0;
    for (int y = plot.top; y < img.GetHeight(); ++y)
        for (int x = 0; x < plot.left - 2; ++x)
            if (Pixel(img, x, y) == *wxBLACK) ++black;
    EXPECT_GT(black, 20);

    // Rows: AutoScale is offered. Right after a MIN/MAX reset it changes nothing.
    AddRows(300);
    EXPECT_TRUE(view->IsAutoScaleEnabled());
    m_doc->m_pMonitorBuf->ResetRunning();
    std::vector<std::tuple<int, double, double>> before;
    for (auto& t : traces) before.emplace_back(t->GetGridNo(), t->GetDivision(), t->GetZeroPos());
    view->OnAutoScale();
    for (std::size_t i = 0; i < traces.size(); ++i)
        EXPECT_EQ(before[i], std::make_tuple(static_cast<int>(traces[i]->GetGridNo()), traces[i]->GetDivision(),
                                             traces[i]->GetZeroPos()))
            << i;

    // A zero position that is not finite: no marker and no trace, the others drawn.
    traces[1]->SetZeroPos(std::numeric_limits<double>::quiet_NaN());
    img = Picture(*view);
    EXPECT_EQ(CountInPlot(img, plot, ColourOfRef(traces[1]->GetColor())), 0);
    EXPECT_GT(CountInPlot(img, plot, ColourOfRef(traces[2]->GetColor())), 50);
    traces[1]->SetZeroPos(0.0);

    // Three visible: bands of 8 on lines 4, 12, 20; each trace within its band.
    Arrange(*view, {0, 0, 0});
    AddRows(200);
    view->OnAutoScale();
    EXPECT_EQ(view->m_LabelSpan, 8);
    const int lines[] = {4, 12, 20};
    img = Picture(*view);
    const CGrp& grid = view->GetGridMapping();
    for (std::size_t i = 0; i < 3; ++i) {
        const CMyCommonWaveChInfo& t = *traces[i];
        EXPECT_EQ(t.GetGridNo(), lines[i]);
        EXPECT_EQ(t.GetChannel()->GRID2, lines[i]);
        EXPECT_TRUE(std::isfinite(t.GetDivision()) && t.GetDivision() > 0.0);
        EXPECT_TRUE(std::isfinite(t.GetZeroPos()));
        int minY = 1 << 30, maxY = -1;
        EXPECT_GT(CountInPlot(img, plot, ColourOfRef(t.GetColor()), &minY, &maxY), 50) << i;
        EXPECT_GE(minY, static_cast<int>(grid.MapY(lines[i] - 4)) - 1) << i;
        EXPECT_LE(maxY, static_cast<int>(grid.MapY(lines[i] + 4)) + 1) << i;
    }
    SaveArtifact(view->GetCanvas()->CopyBuffer(), "CommonView-AutoScale.png");

    // No marker (every line below the grid): the labelled bands, boundaries wide.
    for (std::size_t i = 0; i < 3; ++i) traces[i]->SetGridNo(26);
    img = Picture(*view);
    EXPECT_EQ(view->GetSelectedGridLine(), -1);
    EXPECT_EQ(CountInPlot(img, plot, ColourOfRef(traces[0]->GetColor())), 0);
    auto greyRows = [&](int line) {
        const int y = static_cast<int>(grid.MapY(line));
        int rows = 0;
        for (int yy = y - 1; yy <= y + 1; ++yy)
            if (Pixel(img, (plot.left + plot.right) / 2 + 3, yy) == CNewCommonWaveView_Comp::kGridColour) ++rows;
        return rows;
    };
    EXPECT_GE(greyRows(22), 2);   // 26 - 8 / 2: a boundary
    EXPECT_EQ(greyRows(23), 1);   // inner line
    EXPECT_EQ(greyRows(20), 0);   // outside the band: no line without a selection
}

TEST_F(CommonViewTest, LiveRowsScrollWithoutSeamOrWholeRedraw)
{
    CMoniCommonView* view = OpenCommon("127.0.0.179");
    ASSERT_TRUE(view);
    FeedSyntheticRing(850);   // 8.5 s of a 10 s window
    Arrange(*view, {12});
    Picture(*view);
    CChartCanvas* canvas = view->GetCanvas();
    const long renders = canvas->GetRenderCount();
    for (int i = 0; i < 12; ++i) AddRows(25);   // to 11.5 s: several scrolls
    EXPECT_GT(view->m_XWindow.m_Min, 1.0);
    EXPECT_NEAR(view->m_XWindow.m_Max - view->m_XWindow.m_Min, 10.0, 1e-9);
    EXPECT_GE(view->m_XWindow.m_Max, m_doc->m_pMonitorBuf->GetNewestTime());
    EXPECT_EQ(canvas->GetRenderCount(), renders);   // strips only

    const wxImage live = Picture(*view, false);
    const GrpRect plot = view->GetPlotBox();
    const wxColour red = ColourOfRef(view->GetTraces()[0]->GetColor());
    // The trace runs through every column up to the newest row.
    const int lastX = static_cast<int>(view->GetGridMapping().MapX(m_doc->m_pMonitorBuf->GetNewestTime())) - 1;
    for (int x = plot.left + 1; x < lastX; ++x) {
        bool found = false;
        for (int y = plot.top; y < plot.bottom && !found; ++y) found = Pixel(live, x, y) == red;
        ASSERT_TRUE(found) << "gap at column " << x;
    }
    // And it looks like a picture drawn whole at the same window.
    const wxImage whole = Picture(*view, true);
    int differ = 0;
    for (int y = plot.top; y < plot.bottom; ++y)
        for (int x = plot.left; x < plot.right; ++x)
            if (Pixel(live, x, y) != Pixel(whole, x, y)) ++differ;
    EXPECT_LT(differ, (plot.bottom - plot.top) * 3);
}

TEST_F(CommonViewTest, MarkerDragTabAndCaptureLost)
{
    CMoniCommonView* view = OpenCommon("127.0.0.76");
    ASSERT_TRUE(view);
    FeedSyntheticRing(100);
    Arrange(*view, {4, 12, 20});
    Picture(*view);
    auto& traces = view->GetTraces();
    CChartCanvas* canvas = view->GetCanvas();
    auto* list = dynamic_cast<CMoniCommonDigitListView*>(m_frame->GetListView());
    ASSERT_TRUE(list);
    list->Fill();
    CHintCounter counter;
    counter.SetDocument(m_doc);
    EXPECT_EQ(view->GetSelectedGridLine(), 4);

    // Tab and Shift+Tab through 4, 12, 20 with a beep at the ends.
    {
        CScriptedUi ui;
        Key(*view, false);
        EXPECT_EQ(view->GetSelectedGridLine(), 12);
        Key(*view, false);
        Key(*view, false);
        EXPECT_EQ(view->GetSelectedGridLine(), 20);
        EXPECT_EQ(ui.BeepCount(), 1);
        Key(*view, true);
        Key(*view, true);
        EXPECT_EQ(view->GetSelectedGridLine(), 4);
        Key(*view, true);
        EXPECT_EQ(view->GetSelectedGridLine(), 4);
        EXPECT_EQ(ui.BeepCount(), 2);
    }
    Picture(*view);

    // Drag the second marker three lines down: moves repaint two small boxes only.
    const long renders = canvas->GetRenderCount();
    const double perLine = view->GetGridMapping().MapY(1) - view->GetGridMapping().MapY(0);
    const wxPoint p = Centre(traces[1]->m_MarkerBox);
    const GrpRect box = traces[1]->m_MarkerBox;
    wxMouseEvent down = Mouse(wxEVT_LEFT_DOWN, p);
    view->OnLButtonDown(down);
    ASSERT_TRUE(view->IsDragging());
    EXPECT_EQ(view->GetSelectedGridLine(), 12);
    wxPoint q = p;
    for (int step = 1; step <= 3; ++step) {
        q.y = p.y + static_cast<int>(std::lround(perLine * step));
        wxMouseEvent move = Mouse(wxEVT_MOTION, q);
        view->OnMouseMove(move);
        canvas->Update();
    }
    ASSERT_EQ(view->LastDragRefresh().size(), 2u);
    const GrpRect moved = view->LastDragRefresh()[1];
    EXPECT_EQ(moved.bottom - moved.top, box.bottom - box.top);
    EXPECT_EQ(moved.top - box.top, q.y - p.y);
    EXPECT_EQ(canvas->GetRenderCount(), renders);
    const int gridCol = CMoniCommonDigitListView::ColGridNo;
    EXPECT_EQ(list->GetGrid()->GetCellValue(1, gridCol), "12");
    wxMouseEvent up = Mouse(wxEVT_LEFT_UP, q);
    view->OnLButtonUp(up);
    EXPECT_FALSE(view->IsDragging());
    EXPECT_FALSE(canvas->HasCapture());
    EXPECT_EQ(traces[1]->GetGridNo(), 15);
    EXPECT_EQ(traces[1]->GetChannel()->GRID2, 15);
    EXPECT_EQ(view->GetSelectedGridLine(), 15);
    EXPECT_EQ(counter.m_ChannelChanged, 1);
    EXPECT_EQ(list->GetGrid()->GetCellValue(1, gridCol), "15");   // through hint 9
    guitest::ProcessEvents();

    // A click on a marker of the selected line and a drop on the same line: no new
    // picture, but the notification.
    Picture(*view, false);
    const long before = canvas->GetRenderCount();
    const wxPoint c1 = Centre(traces[1]->m_MarkerBox);
    wxMouseEvent down1 = Mouse(wxEVT_LEFT_DOWN, c1);
    view->OnLButtonDown(down1);
    wxMouseEvent up1 = Mouse(wxEVT_LEFT_UP, c1);
    view->OnLButtonUp(up1);
    canvas->Update();
    EXPECT_EQ(canvas->GetRenderCount(), before);
    EXPECT_EQ(traces[1]->GetGridNo(), 15);
    EXPECT_EQ(counter.m_ChannelChanged, 2);

    // The capture lost in the middle of a drag: nothing changes, nothing is left.
    const wxPoint c2 = Centre(traces[2]->m_MarkerBox);
    wxMouseEvent down2 = Mouse(wxEVT_LEFT_DOWN, c2);
    view->OnLButtonDown(down2);
    ASSERT_TRUE(view->IsDragging());
    wxMouseEvent move2 = Mouse(wxEVT_MOTION, c2 + wxPoint(0, static_cast<int>(2 * perLine)));
    view->OnMouseMove(move2);
    if (canvas->HasCapture())
        canvas->ReleaseMouse();   // as the toolkit does before it tells the window
    wxMouseCaptureLostEvent lost;
    view->OnCaptureLost(lost);
    EXPECT_FALSE(view->IsDragging());
    EXPECT_EQ(traces[2]->GetGridNo(), 20);
    EXPECT_EQ(traces[2]->GetChannel()->GRID2, 20);
    EXPECT_EQ(counter.m_ChannelChanged, 2);
    wxMouseEvent late = Mouse(wxEVT_LEFT_UP, c2);
    view->OnLButtonUp(late);   // the button coming up afterwards drops nothing
    EXPECT_EQ(traces[2]->GetGridNo(), 20);
    EXPECT_EQ(counter.m_ChannelChanged, 2);

    // One real drag through the toolkit (smoke): it ends, and the line stays on the grid.
    Picture(*view);
    guitest::ProcessEvents();
    const wxPoint s = canvas->ClientToScreen(Centre(traces[0]->m_MarkerBox));
    wxUIActionSimulator sim;
    sim.MouseMove(s);
    PumpUntil([] { return false; }, 100);
    sim.MouseDown();
    PumpUntil([] { return false; }, 100);
    sim.MouseMove(s + wxPoint(0, static_cast<int>(2 * perLine)));
    PumpUntil([] { return false; }, 100);
    sim.MouseUp();
    PumpUntil([&] { return !view->IsDragging(); }, 2000);
    EXPECT_FALSE(view->IsDragging());
    EXPECT_GE(traces[0]->GetGridNo(), 0);
    EXPECT_LE(traces[0]->GetGridNo(), view->m_GridCount);
}
