// The watch on the GUI tests' stderr: the lines it takes for toolkit warnings, and a real
// GTK warning and a wx log warning written during a test, which it reports.
#include "AppShellFixture.h"

#include "tests/support/gui/StderrWatch.h"

#include <wx/aui/tabmdi.h>
#include <wx/log.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

TEST(StderrWatch, TellsToolkitWarningsFromOtherLines)
{
    const struct {
        const char* line;
        bool warning;
    } cases[] = {
        {"(prog:123): Gtk-CRITICAL **: 00:03:44.029: gtk_distribute_natural_allocation: assertion failed", true},
        {"(prog:123): GLib-GObject-WARNING **: 00:03:44.033: invalid cast from 'wxPizza' to 'GtkWindow'", true},
        {"** (prog:123): WARNING **: 10:00:00.000: something", true},
        {"(prog:123): dbind-WARNING **: 10:00:00.000: AT-SPI: no bus", true},
        {"12:00:01: Warning: a wx warning", true},
        {"12:00:01: Error: can't open file", true},
        {"wx assertion failed: ./src/x.cpp(12): F: cond", true},
        {"Gtk-Message: 10:00:00.000: Failed to load module \"canberra-gtk-module\"", false},
        {"[ RUN      ] Some.Test", false},
        {"GUI tests: cannot start wx on DISPLAY=:1", false},
        {"Data stream of 127.0.0.2 ended: no data for 20 s.", false},
    };
    for (const auto& c : cases) EXPECT_EQ(guitest::IsToolkitWarning(c.line), c.warning) << c.line;
}

// A tab that the toolkit takes for a top-level window (wx's own MDI child, not the
// program's CChildFrame) makes GTK warn when it is realized; a wx warning goes to the
// log target on stderr. The watch sees both during the test that caused them.
TEST_F(AppShellTest, StderrWatchReportsTheToolkitsWarnings)
{
    guitest::TakeToolkitWarnings();
    auto* child = new wxAuiMDIChildFrame(m_app->GetMainFrame(), wxID_ANY, "raw tab");
    child->Show();
    PumpUntil([child] { return child->IsShownOnScreen(); }, 3000);
    guitest::ProcessEvents();
    wxLogWarning("a warning of the log");
    std::fflush(stderr);
    child->Destroy();
    guitest::ProcessEvents();
    const std::vector<std::string> seen = guitest::TakeToolkitWarnings();
    auto has = [&](const char* text) {
        return std::any_of(seen.begin(), seen.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("invalid cast from 'wxPizza' to 'GtkWindow'")) << seen.size() << " lines";
    EXPECT_TRUE(has("Warning: a warning of the log")) << seen.size() << " lines";
}
