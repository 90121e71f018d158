// Report-list columns cut to the room of their list: the widest give up width, none below
// its title, and a list's columns fitted so that every one stays in view.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include <wx/frame.h>
#include <wx/listctrl.h>

#include "model/ui/ListColumns.h"
#include "tests/support/gui/GuiTest.h"

TEST(ListColumns, TheWidestGiveUpWidthDownToTheirTitles)
{
    struct SCase {
        std::vector<int> widths, floors;
        int room;
        std::vector<int> expected;
    };
    const SCase cases[] = {
        {{100, 200, 50}, {40, 40, 40}, 400, {100, 200, 50}},      // room enough
        {{100, 200, 50}, {40, 40, 40}, 0, {100, 200, 50}},        // no room given
        {{100, 2000, 50}, {40, 40, 40}, 400, {100, 250, 50}},     // one wide text: only it gives up
        {{300, 300, 50}, {40, 40, 40}, 400, {175, 175, 50}},      // two wide: both, evenly
        {{300, 300, 50}, {40, 200, 40}, 400, {150, 200, 50}},     // none below its title
        {{300, 300, 300}, {200, 200, 200}, 400, {200, 200, 200}}, // titles wider than the room
        {{30, 2000}, {40, 40}, 100, {30, 70}},                    // a column narrower than its title stays
        {{100, 200}, {}, 150, {75, 75}},                          // no floors
    };
    for (const SCase& c : cases) {
        const std::vector<int> got = CapColumnWidths(c.widths, c.floors, c.room);
        EXPECT_EQ(got, c.expected) << "room " << c.room;
        if (std::accumulate(c.floors.begin(), c.floors.end(), 0) <= c.room && c.room > 0) {
            EXPECT_LE(std::accumulate(got.begin(), got.end(), 0), c.room);
        }
    }
}

TEST(ListColumns, AFittedListShowsEveryColumnBesideALongText)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "columns", wxDefaultPosition, wxSize(600, 300));
    auto* list = new wxListCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    for (const char* title : {"FileName", "Date", "SamplingRate"})
        list->AppendColumn(title);
    list->InsertItem(0, wxString('x', 400));
    list->SetItem(0, 1, "2026/12/17 22:50:18");
    list->SetItem(0, 2, "200000");
    frame->Show();
    guitest::ProcessEvents();
    FitListColumns(list, {}, {}, 500);
    int total = 0;
    for (int c = 0; c < list->GetColumnCount(); ++c) {
        total += list->GetColumnWidth(c);
        EXPECT_GE(list->GetColumnWidth(c), ListTitleWidth(list, c)) << c;
    }
    EXPECT_LE(total, 500);
    // The short texts keep their whole width; the long one gives up the rest.
    EXPECT_GE(list->GetColumnWidth(1), list->GetTextExtent("2026/12/17 22:50:18").x);
    EXPECT_GE(list->GetColumnWidth(2), list->GetTextExtent("SamplingRate").x);
    frame->Destroy();
    guitest::ProcessEvents();
}
