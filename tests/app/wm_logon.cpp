// The program as it starts on a desktop: a display of its own (Xvfb), with a window
// manager (openbox) and without one, the real QV580CTL in a fresh home folder. LOGON is
// stacked above the maximised main window and has the focus; closing it (NOCON) and then
// the main window ends the program, which has written its settings; the second start
// shows LOGON on top again.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include "tests/support/PlantedFiles.h"
#include "tests/support/TestPaths.h"
#include "tests/support/desktop/XDesktop.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Windows come and go while the test looks at them: a request about a window that has
// just gone fails, and the test reads that as "no such window".
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// One top-level window as the test sees it: the client window (the one the program
// created) and its name.
struct SWmTestWindow {
    Window client = 0;
    std::string name;
};

class WmLogon : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        const auto wm = UseWm() ? qvtest::CXDesktop::Wm::Openbox : qvtest::CXDesktop::Wm::Without;
        if (!qvtest::CXDesktop::Installed(wm))
            GTEST_SKIP() << "Xvfb or openbox is not installed (./test.sh installs them)";
        m_home = fs::temp_directory_path() / ("wmlogon_" + std::to_string(::getpid()));
        fs::remove_all(m_home);
        fs::create_directories(m_home);

        std::string error;
        ASSERT_TRUE(m_desktop.Start(wm, error)) << error;
        m_displayName = m_desktop.Name();
        XSetErrorHandler(&IgnoreXErrors);
        m_display = XOpenDisplay(m_displayName.c_str());
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override
    {
        m_program.Kill();
        if (m_display)
            XCloseDisplay(m_display);
        m_display = nullptr;
        m_desktop.Stop();
        std::error_code ec;
        if (!m_home.empty())
            fs::remove_all(m_home, ec);
    }

    bool UseWm() const { return GetParam(); }

    void StartProgram()
    {
        ASSERT_TRUE(m_program.Start({QV_PROGRAM},
                                    {"DISPLAY=" + m_displayName, "HOME=" + m_home.string(), "XDG_CONFIG_HOME=",
                                     "XDG_DATA_HOME=", "QV580_NET_INTERFACES=lo"},
                                    -1, m_errPath));
    }

    static bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    std::vector<Window> WindowListProperty(Window w, const char* name)
    {
        std::vector<Window> out;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, w, XInternAtom(m_display, name, False), 0, 4096, False, XA_WINDOW,
                               &type, &format, &count, &after, &data) == Success &&
            data && format == 32)
            for (unsigned long i = 0; i < count; ++i) out.push_back(reinterpret_cast<unsigned long*>(data)[i]);
        if (data)
            XFree(data);
        return out;
    }
    std::vector<Window> RootWindowProperty(const char* name)
    {
        return WindowListProperty(DefaultRootWindow(m_display), name);
    }

    std::string NameOf(Window w)
    {
        char* name = nullptr;
        std::string out;
        if (XFetchName(m_display, w, &name) && name)
            out = name;
        if (name)
            XFree(name);
        return out;
    }
    bool Viewable(Window w)
    {
        XWindowAttributes a{};
        return XGetWindowAttributes(m_display, w, &a) && a.map_state == IsViewable;
    }

    // The program's shown top-level windows, bottom to top. With a window manager its
    // stacking list; without one the root's children (the program's own windows).
    std::vector<SWmTestWindow> Stacking()
    {
        XSync(m_display, False);
        std::vector<SWmTestWindow> out;
        if (UseWm()) {
            for (Window w : RootWindowProperty("_NET_CLIENT_LIST_STACKING"))
                out.push_back({w, NameOf(w)});
            return out;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &n)) {
            for (unsigned int i = 0; i < n; ++i)
                if (Viewable(children[i]))
                    out.push_back({children[i], NameOf(children[i])});
            XFree(children);
        }
        return out;
    }
    static int IndexOf(const std::vector<SWmTestWindow>& list, const std::string& name)
    {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].name == name)
                return static_cast<int>(i);
        return -1;
    }
    std::optional<SWmTestWindow> Find(const std::string& name)
    {
        const auto list = Stacking();
        const int i = IndexOf(list, name);
        if (i < 0)
            return std::nullopt;
        return list[static_cast<std::size_t>(i)];
    }

    // The window that has the focus: the manager's active window, else the X input focus
    // (a child of a top-level window counts as that window).
    Window Focused()
    {
        if (UseWm()) {
            const auto active = RootWindowProperty("_NET_ACTIVE_WINDOW");
            return active.empty() ? 0 : active[0];
        }
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        for (Window w = focus; w && w != PointerRoot;) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(m_display, w, &root, &parent, &children, &n))
                break;
            if (children)
                XFree(children);
            if (parent == root)
                return w;
            w = parent;
        }
        return focus;
    }

    // The close box of a window: the window manager's delete request.
    void CloseWindow(Window w)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, w, False, NoEventMask, &e);
        XFlush(m_display);
    }

    // One start: LOGON above the main window with the focus, NOCON by its close box, then
    // the main window's close box ends the program.
    void StartAndCheckLogon()
    {
        StartProgram();
        ASSERT_TRUE(WaitFor([&] {
            const auto list = Stacking();
            return IndexOf(list, "LOGON") >= 0 && IndexOf(list, "QV580CTL") >= 0;
        }, 20s)) << "LOGON and the main window did not come up";
        // The stacking and the focus as they settle (a busy machine may take a moment).
        WaitFor([&] {
            const auto list = Stacking();
            const int logon = IndexOf(list, "LOGON"), main = IndexOf(list, "QV580CTL");
            return logon > main && main >= 0 && Focused() == list[static_cast<std::size_t>(logon)].client;
        }, 5s);
        const auto list = Stacking();
        std::string order;
        for (const auto& w : list) order += w.name + " ";
        const int logon = IndexOf(list, "LOGON"), main = IndexOf(list, "QV580CTL");
        ASSERT_GE(logon, 0) << order;
        ASSERT_GE(main, 0) << order;
        EXPECT_GT(logon, main) << "bottom to top: " << order;
        EXPECT_EQ(Focused(), list[static_cast<std::size_t>(logon)].client) << "the focus is not on LOGON";

        CloseWindow(list[static_cast<std::size_t>(logon)].client);   // NOCON
        ASSERT_TRUE(WaitFor([&] { return !Find("LOGON"); }, 10s));
        const auto frame = Find("QV580CTL");
        ASSERT_TRUE(frame);
        CloseWindow(frame->client);
        const std::optional<int> rc = m_program.Wait(20s);
        ASSERT_TRUE(rc) << "the program did not end";
        EXPECT_EQ(*rc, 0);
    }

    fs::path m_home;
    std::string m_errPath;   // the program's stderr ("" for none)
    std::string m_displayName;
    Display* m_display = nullptr;
    qvtest::CXDesktop m_desktop;
    qvtest::CTestChild m_program;
};

} // namespace

