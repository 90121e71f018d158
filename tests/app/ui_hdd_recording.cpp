// The road run.sh offers: two simulated recorders with the card sets of its configuration
// streaming sines; CONNECT, MASTER and SLAVE in the condition frame, F1 arms both and the
// monitor frame's digit list shows every monitored value's current, minimum and maximum
// live; F2 records, F11 pauses and resumes, F12 marks through the Mark Memo dialog (OK and
// Cancel), F3 stops; the log shows each step and the ".hdr"/".dat" are in the HDD folder.
#include "AppShellFixture.h"

#include "app/CMarkMemoDlg.h"
#include "app/CLogView.h"
#include "datafiles/Attribute.h"
#include "model/CTextFile.h"
#include "model/ui/CWxUiServices.h"
#include "editor/CMZ640SetFrame.h"
#include "editor/CMZ640SetView.h"
#include "monitor/CMoniChartFrame.h"
#include "monitor/CMoniDigitGrid.h"
#include "monitor/CMoniDigitListView.h"
#include "monitor/CMyStatusBar.h"
#include "tests/support/sim/RunRecorders.h"
#include "tests/support/TestPaths.h"

#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <regex>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qvres;

namespace {

class HddUiTest : public AppShellTest {
protected:
    void SetUp() override
    {
        m_programFolder.emplace("hddui");
        m_folder = m_programFolder->Path();
        AppShellTest::SetUp();
    }
    void TearDown() override
    {
        AppShellTest::TearDown();
        m_programFolder.reset();
    }

    // The recorders of run.sh: its configuration file, signals streamed.
    void StartRunRecorders(const std::vector<std::string>& addresses)
    {
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            std::string err;
            auto recorder = qvtest::MakeRunRecorder(QV_RUN_CONFIG, static_cast<int>(i), addresses[i], err);
            ASSERT_TRUE(recorder) << err;
            m_sims.push_back(std::move(recorder));
            m_sims.back()->start();
        }
    }
    CMZ640SetDoc* Connect(const std::vector<std::string>& addresses)
    {
        StartRunRecorders(addresses);
        m_app->Multi_MZ640 = 1;
        ScriptFinder({Reply(addresses)});
        guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Select Connection");
        m_app->ScanDevices();
        if (Documents().size() != 1)
            return nullptr;
        CMZ640SetDoc* doc = Documents()[0];
        for (auto& c : doc->m_Conds)
            c->HDD_Rec_Folder = (m_folder / "rec").string();
        doc->m_nStopSettleMs = 50;
        return doc;
    }
    void ChooseRole(CMZ640SetView* view, int index, int selection)
    {
        CMZ640SetFrame* frame = view->GetSetFrame();
        if (wxNotebook* tabs = frame->GetUnitTabs(); tabs->IsShown() && tabs->GetSelection() != index) {
            tabs->SetSelection(static_cast<std::size_t>(index));
            guitest::ProcessEvents();
        }
        auto* choice = dynamic_cast<wxChoice*>(frame->FindWindow(setframe::IDC_SYNC));
        ASSERT_TRUE(choice);
        choice->SetSelection(selection);
        wxCommandEvent ev(wxEVT_CHOICE, choice->GetId());
        ev.SetEventObject(choice);
        ev.SetInt(selection);
        choice->GetEventHandler()->ProcessEvent(ev);
    }
    static bool LogHas(CMoniChartFrame* monitor, const wxString& text)
    {
        wxListBox* log = monitor->GetLogView()->GetListBox();
        for (unsigned i = 0; i < log->GetCount(); ++i)
            if (log->GetString(i).Contains(text)) return true;
        return false;
    }
    // The digit list as text: one line per row, "name  value  min  max".
    static std::string ListText(CMoniChartFrame* monitor)
    {
        CMoniListViewBase* list = monitor->GetListView();
        CMoniDigitGrid* grid = list->GetGrid();
        std::string s;
        for (int r = 0; r < grid->GetNumberRows(); ++r)
            s += FromWx(grid->GetCellValue(r, 0) + "  " + grid->GetCellValue(r, list->ColumnOf("Value")) + "  " +
                        grid->GetCellValue(r, list->ColumnOf("MIN")) + "  " +
                        grid->GetCellValue(r, list->ColumnOf("MAX"))) +
                 "\n";
        return s;
    }
    // Every row shows a value, a minimum and a maximum.
    static bool AllValued(CMoniChartFrame* monitor)
    {
        CMoniListViewBase* list = monitor->GetListView();
        CMoniDigitGrid* grid = list->GetGrid();
        for (int r = 0; r < grid->GetNumberRows(); ++r)
            for (const char* col : {"Value", "MIN", "MAX"})
                if (grid->GetCellValue(r, list->ColumnOf(col)).Trim().Trim(false) == "-")
                    return false;
        return grid->GetNumberRows() > 0;
    }
    static wxString FreeText(CMoniChartFrame* monitor)
    {
        return monitor->GetMonitorStatusBar()->GetStatusText(CMyStatusBar::FieldText);
    }

