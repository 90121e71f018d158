// The check list, the full-row list and the filtered edits in real windows.
#include "editor/CCheckListCtrl.h"
#include "editor/CNumEdit.h"
#include "tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/sizer.h>

namespace {

// Puts the check list and the filtered edits into live windows and drives them with direct calls
// and with events made in code. The fixture shows a frame holding a four-row list: rows 0 to 2 are
// tied to the ints in m_flags and row 3 has none, so a tick can be read from the list or, for the
// first three rows, through Flags(). Click notices from the list are gathered in m_clicks. The
// edit tests need no fixture: they build their own window and learn through SendChar whether an
// edit let a character through.
class ListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "lists", wxDefaultPosition, wxSize(400, 300));
        m_list = new CCheckListCtrl(m_frame, 1100, wxDefaultPosition, wxSize(380, 260));
        m_list->AppendColumn("No", wxLIST_FORMAT_LEFT, 60);
        m_list->AppendColumn("IP Address", wxLIST_FORMAT_CENTRE, 200);
        // The list gets the addresses of the fixture's own ints, and the tests expect a toggle to
        // show up there, so m_flags has to stay in place while the list lives.
        for (int i = 0; i < 4; ++i)
            m_list->AddCheckRow(wxString::Format("%d", i + 1), i < 3 ? &m_flags[i] : nullptr);
        // Bound on the frame and not on the list, so a click is recorded only if the event travels
        // up to the parent window. The event's int is the row number.
        m_frame->Bind(wxEVT_CHECKLIST_CLICK, [this](wxCommandEvent& e) { m_clicks.push_back(e.GetInt()); });
        m_frame->Show();
        guitest::ProcessEvents();
    }
    void TearDown() override
    {
        m_frame->Destroy();
        // Destroy only queues a top-level window for deletion. Running the events here lets that
        // happen while m_flags and m_clicks, which the window refers to, still exist.
        guitest::ProcessEvents();
    }
    std::vector<int> Flags() const { return {m_flags[0], m_flags[1], m_flags[2]}; }

    wxFrame* m_frame = nullptr;
    CCheckListCtrl* m_list = nullptr;
    int m_flags[3] = {1, 0, 0};
    std::vector<int> m_clicks;
};

// The event goes straight to the window's handlers, and passed tells whether they skipped it,
// meaning the character is left to the control's normal input. A handler that swallows the
// character leaves it false.
void SendChar(wxWindow* w, int ch, bool* passed)
{
    wxKeyEvent ev(wxEVT_CHAR);
    ev.m_keyCode = ch;
    ev.m_uniChar = ch;
    ev.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(ev);
    *passed = ev.GetSkipped();
}

} // namespace

TEST_F(ListTest, RowsShowTheirFlags)
{
    EXPECT_TRUE(m_list->IsChecked(0));
    EXPECT_FALSE(m_list->IsChecked(1));
    EXPECT_FALSE(m_list->IsChecked(3));
}

TEST_F(ListTest, SingleCheckMovesTheTickAndNotifiesTheOwner)
{
    m_list->m_bSingleCheck = 1;
    m_list->ToggleCheck(2);
    // Starting from {1, 0, 0}, ticking row 2 has to clear row 0. Toggling row 2 again leaves no
    // row ticked, so single check means at most one tick, not exactly one.
    EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 1}));
    EXPECT_FALSE(m_list->IsChecked(0));
    EXPECT_TRUE(m_list->IsChecked(2));
    m_list->ToggleCheck(2);
    EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(m_clicks, (std::vector<int>{2, 2}));
}

TEST_F(ListTest, MultiCheckAndRowsWithoutFlag)
{
    m_list->ToggleCheck(1);
    EXPECT_EQ(Flags(), (std::vector<int>{1, 1, 0}));
    m_list->ToggleCheck(3);   // no flag: the image holds the state
    EXPECT_TRUE(m_list->IsChecked(3));
    m_list->ToggleCheck(3);
    EXPECT_FALSE(m_list->IsChecked(3));
}

TEST_F(ListTest, PressOnTheIconTogglesPressOnTheLabelSelects)
{
    wxRect icon, label;
    ASSERT_TRUE(m_list->GetItemRect(1, icon, wxLIST_RECT_ICON));
    ASSERT_TRUE(m_list->GetItemRect(1, label, wxLIST_RECT_LABEL));
    // Depending on the platform's list control, the rows are drawn by a child window or by the
    // list itself. Mouse events must go to whichever it is.
    wxWindow* rows = m_list->GetItemsWindow();
    auto press = [rows](const wxPoint& p) {
        wxMouseEvent ev(wxEVT_LEFT_DOWN);
        ev.SetPosition(p);
        ev.SetEventObject(rows);
        rows->GetEventHandler()->ProcessEvent(ev);
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.SetPosition(p);
        up.SetEventObject(rows);
        rows->GetEventHandler()->ProcessEvent(up);
    };
    // Item rectangles are in the list's coordinates, presses in the rows' window's.
    const wxPoint offset = rows == m_list ? wxPoint() : rows->GetPosition();
    const int y = label.y + label.height / 2 - offset.y;
    press(wxPoint(icon.x + 8 - offset.x, y));   // on the check image at the row's left
    EXPECT_EQ(Flags(), (std::vector<int>{1, 1, 0}));
    press(wxPoint(label.x + 150 - offset.x, y));   // on the address text
    EXPECT_EQ(Flags(), (std::vector<int>{1, 1, 0}));
    // Just the icon press is reported; the press on the label selects the row without a notice.
    EXPECT_EQ(m_clicks, (std::vector<int>{1}));
    EXPECT_EQ(m_list->GetFirstSelectedItem(), 1);
}