TEST_P(WmLogon, LogonIsOnTopWithTheFocusOnEveryStart)
{
    StartAndCheckLogon();
    if (HasFatalFailure())
        return;
    // Exit wrote the settings into the fresh home folder.
    EXPECT_TRUE(fs::is_regular_file(m_home / ".config" / "QV580CTL.conf"));
    StartAndCheckLogon();
}

// Files planted by someone who can only write into the program's folders (the settings
// folder every program of the user shares, the data folder that is also the View ACQ
// folder): the real program starts, exits and starts again; nothing outside those
// folders changes, every look-alike of its own temporaries is still there, no file of the
// user's moves, and each planted record is left as it is and named on stderr.
TEST_P(WmLogon, PlantedFilesChangeNothingAtTheStart)
{
    const fs::path config = m_home / ".config";
    const fs::path data = m_home / ".local" / "share" / "QV580CTL";
    const fs::path outside = m_home / "outside";
    const long pid = qvtest::GoneProcessId();
    const qvtest::SPlanted inConfig = qvtest::PlantRecordsAndLookAlikes(config, outside, pid);
    const qvtest::SPlanted inData = qvtest::PlantRecordsAndLookAlikes(data, outside, pid);
    std::this_thread::sleep_for(30ms);
    const auto outsideBefore = qvtest::TreeSnapshot(outside);
    const auto dataBefore = qvtest::TreeSnapshot(data);
    m_errPath = (m_home / "stderr.txt").string();

    StartAndCheckLogon();
    if (HasFatalFailure())
        return;
    StartAndCheckLogon();
    if (HasFatalFailure())
        return;

    EXPECT_EQ(qvtest::TreeSnapshot(outside), outsideBefore);
    // The data folder as planted (the program adds its default condition file there).
    auto dataNow = qvtest::TreeSnapshot(data);
    for (const auto& [name, what] : dataBefore) {
        EXPECT_EQ(dataNow.count(name) ? dataNow.at(name) : "(gone)", what) << name;
    }
    const std::string err = qvtest::ReadWholeFile(m_errPath);
    for (const auto* planted : {&inConfig, &inData}) {
        const fs::path folder = planted == &inConfig ? config : data;
        for (const std::string& n : planted->lookAlikes)
            EXPECT_EQ(qvtest::ReadWholeFile(folder / n).empty(), false) << (folder / n);
        for (const std::string& r : planted->records) {
            EXPECT_TRUE(fs::is_regular_file(folder / r)) << r;
            EXPECT_NE(err.find((folder / r).string() + " was left as it is"), std::string::npos) << r << "\n" << err;
        }
    }
    EXPECT_EQ(qvtest::ReadWholeFile(config / "notes.txt"), "the user's notes");
    // A record that would put a file of the user's back under a temporary name moved nothing.
    for (const fs::path& folder : {config, data})
        EXPECT_EQ(qvtest::ReadWholeFile(folder / "results.csv"), "the user's results, saved again") << folder;
}

INSTANTIATE_TEST_SUITE_P(Desktop, WmLogon, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithOpenbox") : std::string("WithoutWindowManager");
                         });