    std::optional<CTestProgramFolder> m_programFolder;
    fs::path m_folder;
};

} // namespace

TEST_F(HddUiTest, ArmRecordPauseMarkAndStopAsRunShOffersThem)
{
    CMZ640SetDoc* doc = Connect({"127.0.0.91", "127.0.0.92"});
    ASSERT_TRUE(doc);
    auto* cond = dynamic_cast<CMZ640SetView*>(doc->FindView(CLASSINFO(CMZ640SetView)));
    ASSERT_TRUE(cond);
    ChooseRole(cond, 0, 1);
    ChooseRole(cond, 1, 2);
    guitest::ExpectDialog([](wxDialog*) { return wxID_YES; }, "The recording condition may be modified.");
    MenuCommand(ID_COMM_GOTO_ARMED);
    ASSERT_TRUE(doc->IsAcquiring());
    // What the program reads per frame is what the recorders stream.
    ASSERT_TRUE(PumpUntil([&] { return !m_sims[0]->armings().empty() && !m_sims[1]->armings().empty(); }));
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(m_sims[i]->armings().back().frameWords, doc->m_Conds[i]->GetFrameWords(false)) << i;

    CMoniChartFrame* monitor = doc->FindMonitorFrame();
    ASSERT_TRUE(monitor);
    // Every monitored value with its current, minimum and maximum, moving.
    const std::size_t values = static_cast<std::size_t>(doc->GetTotalChCount(true));
    ASSERT_GT(values, 0u);
    std::string first;
    ASSERT_TRUE(PumpUntil([&] {
        const std::string s = ListText(monitor);
        if (static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')) != values || !AllValued(monitor))
            return false;
        if (first.empty()) first = s;
        return s != first;
    }, 10000)) << ListText(monitor);
    const std::string shown = ListText(monitor);
    EXPECT_NE(shown.find("(M)"), std::string::npos);
    EXPECT_NE(shown.find("(S)"), std::string::npos);
    // A sine: the minimum below the maximum on most lines.
    const std::regex line(R"( +(\S+) +(\S+) +(\S+)\n)");
    int spread = 0;
    for (std::sregex_iterator it(shown.begin(), shown.end(), line), end; it != end; ++it)
        spread += std::stod((*it)[2]) < std::stod((*it)[3]) ? 1 : 0;
    EXPECT_GT(spread, static_cast<int>(values) / 2) << shown;

    // F2 records.
    MenuCommand(ID_COMM_START_HDD_ACQ);
    ASSERT_TRUE(PumpUntil([&] { return LogHas(monitor, "Start HDD Record"); }));
    ASSERT_TRUE(PumpUntil([&] { return !doc->m_HdrPath.empty(); }));
    const std::string hdrName = fs::path(doc->m_HdrPath).filename().string();
    const std::string datName = fs::path(doc->m_DatPath).filename().string();
    ASSERT_TRUE(PumpUntil([&] { return FreeText(monitor).Contains("ACQ ... (" + hdrName + ")"); }));
    // The progress bar runs with the recording.
    ASSERT_TRUE(PumpUntil([&] { return monitor->GetMonitorStatusBar()->GetGauge()->GetValue() > 0; }));
    ASSERT_TRUE(PumpUntil([&] { return doc->m_pThreadInfo->m_SamplesWritten.load() > 500; }));
    // F11 pauses and resumes.
    MenuCommand(ID_COMM_PAUSE);
    EXPECT_TRUE(doc->m_pThreadInfo->m_bPaused.load());
    EXPECT_TRUE(LogHas(monitor, "Pause"));
    PumpUntil([] { return false; }, 300);
    MenuCommand(ID_COMM_PAUSE);
    EXPECT_TRUE(LogHas(monitor, "Restart"));
    // F12: the Mark Memo dialog; OK marks, Cancel does not.
    guitest::ExpectDialog(
        [](wxDialog* d) {
            auto* dlg = dynamic_cast<CMarkMemoDlg*>(d);
            if (!dlg) return wxID_CANCEL;
            dlg->GetMemoCtrl()->SetValue("valve open");
            dlg->TransferDataFromWindow();
            return wxID_OK;
        },
        "Mark Memo");
    MenuCommand(ID_COMM_MARK);
    guitest::ExpectDialog([](wxDialog*) { return wxID_CANCEL; }, "Mark Memo");
    MenuCommand(ID_COMM_MARK);
    EXPECT_TRUE(LogHas(monitor, "MARK: valve open"));
    EXPECT_EQ(doc->m_RecMarks.MarkCount(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return doc->m_pThreadInfo->m_SamplesWritten.load() > 1500; }));
    // F3 stops the recording; the recorders stay armed. With AutoSave the digit list's
    // maxima and minima go to their file at once.
    const fs::path autoFile = m_folder / "maxmin.csv";
    m_app->AutoSave = 1;
    m_app->AS_FilePath = autoFile.string();
    MenuCommand(ID_COMM_STOP_ACQ);
    m_app->AutoSave = 0;
    EXPECT_TRUE(LogHas(monitor, "Stopped HDD Record"));
    EXPECT_TRUE(FreeText(monitor).Contains("ACQ OK ! (" + hdrName + ")"));
    EXPECT_TRUE(doc->IsAcquiring());
    std::vector<std::string> saved;
    ASSERT_EQ(CTextFile::ReadLines(autoFile.string(), saved), "");
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0], "MAX/MIN VALUE");
    EXPECT_EQ(std::count(saved[1].begin(), saved[1].end(), ','), static_cast<long>(2 * values + 3)) << saved[1];
    EXPECT_NE(saved[1].find("(M)"), std::string::npos) << saved[1];
    EXPECT_NE(saved[2].find("," + hdrName + ","), std::string::npos) << saved[2];
    EXPECT_EQ(doc->m_MaxMinPending, 0);
    EXPECT_FALSE(monitor->FrameCommandUi(ID_SAVE_MAXMIN).enabled);
    MenuCommand(ID_COMM_STOP_ARMED);
    EXPECT_FALSE(doc->IsAcquiring());

    EXPECT_TRUE(fs::exists(m_folder / "rec" / datName));
    Attribute hdr;
    ASSERT_EQ(hdr.Read((m_folder / "rec" / hdrName).string()), "");
    EXPECT_TRUE(hdr.IsValid());
    EXPECT_EQ(hdr.m_SeriesCount, doc->GetTotalSampleWords(true));
    ASSERT_EQ(hdr.m_Marks.size(), 1u);
    EXPECT_EQ(hdr.m_Marks[0]->GetMemoText(), "valve open");
    EXPECT_EQ(hdr.m_Pauses.size(), 1u);
    doc->Modify(false);
}
