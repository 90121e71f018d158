// The monitor frame with a recorder streaming: the charts follow the rows the worker
// hands over, the progress bar and the state pane follow a recording, and Edit File
// rewrites the last recording's header comments, with and without a new name.
#include "tests/monitor/MonitorFrameFixture.h"

#include <fstream>
#include <sstream>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "res/resource.h"
#include "tests/support/TestFiles.h"

using namespace qvres;

namespace {

int TracePixels(const wxImage& img)
{
    int n = 0;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x)
            n += img.GetRed(x, y) == 255 && img.GetGreen(x, y) == 255 && img.GetBlue(x, y) == 0 ? 1 : 0;
    return n;
}

} // namespace

TEST_F(MonitorFrameTest, StreamedRowsRecordingProgressAndEditFile)
{
    ASSERT_TRUE(Connect({"127.0.0.152"}));
    m_sims[0]->setPattern(qvsim::SimPattern::Signals);
    m_app->XWidth = 1;   // a one-second chart scrolls soon
    m_app->XGrid = 0.2;
    CMoniChartFrame* frame = OpenMonitor(0);
    ASSERT_TRUE(frame);
    CMoniChartView* chart = frame->GetChartView();
    MenuCommand(ID_COMM_GOTO_ARMED);
    ASSERT_TRUE(m_doc->IsAcquiring());
    CMyStatusBar* bar = frame->GetMonitorStatusBar();
    EXPECT_EQ(bar->GetShownText(CMyStatusBar::FieldState), "ARMED");
    // Rows arrive and the time axis follows them past the first chart width.
    ASSERT_TRUE(PumpUntil([&] { return chart->GetTimeAxis().m_Min > 0.5; }, 10000));
    const CMonitorPeakRingBuf& ring = *m_doc->m_pMonitorBuf;
    EXPECT_GE(chart->GetTimeAxis().m_Max, ring.GetNewestTime() - 1e-9);
    EXPECT_GT(TracePixels(chart->GetCanvas()->CopyBuffer().ConvertToImage()), 1000);
    EXPECT_EQ(frame->GetListView()->GetGrid()->GetNumberRows(), m_doc->GetTotalChCount(true));

    // A recording: the progress bar and the state pane follow it.
    MenuCommand(ID_COMM_START_HDD_ACQ);
    ASSERT_TRUE(PumpUntil([&] { return m_doc->IsDataFileOpen(); }));
    EXPECT_TRUE(PumpUntil([&] {
        return bar->GetGauge()->GetValue() >= 1 && bar->GetShownText(CMyStatusBar::FieldState).StartsWith("HDD ACQ...") &&
               bar->GetShownText(CMyStatusBar::FieldState).EndsWith(" sec");
    }));
    EXPECT_FALSE(frame->FrameCommandUi(ID_EDIT_FILE).enabled);   // not while it records
    PumpUntil([&] { return m_doc->m_pThreadInfo->m_SamplesWritten.load() > 300; });
    MenuCommand(ID_COMM_STOP_ACQ);
    ASSERT_FALSE(m_doc->IsDataFileOpen());
    MenuCommand(ID_COMM_STOP_ARMED);
    ASSERT_FALSE(m_doc->IsAcquiring());
    const std::string hdr = m_doc->m_HdrPath;
    ASSERT_FALSE(hdr.empty());
    auto* lastFile = dynamic_cast<wxStaticText*>(frame->GetTestInfoBar()->FindWindow(IDC_LAST_FILE));
    ASSERT_TRUE(lastFile);
    EXPECT_EQ(lastFile->GetLabel(), PathToWx(hdr));

    // Edit File: the comments of the TestInfo bar into the header.
    MenuCommand(ID_WINDOW_TESTINFO);
    ASSERT_TRUE(frame->FrameCommandUi(ID_EDIT_FILE).enabled);
    auto* memo1 = dynamic_cast<wxTextCtrl*>(frame->GetTestInfoBar()->FindWindow(IDC_BAR_MEMO1));
    ASSERT_TRUE(memo1);
    memo1->SetValue("strain run 7");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Edit OK!");
    wxCommandEvent click(wxEVT_BUTTON, ID_EDIT_FILE);
    click.SetEventObject(frame->GetTestInfoBar()->FindWindow(ID_EDIT_FILE));
    frame->GetTestInfoBar()->FindWindow(ID_EDIT_FILE)->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    EXPECT_NE(qvtest::ReadWholeFile(hdr).find("COMMENT1 strain run 7"), std::string::npos);

    // With Change File Name: a new name, shown on the bar.
    auto* change = dynamic_cast<wxCheckBox*>(frame->GetTestInfoBar()->FindWindow(IDC_CHANGE_FILE_NAME));
    ASSERT_TRUE(change);
    change->SetValue(true);
    const std::string renamed = (m_folder / "rec" / "renamed.hdr").string();
    guitest::ExpectDialog([renamed](wxDialog* d) {
        guitest::AnswerPath(d, renamed);
        return wxID_OK;
    });
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Edit OK!");
    frame->EditFile();
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    EXPECT_EQ(m_doc->m_HdrPath, renamed);
    EXPECT_EQ(lastFile->GetLabel(), PathToWx(renamed));
    EXPECT_TRUE(std::filesystem::exists(renamed));
    EXPECT_FALSE(std::filesystem::exists(hdr));
}
