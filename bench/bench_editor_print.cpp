// One printed page of a 2,300-row channel grid (a printout made, its pages planned, the
// header and the cells drawn: the printout's whole work for a page) against wxGrid::Render
// of the same cell block alone, both on an A4 bitmap at 96 dpi, in turns (QV_BENCH_PAIRS
// pairs, at least 12): the median of the blocks' time ratios with its range (at most 1.3
// wanted). The grid keeps the widths of its texts on the page between printouts (as for
// the print after a preview); the first printout after a change of the texts, which
// measures each distinct text once, is reported apart.
// Needs a display: xvfb-run -a bench_editor_print
#include <benchmark/benchmark.h>

#include "bench/BenchPairs.h"

#include "editor/CGridPrintout.h"
#include "editor/CMyGridCtrl.h"
#include "model/CRecCnd.h"

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <cstdio>
#include <memory>

namespace {

wxFrame* g_Frame = nullptr;
constexpr int kRows = 2300;
constexpr int kPageW = 794, kPageH = 1123;   // A4 at 96 dpi

std::unique_ptr<CRecCnd> MakeCondition(int rows)
{
    auto cond = std::make_unique<CRecCnd>();
    cond->Reset();
    const int perSlot = (rows + 17) / 18;
    int made = 0;
    for (int slot = 1; slot <= 18 && made < rows; ++slot) {
        CSlotInfo& s = cond->m_Slots[static_cast<std::size_t>(slot - 1)];
        s.m_Type = slot % 2 ? 1 : 3;
        s.m_PartNo = "QV580-CARD";
        s.m_SlotId = static_cast<std::uint16_t>(100 * slot + s.m_Type);
        s.m_RangeList = {"10V", "5V", "2V", "1V", "500mV"};
        s.m_FilterList = {"1kHz", "100Hz", "OFF"};
        for (int c = 0; c < perSlot && made < rows; ++c, ++made) {
            auto ch = std::make_unique<CChCnd>();
            ch->m_Slot = static_cast<std::int16_t>(slot);
            ch->m_Ch = static_cast<std::int16_t>(c);
            ch->AMP_CODE = s.m_Type;
            ch->ON = c % 3 != 0;
            ch->NAME = "Signal_" + std::to_string(made);
            ch->SetRange(c % 2 ? "10V" : "500mV");
            ch->FILTER = "OFF";
            ch->PHYUNIT = "kN";
            ch->MAT = {"SUS304", "M" + std::to_string(c % 9), "205", "-205"};
            cond->m_Channels.push_back(std::move(ch));
        }
        s.m_ChCount = static_cast<std::uint16_t>(perSlot);
    }
    return cond;
}

class CBenchHost : public IConditionGridHost {
public:
    explicit CBenchHost(CRecCnd* cond) : m_cond(cond) {}
    condgrid::SGridInput GridInput() const override
    {
        condgrid::SGridInput in;
        in.conds = {m_cond};
        in.regPhyUnits = {"V", "mV", "kN"};
        return in;
    }
    bool IsAcquiring() const override { return false; }
    void SetDocModified() override {}
    void SendHint(int) override {}

private:
    CRecCnd* m_cond;
};

struct SFixture {
    std::unique_ptr<CRecCnd> cond = MakeCondition(kRows);
    CBenchHost host{cond.get()};
    CMyGridCtrl* grid = nullptr;
    wxBitmap bitmap{kPageW, kPageH};

