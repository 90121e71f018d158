// Filling the channel grid (rebuild and column sizing) at 64, 512 and 2,300 rows against a
// plain wxGrid given the same texts in one batch and sized with AutoSizeColumns(false).
// Compare the ratio FillGrid / PlainGrid per row count, not the absolute times.
// Needs a display: xvfb-run -a bench_editor_fillgrid
#include <benchmark/benchmark.h>

#include "editor/CMyGridCtrl.h"
#include "model/CRecCnd.h"
#include "model/ui/CWxUiServices.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/sizer.h>

#include <cstdio>
#include <memory>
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

void BM_FillGrid(benchmark::State& state)
{
    auto cond = MakeCondition(static_cast<int>(state.range(0)));
    CBenchHost host(cond.get());
    auto* grid = new CMyGridCtrl(g_Frame, &host);
    g_Frame->GetSizer()->Add(grid, 1, wxEXPAND);
    g_Frame->Layout();
    grid->FillGrid();   // the text widths of a first fill are then known, as in a running program
    for (auto _ : state)
        grid->FillGrid();
    state.counters["rows"] = grid->GetNumberRows();
    grid->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_FillGrid)->Arg(64)->Arg(512)->Arg(2300)->Unit(benchmark::kMillisecond);

// The first fill of a new grid: every distinct text is measured.
void BM_FillGridFirst(benchmark::State& state)
{
    auto cond = MakeCondition(static_cast<int>(state.range(0)));
    CBenchHost host(cond.get());
    for (auto _ : state) {
        state.PauseTiming();
        auto* grid = new CMyGridCtrl(g_Frame, &host);
        g_Frame->GetSizer()->Add(grid, 1, wxEXPAND);
        g_Frame->Layout();
        state.ResumeTiming();
        grid->FillGrid();
        state.PauseTiming();
        grid->Destroy();
        wxTheApp->ProcessPendingEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FillGridFirst)->Arg(64)->Arg(512)->Arg(2300)->Unit(benchmark::kMillisecond);

void BM_PlainGrid(benchmark::State& state)
{
    auto cond = MakeCondition(static_cast<int>(state.range(0)));
    CBenchHost host(cond.get());
    // The same texts as the channel grid shows them.
    condgrid::CConditionGridModel model;
    model.Build(host.GridInput());
    std::vector<wxString> texts;
    for (int r = 0; r < model.RowCount(); ++r)
        for (int c = 0; c < condgrid::kColCount; ++c)
            texts.push_back(ToWx(model.Cell(r, c).text));
    auto* grid = new wxGrid(g_Frame, wxID_ANY);
    grid->CreateGrid(model.RowCount(), condgrid::kColCount);
    grid->SetRowLabelSize(0);
    g_Frame->GetSizer()->Add(grid, 1, wxEXPAND);
    g_Frame->Layout();
    for (auto _ : state) {
        grid->BeginBatch();
        std::size_t i = 0;
        for (int r = 0; r < model.RowCount(); ++r)
            for (int c = 0; c < condgrid::kColCount; ++c)
                grid->SetCellValue(r, c, texts[i++]);
        grid->AutoSizeColumns(false);
        grid->EndBatch();
    }
    state.counters["rows"] = model.RowCount();
    grid->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_PlainGrid)->Arg(64)->Arg(512)->Arg(2300)->Unit(benchmark::kMillisecond);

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
    benchmark::Shutdown();
    g_Frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxEntryCleanup();
    return 0;
}