TEST_F(ListTest, SelectItemAndFirstSelected)
{
    EXPECT_EQ(m_list->GetFirstSelectedItem(), -1);
    m_list->SelectItem(2);
    EXPECT_EQ(m_list->GetFirstSelectedItem(), 2);
    m_list->SelectItem(9);   // no such row: nothing changes
    EXPECT_EQ(m_list->GetFirstSelectedItem(), 2);
}

TEST_F(ListTest, ShortensTextThatDoesNotFit)
{
    bool cut = false;
    wxString s = m_list->ShortenToFit("a rather long text that cannot fit", 60, 12, &cut);
    EXPECT_TRUE(cut);
    EXPECT_TRUE(s.EndsWith("..."));
    s = m_list->ShortenToFit("ab", 200, 12, &cut);
    // cut is still true from the call before, so this also checks that it is reset when the text
    // fits.
    EXPECT_FALSE(cut);
    EXPECT_EQ(s, "ab");
}

TEST(Edits, FiltersTypedCharacters)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "edits");
    auto* num = new CNumEdit(frame, wxID_ANY);
    auto* digit = new CDigitEdit(frame, wxID_ANY);
    bool passed = false;
    // Backspace arrives as a character too and has to pass, or typed text could not be deleted.
    for (int ch : {'0', '9', '.', '\b'}) {
        SendChar(num, ch, &passed);
        EXPECT_TRUE(passed) << ch;
    }
    for (int ch : {'-', 'e', ','}) {
        SendChar(num, ch, &passed);
        EXPECT_FALSE(passed) << ch;
    }
    for (int ch : {'0', '7', '\b'}) {
        SendChar(digit, ch, &passed);
        EXPECT_TRUE(passed) << ch;
    }
    for (int ch : {'.', '-'}) {
        SendChar(digit, ch, &passed);
        EXPECT_FALSE(passed) << ch;
    }
    frame->Destroy();
    guitest::ProcessEvents();
}

TEST(Edits, EnterInADigitEditDoesNotPressTheDefaultButton)
{
    wxDialog dlg(nullptr, wxID_ANY, "codes");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* digit = new CDigitEdit(&dlg, wxID_ANY);
    auto* other = new wxTextCtrl(&dlg, wxID_ANY);
    auto* ok = new wxButton(&dlg, wxID_OK, "OK");
    sizer->Add(digit);
    sizer->Add(other);
    sizer->Add(ok);
    dlg.SetSizer(sizer);
    ok->SetDefault();
    int okPresses = 0;
    // This handler does not skip the event, so a press would be counted without closing the
    // dialog. The count is therefore the real check.
    dlg.Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++okPresses; }, wxID_OK);
    dlg.Show();
    digit->SetFocus();
    guitest::ProcessEvents();
    bool passed = true;
    SendChar(digit, WXK_RETURN, &passed);
    // Enter can reach the default button as a character or as the text control's enter command, so
    // both are sent.
    wxCommandEvent enter(wxEVT_TEXT_ENTER, digit->GetId());
    enter.SetEventObject(digit);
    digit->GetEventHandler()->ProcessEvent(enter);
    guitest::ProcessEvents();
    EXPECT_FALSE(passed);
    EXPECT_EQ(okPresses, 0);
    EXPECT_TRUE(dlg.IsShown());
    dlg.Hide();
}

// A selected row is highlighted over the list's whole width: the last column reaches
// to the client edge, also after the list grows.
TEST_F(ListTest, SelectionReachesTheClientEdge)
{
    m_list->SelectItem(1);
    guitest::ProcessEvents();
    auto rowRight = [this] {
        wxRect r;
        EXPECT_TRUE(m_list->GetItemRect(1, r));
        return r.GetRight();
    };
    const int client = m_list->GetItemsWindow()->GetClientSize().x;
    // GetRight is the last pixel inside the row: a row filling a client area 380 wide gives 379.
    // The limit of client - 2, here 378, allows one pixel less.
    EXPECT_GE(rowRight(), client - 2);
    EXPECT_EQ(m_list->GetColumnWidth(0), 60);   // the first column keeps its width
    m_list->SetSize(wxSize(520, 260));
    guitest::ProcessEvents();
    // The client width is asked for again because the value taken before the resize no longer
    // applies.
    EXPECT_GE(rowRight(), m_list->GetItemsWindow()->GetClientSize().x - 2);
}