    SFixture()
    {
        grid = new CMyGridCtrl(g_Frame, &host);
        g_Frame->GetSizer()->Add(grid, 1, wxEXPAND);
        g_Frame->Layout();
        grid->FillGrid();
    }
    ~SFixture()
    {
        grid->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    static void SetPage(wxPrintout& p, wxDC& dc)
    {
        p.SetDC(&dc);
        p.SetPPIScreen(96, 96);
        p.SetPPIPrinter(96, 96);
        p.SetPageSizePixels(kPageW, kPageH);
        p.SetPaperRectPixels(wxRect(0, 0, kPageW, kPageH));
        p.SetPageSizeMM(210, 297);
    }
};

// A page in the middle of the printout that starts at the first column (index).
std::size_t MiddlePage(const std::vector<condgrid::SPrintPage>& pages)
{
    std::size_t k = pages.size() / 2;
    while (k > 0 && pages[k].firstCol != 0)
        --k;
    return k;
}

// A page from the middle of the printout, planned anew each time (A), and the same block
// of cells (with its title row) rendered by the grid alone (B), in turns on one grid; the
// first pair apart (cold).
void BM_PrintedPagePairs(benchmark::State& state)
{
    SFixture f;
    wxMemoryDC dc(f.bitmap);
    condgrid::SPrintPage page;
    wxRect area;
    {
        CGridPrintout p(f.grid, "bench", wxPageSetupDialogData());
        SFixture::SetPage(p, dc);
        p.OnPreparePrinting();
        page = p.Pages()[MiddlePage(p.Pages())];
        area = p.GridArea();
        p.SetDC(nullptr);
    }
    int width = 0;
    for (int c = page.firstCol; c <= page.lastCol; ++c)
        width += f.grid->GetColSize(c);
    int height = f.grid->GetColLabelSize();
    for (int r = page.firstRow; r <= page.lastRow; ++r)
        height += f.grid->GetRowSize(r);
    int pages = 0;
    auto printed = [&]() -> double {
        const auto t0 = std::chrono::steady_clock::now();
        CGridPrintout p(f.grid, "bench", wxPageSetupDialogData());
        SFixture::SetPage(p, dc);
        p.OnPreparePrinting();
        pages = static_cast<int>(p.Pages().size());
        p.OnPrintPage(static_cast<int>(MiddlePage(p.Pages())) + 1);
        p.SetDC(nullptr);
        return benchpairs::SecondsSince(t0);
    };
    auto render = [&]() -> double {
        const auto t0 = std::chrono::steady_clock::now();
        f.grid->Render(dc, area.GetTopLeft(), wxSize(width, height), wxGridCellCoords(page.firstRow, page.firstCol),
                       wxGridCellCoords(page.lastRow, page.lastCol),
                       wxGRID_DRAW_COLS_HEADER | wxGRID_DRAW_CELL_LINES | wxGRID_DRAW_BOX_RECT);
        return benchpairs::SecondsSince(t0);
    };
    // The same after a change of the texts (a cell given its own text again), untimed.
    auto printedFirst = [&]() -> double {
        f.grid->Model().SetCellText(0, condgrid::ColMemo, f.grid->Model().Cell(0, condgrid::ColMemo).text);
        return printed();
    };
    const int count = std::max(12, benchpairs::PairCount());
    benchpairs::SPairResult r, first;
    for (auto _ : state) {
        r = benchpairs::Compare(printed, render, benchpairs::Ratio::Time, count, 0.1, 1);
        first = benchpairs::RunPairs(printedFirst, render, benchpairs::Ratio::Time, count);
    }
    benchpairs::SetCounters(state, r);
    state.counters["pages"] = pages;
    state.counters["rows"] = page.lastRow - page.firstRow + 1;
    state.counters["first_ratio"] = first.ratio.median;
    state.counters["first_ms"] = first.measuredSeconds.median * 1e3;
    benchpairs::Report("print.page", "a printed page of a 2,300-row grid (time / wxGrid::Render of its cells')", r,
                       benchpairs::AtMost(1.3));
    benchpairs::ReportPairs("print.page.first",
                       "a printed page, the grid's first printout after its texts changed (time / wxGrid::Render of its cells')",
                       first);
}
BENCHMARK(BM_PrintedPagePairs)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

class CBenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new CBenchApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "bench_editor_print: no display (run under xvfb-run)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    g_Frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1200, 800));
    g_Frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    g_Frame->Show();
    benchmark::RunSpecifiedBenchmarks();
    benchpairs::PrintGoals();
    benchmark::Shutdown();
    g_Frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxEntryCleanup();
    return 0;
}
