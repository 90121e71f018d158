// Filling the channel grid (rebuild and column sizing) at 64, 512 and 2,300 rows against a
// plain wxGrid doing the same work: the same texts made by the same model, given to it in one
// batch, and its columns sized the way FillGrid sizes the channel grid's (each title and each
// distinct text measured once, the widest per column). The two run in turns with the plain grid's A/A check between its blocks (QV_BENCH_PAIRS pairs, at
// least 6): warm (both grids filled before, the text widths known to both) and cold (the
// first fill of new grids, every distinct text measured by both) apart.
// Reported: the median of the blocks' time ratios FillGrid / plain grid (at most 1.5
// wanted) with its range, per row count.
// Needs a display: xvfb-run -a bench_editor_fillgrid
#include <benchmark/benchmark.h>

#include "bench/BenchPairs.h"
#include "editor/CMyGridCtrl.h"
#include "model/CRecCnd.h"
#include "model/ui/CWxUiServices.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/sizer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

wxFrame* g_Frame = nullptr;

// A condition of `rows` channels over 18 slots of voltage, strain, bridge and CAN cards.
std::unique_ptr<CRecCnd> MakeCondition(int rows)
{
    auto cond = std::make_unique<CRecCnd>();
    cond->Reset();
    const int types[] = {1, 3, 7, 11};
    const int perSlot = (rows + 17) / 18;
    int made = 0;
    for (int slot = 1; slot <= 18 && made < rows; ++slot) {
        const int type = types[(slot - 1) % 4];
        CSlotInfo& s = cond->m_Slots[static_cast<std::size_t>(slot - 1)];
        s.m_Type = type;
        s.m_PartNo = type == 11 ? "QV580-CANP" : "QV580-CARD";
        s.m_SlotId = static_cast<std::uint16_t>(100 * slot + type);
        if (type != 11) {
            s.m_RangeList = {"10V", "5V", "2V", "1V", "500mV"};
            s.m_FilterList = {"1kHz", "100Hz", "OFF"};
        }
        if (type == 7)
            s.m_BofList = {"120", "350"};
        for (int c = 0; c < perSlot && made < rows; ++c, ++made) {
            auto ch = std::make_unique<CChCnd>();
            ch->m_Slot = static_cast<std::int16_t>(slot);
            ch->m_Ch = static_cast<std::int16_t>(c);
            ch->AMP_CODE = type;
            ch->ON = c % 3 != 0;
            ch->NAME = "Signal_" + std::to_string(made);
            if (type == 11) {
                ch->m_Coeff = 0.01 * (c % 7 + 1);
            } else {
                ch->SetRange(c % 2 ? "10V" : "500mV");
                ch->FILTER = "OFF";
                ch->PhyVal1 = 1.0 + c % 5;
                ch->PHYUNIT = "kN";
            }
            ch->m_BalResidual = (c % 4 == 0) ? CChCnd::kNoBalance : 40 * c;
            cond->m_Channels.push_back(std::move(ch));
        }
        s.m_ChCount = static_cast<std::uint16_t>(perSlot);
    }
    cond->m_Modified = 0;
    return cond;
}

class CBenchHost : public IConditionGridHost {
public:
    explicit CBenchHost(CRecCnd* cond) : m_cond(cond) {}
    condgrid::SGridInput GridInput() const override
    {
        condgrid::SGridInput in;
        in.conds = {m_cond};
        in.regPhyUnits = {"V", "mV", "kN", "uST"};
        return in;
    }
    bool IsAcquiring() const override { return false; }
    void SetDocModified() override {}
    void SendHint(int) override {}

private:
    CRecCnd* m_cond;
};

// A plain wxGrid filled with what the channel grid shows for the condition: its texts made
// by the same model (every number formatted), given to the grid in one batch, and its
// columns sized as the channel grid sizes its own: every title measured, each distinct cell
// text measured once (widths keeps them between fills), the widest per column; its seconds.
double PlainFill(wxGrid& grid, CBenchHost& host, std::unordered_map<std::string, int>& widths)
{
    const auto t0 = std::chrono::steady_clock::now();
    condgrid::CConditionGridModel model;
    model.Build(host.GridInput());
    grid.BeginBatch();
    for (int r = 0; r < model.RowCount(); ++r)
        for (int c = 0; c < condgrid::kColCount; ++c)
            grid.SetCellValue(r, c, ToWx(model.Cell(r, c).text));
    const wxFont labelFont = grid.GetLabelFont();
    const wxFont cellFont = grid.GetDefaultCellFont();
    std::vector<int> best(static_cast<std::size_t>(condgrid::kColCount), 0);
    for (int c = 0; c < condgrid::kColCount; ++c) {
        int w = 0, h = 0;
        grid.GetGridWindow()->GetTextExtent(ToWx(model.Title(c)), &w, &h, nullptr, nullptr, &labelFont);
        best[static_cast<std::size_t>(c)] = w + 12;
    }
    for (int r = 0; r < model.RowCount(); ++r)
        for (int c = 0; c < condgrid::kColCount; ++c) {
            const std::string& text = model.Cell(r, c).text;
            auto it = widths.find(text);
            if (it == widths.end()) {
                int w = 0, h = 0;
                grid.GetGridWindow()->GetTextExtent(ToWx(text), &w, &h, nullptr, nullptr, &cellFont);
                it = widths.emplace(text, w).first;
            }
            best[static_cast<std::size_t>(c)] = std::max(best[static_cast<std::size_t>(c)], it->second + 4);
        }
    for (int c = 0; c < condgrid::kColCount; ++c)
        grid.SetColSize(c, best[static_cast<std::size_t>(c)]);
    grid.EndBatch();
    return benchpairs::SecondsSince(t0);
}

