// The modeless progress dialog: percent text, cancel flag, disabling and re-enabling
// the other top-level windows, hidden controls.
#include "model/ui/CProgressDlg.h"
#include "res/resource.h"
#include "tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>

namespace {

// Two shown top-level frames stand in for the program's windows: m_main is the parent given to
// each dialog, m_other a bystander that shows what a dialog does to windows it does not belong to.
class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_main = new wxFrame(nullptr, wxID_ANY, "main");
        m_main->Show();
        m_other = new wxFrame(nullptr, wxID_ANY, "other");
        m_other->Show();
        guitest::ProcessEvents();
    }
    void TearDown() override
    {
        // Destroy() on a top-level window only queues its deletion, so the events are processed
        // afterwards, before the next test makes its own frames.
        m_other->Destroy();
        m_main->Destroy();
        guitest::ProcessEvents();
    }
    // Hands the button event straight to the handler, so the press has taken effect on return. A
    // failed ASSERT here leaves only this helper, not the calling test.
    void PressCancel(CProgressDlg& dlg)
    {
        wxWindow* b = dlg.FindWindow(CProgressDlg::kCancelId);
        ASSERT_NE(b, nullptr);
        wxCommandEvent ev(wxEVT_BUTTON, CProgressDlg::kCancelId);
        ev.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(ev);
    }
    wxFrame* m_main = nullptr;
    wxFrame* m_other = nullptr;
};

} // namespace

TEST(ProgressPercent, Table)
{
    struct Case {
        int pos, lower, upper;
        const char* text;
    };
    // A position past the upper end wraps round: 150 in 0..100 gives "50%" and 200 gives "0%", yet
    // exactly 100 stays "100%". The empty range 3..3 gives "0%".
    const Case cases[] = {
        {0, 0, 100, "0%"}, {50, 0, 100, "50%"}, {100, 0, 100, "100%"}, {150, 0, 100, "50%"},
        {200, 0, 100, "0%"}, {5, 0, 10, "50%"}, {10, 0, 10, "100%"}, {3, 3, 3, "0%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CProgressDlg::FormatPercent(c.pos, c.lower, c.upper), c.text) << c.pos;
}

TEST_F(ProgressTest, ShowsCaptionMessageAndPercent)
{
    CProgressDlg dlg;
    ASSERT_TRUE(dlg.Create(m_main));
    EXPECT_EQ(dlg.GetTitle(), "Progress Status");
    // The text before the first SetPos has its own spacing and differs from the "0%" of
    // FormatPercent.
    EXPECT_EQ(dlg.GetPercentText(), " 0 %");
    dlg.SetMessage(std::string("Scanning Device ..."));
    EXPECT_EQ(dlg.GetMessageText(), "Scanning Device ...");
    dlg.SetPos(50);
    EXPECT_EQ(dlg.GetPercentText(), "50%");
    dlg.SetPos(100);
    EXPECT_EQ(dlg.GetPercentText(), "100%");
    dlg.SetPos(150);
    EXPECT_EQ(dlg.GetPercentText(), "50%");
}

TEST_F(ProgressTest, DisablesEveryOtherWindowAndRestoresThem)
{
    m_other->Disable();   // was already disabled: stays so
    {
        CProgressDlg dlg;
        ASSERT_TRUE(dlg.Create(m_main));
        EXPECT_TRUE(dlg.DisabledOwner());
        EXPECT_FALSE(m_main->IsEnabled());
        EXPECT_FALSE(m_other->IsEnabled());
        EXPECT_TRUE(dlg.IsEnabled());
        {
            // The outer dialog has already disabled m_main, so the inner one reports no owner
            // disabled by itself, and its end must not enable m_main early.
            CProgressDlg inner;
            ASSERT_TRUE(inner.Create(m_main));
            EXPECT_FALSE(inner.DisabledOwner());
        }
        EXPECT_FALSE(m_main->IsEnabled());   // the outer operation still runs
    }
    // The outer dialog's destructor has run at the end of the scope; it enables only what was
    // enabled before Create.
    EXPECT_TRUE(m_main->IsEnabled());
    EXPECT_FALSE(m_other->IsEnabled());
    m_other->Enable();
}

TEST_F(ProgressTest, CancelIsReportedOnceAndTheWindowStays)
{
    CProgressDlg dlg;
    ASSERT_TRUE(dlg.Create(m_main));
    EXPECT_FALSE(dlg.CheckCancel());
    // Two presses before a check count as one: CheckCancel returns the flag and clears it.
    PressCancel(dlg);
    PressCancel(dlg);
    EXPECT_TRUE(dlg.CheckCancel());
    EXPECT_FALSE(dlg.CheckCancel());
    EXPECT_TRUE(dlg.IsShown());
    // Closing the window counts as Cancel too and is refused.
    dlg.Close();
    EXPECT_TRUE(dlg.CheckCancel());
    EXPECT_TRUE(dlg.IsShown());
}

TEST_F(ProgressTest, HiddenControlsStayHidden)
{
    CProgressDlg dlg;
    ASSERT_TRUE(dlg.Create(m_main));
    dlg.HideControl(qvres::IDC_CANCEL);
    dlg.HideControl(qvres::IDC_PROGRESS_BAR);
    dlg.HideControl(qvres::IDC_PROGRESS_PERCENT);
    // A new position must not bring the hidden bar or percent text back.
    dlg.SetPos(30);
    EXPECT_FALSE(dlg.FindWindow(CProgressDlg::kCancelId)->IsShown());
    EXPECT_FALSE(dlg.FindWindow(qvres::IDC_PROGRESS_BAR)->IsShown());
    EXPECT_FALSE(dlg.FindWindow(qvres::IDC_PROGRESS_PERCENT)->IsShown());
}
