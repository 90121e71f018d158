// main() of the GUI tests: wx under the test's X display (or a desktop of the program's
// own), stderr logging, the wx UI services, a modal-dialog hook that answers only
// announced dialogs, and a watch on stderr that fails a test during which GTK or wx
// wrote a warning.
#include "model/ProgrammingError.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/StderrWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/clntdata.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "model/IUiServices.h"
#include "model/ui/CWxUiServices.h"

#ifdef QV_HAVE_XLIB
#include "tests/support/desktop/XDesktop.h"
#endif

namespace {

struct SExpected {
    guitest::DialogHandler handler;
    std::string filter;
};

std::deque<SExpected> g_Expected;
CWxUiServices* g_WxUi = nullptr;
std::vector<std::string> g_Seen;
bool g_OwnDesktop = false;
guitest::CStderrWatch g_Stderr;
bool g_Watching = false;
std::vector<std::string> g_AllowedWarnings;   // of the running test
std::vector<std::string> g_WarningsOutsideTests;

void NoteWarningsOutsideTests()
{
    if (!g_Watching)
        return;
    for (std::string& w : g_Stderr.Take())
        g_WarningsOutsideTests.push_back(std::move(w));
}

// A failed wx assertion is written to stderr (where the watch sees it) instead of
// opening the toolkit's own dialog, which nothing would answer.
void PrintAssertion(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    std::fprintf(stderr, "wx assertion failed: %s(%d): %s: %s%s%s\n", static_cast<const char*>(file.utf8_str()), line,
                 static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
                 msg.empty() ? "" : ": ", static_cast<const char*>(msg.utf8_str()));
}

std::string Describe(wxDialog* dlg)
{
    std::string text = FromWx(dlg->GetTitle());
    wxString message;
    if (auto* fd = dynamic_cast<wxFileDialogBase*>(dlg))
        message = fd->GetMessage();
    else if (auto* dd = dynamic_cast<wxDirDialogBase*>(dlg))
        message = dd->GetMessage();
    if (!message.empty() && FromWx(message) != text)
        text += (text.empty() ? "" : ": ") + FromWx(message);
    if (auto* msg = dynamic_cast<wxMessageDialogBase*>(dlg)) {
        if (!text.empty())
            text += ": ";
        text += FromWx(msg->GetMessage());
        if (!msg->GetExtendedMessage().empty())
            text += " " + FromWx(msg->GetExtendedMessage());
    }
    return text;
}

class CDialogHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dlg) override
    {
        // GTK's file chooser reads its folder in the background from its creation on; one
        // destroyed before that ends is called back when it is gone (GTK warns). A user
        // takes longer than that to answer: so does the test.
        if (dynamic_cast<wxFileDialogBase*>(dlg) || dynamic_cast<wxDirDialogBase*>(dlg))
            guitest::PumpFor(300);
        const std::string text = Describe(dlg);
        g_Seen.push_back(text);
        if (g_Expected.empty()) {
            ADD_FAILURE() << "unexpected modal dialog: \"" << text << "\"; answered Cancel";
            return wxID_CANCEL;
        }
        SExpected e = std::move(g_Expected.front());
        g_Expected.pop_front();
        if (!e.filter.empty() && text.find(e.filter) == std::string::npos) {
            ADD_FAILURE() << "modal dialog \"" << text << "\" is not the expected one (\"" << e.filter
                          << "\"); answered Cancel";
            return wxID_CANCEL;
        }
        return e.handler ? e.handler(dlg) : wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// Clears the expectations between tests and fails a test that left some, or during
// which GTK or wx wrote a warning it did not expect.
class CDialogListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        g_Expected.clear();
        g_Seen.clear();
        g_AllowedWarnings.clear();
        NoteWarningsOutsideTests();
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (!g_Expected.empty()) {
            ADD_FAILURE() << g_Expected.size() << " expected modal dialog(s) never came";
            g_Expected.clear();
        }
        if (!g_Watching)
            return;
        for (const std::string& line : g_Stderr.Take()) {
            const bool allowed = std::any_of(g_AllowedWarnings.begin(), g_AllowedWarnings.end(),
                                             [&](const std::string& a) { return line.find(a) != std::string::npos; });
            if (!allowed)
                ADD_FAILURE() << "warning on stderr during the test: " << line;
        }
    }
};

class CTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

} // namespace