// The channel grid's row count for the condition.
int RowCountOf(CBenchHost& host)
{
    condgrid::CConditionGridModel model;
    model.Build(host.GridInput());
    return model.RowCount();
}

wxGrid* NewPlainGrid(int rows)
{
    auto* grid = new wxGrid(g_Frame, wxID_ANY);
    grid->CreateGrid(rows, condgrid::kColCount);
    grid->SetRowLabelSize(0);
    g_Frame->GetSizer()->Add(grid, 1, wxEXPAND);
    g_Frame->Layout();
    return grid;
}

CMyGridCtrl* NewChannelGrid(CBenchHost& host)
{
    auto* grid = new CMyGridCtrl(g_Frame, &host);
    g_Frame->GetSizer()->Add(grid, 1, wxEXPAND);
    g_Frame->Layout();
    return grid;
}

void DestroyGrid(wxWindow* grid)
{
    grid->Destroy();
    wxTheApp->ProcessPendingEvents();
}

// Warm: FillGrid of a grid that has been filled before (its text widths known, as in a
// running program) (A) and the plain grid filled again with its widths known (B), in
// turns, with the A/A check of the plain grid's fill against itself between its blocks.
void BM_FillGridWarm(benchmark::State& state)
{
    auto cond = MakeCondition(static_cast<int>(state.range(0)));
    CBenchHost host(cond.get());
    const int rows = RowCountOf(host);
    CMyGridCtrl* grid = NewChannelGrid(host);
    grid->FillGrid();
    wxGrid* plain = NewPlainGrid(rows);
    std::unordered_map<std::string, int> plainWidths;
    (void)PlainFill(*plain, host, plainWidths);
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::Compare(
            [&] {
                const auto t0 = std::chrono::steady_clock::now();
                grid->FillGrid();
                return benchpairs::SecondsSince(t0);
            },
            [&] { return PlainFill(*plain, host, plainWidths); }, benchpairs::Ratio::Time, benchpairs::PairCount(),
            0.1);
    state.counters["rows"] = grid->GetNumberRows();
    DestroyGrid(grid);
    DestroyGrid(plain);
    benchpairs::SetCounters(state, r);
    benchpairs::Report("fillgrid.warm." + std::to_string(state.range(0)),
                       "FillGrid, " + std::to_string(state.range(0)) +
                           " rows, filled before (time / plain wxGrid's doing the same work)",
                       r, benchpairs::AtMost(1.5));
}
BENCHMARK(BM_FillGridWarm)->Arg(64)->Arg(512)->Arg(2300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cold: the first fill of a new channel grid (every distinct text measured) (A) and the
// first fill of a new plain grid, every distinct text measured too (B), in turns with the
// plain grid's A/A check; making and destroying the grids untimed.
void BM_FillGridCold(benchmark::State& state)
{
    auto cond = MakeCondition(static_cast<int>(state.range(0)));
    CBenchHost host(cond.get());
    const int rows = RowCountOf(host);
    auto plainSide = [&] {
        wxGrid* plain = NewPlainGrid(rows);
        std::unordered_map<std::string, int> widths;
        const double s = PlainFill(*plain, host, widths);
        DestroyGrid(plain);
        return s;
    };
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::Compare(
            [&] {
                CMyGridCtrl* grid = NewChannelGrid(host);
                const auto t0 = std::chrono::steady_clock::now();
                grid->FillGrid();
                const double s = benchpairs::SecondsSince(t0);
                DestroyGrid(grid);
                return s;
            },
            plainSide, benchpairs::Ratio::Time, benchpairs::PairCount(), 0.1);
    benchpairs::SetCounters(state, r);
    benchpairs::Report("fillgrid.cold." + std::to_string(state.range(0)),
                       "FillGrid, " + std::to_string(state.range(0)) +
                           " rows, first fill (time / plain wxGrid's doing the same work)",
                       r, benchpairs::AtMost(1.5));
}
BENCHMARK(BM_FillGridCold)->Arg(64)->Arg(512)->Arg(2300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
        std::fprintf(stderr, "bench_editor_fillgrid: no display (run under xvfb-run)\n");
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