namespace guitest {

void UseOwnDesktop() { g_OwnDesktop = true; }

void AllowToolkitWarning(std::string contains) { g_AllowedWarnings.push_back(std::move(contains)); }

std::vector<std::string> TakeToolkitWarnings() { return g_Watching ? g_Stderr.Take() : std::vector<std::string>(); }

void ExpectDialog(DialogHandler handler, std::string titleOrMessage)
{
    g_Expected.push_back({std::move(handler), std::move(titleOrMessage)});
}

void AnswerPath(wxDialog* dlg, const std::string& path)
{
    if (dlg)
        dlg->SetClientObject(new wxStringClientData(PathToWx(path)));
}

CWxUiServices& WxUi()
{
    static CWxUiServices spare; // before main() installed its own
    return g_WxUi ? *g_WxUi : spare;
}

std::size_t PendingDialogs() { return g_Expected.size(); }

std::vector<std::string> SeenDialogs() { return g_Seen; }

void ProcessEvents()
{
    for (int i = 0; i < 1000; ++i) {
        if (wxTheApp)
            wxTheApp->ProcessPendingEvents();
        bool more = false;
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
            while (loop->Pending()) {
                loop->Dispatch();
                more = true;
            }
        }
        if (wxTheApp && wxTheApp->HasPendingEvents())
            more = true;
        if (!more)
            break;
    }
    if (wxTheApp)
        wxTheApp->ProcessIdle();
}

} // namespace guitest

int main(int argc, char** argv)
{
    // The arguments as given, for starting this program again (InitGoogleTest takes its own).
    std::vector<char*> original(argv, argv + argc);
    original.push_back(nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS(); // test discovery needs no display

#ifdef QV_HAVE_XLIB
    // Tests that move the X pointer and type on the keyboard get a display of their own
    // with a window manager, as a user's desktop has one.
    qvtest::CXDesktop desktop;
    if (g_OwnDesktop) {
        std::string error;
        if (!desktop.Start(qvtest::CXDesktop::Wm::Openbox, error)) {
            std::fprintf(stderr, "GUI tests: no desktop of their own: %s\n", error.c_str());
            return 1;
        }
        setenv("DISPLAY", desktop.Name().c_str(), 1);
    }
#endif
    // The accessibility bridge warns on stderr where no accessibility bus runs (a test
    // display has none); it is no part of what the tests look at.
    setenv("NO_AT_BRIDGE", "1", 0);
    g_Watching = g_Stderr.Start();
    wxSetAssertHandler(&PrintAssertion);

    wxApp::SetInstance(new CTestApp);
    if (!wxEntryStart(argc, argv)) {
        // A loaded X server now and then refuses a connection while many test programs
        // start at once. The toolkit cannot be started twice in one process: say why and
        // start this program again, a few times, before giving up.
        const char* display = std::getenv("DISPLAY");
        const char* tries = std::getenv("QV_GUI_TEST_RESTARTS");
        const int restarts = tries ? std::atoi(tries) : 0;
        std::fprintf(stderr, "GUI tests: cannot start wx on DISPLAY=%s (restart %d)%s\n",
                     display ? display : "(unset)", restarts,
                     guitest::ProbeXDisplay() ? "; the display itself opens" : "");
        if (restarts < 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500 * (restarts + 1)));
            const std::string next = std::to_string(restarts + 1);
            setenv("QV_GUI_TEST_RESTARTS", next.c_str(), 1);
            g_Stderr.Stop();
#ifdef QV_HAVE_XLIB
            desktop.Stop();
#endif
            execv("/proc/self/exe", original.data());
            std::perror("GUI tests: cannot start the test program again");
        }
        std::fprintf(stderr, "GUI tests: cannot start wx (is there an X display? run under xvfb-run)\n");
        return 1;
    }
    if (!wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return 1;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    int rc;
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        CWxUiServices ui;
        g_WxUi = &ui;
        IUiServices* previous = SetUiServices(&ui);
        // A programming error the program notices fails the test that made it.
        SetProgrammingErrorHandler([](const std::string& text) { ADD_FAILURE() << "programming error: " << text; });
        CDialogHook hook;
        hook.Register();
        ::testing::UnitTest::GetInstance()->listeners().Append(new CDialogListener);
        rc = RUN_ALL_TESTS();
        hook.Unregister();
        SetProgrammingErrorHandler({});
        SetUiServices(previous);
        g_WxUi = nullptr;
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    NoteWarningsOutsideTests();
    g_Stderr.Stop();
    for (const std::string& line : g_WarningsOutsideTests)
        std::fprintf(stderr, "GUI tests: warning on stderr outside the tests: %s\n", line.c_str());
    if (!g_WarningsOutsideTests.empty() && rc == 0)
        rc = 1;
    return rc;
}
