#include "tests/support/desktop/XDesktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace qvtest {

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kOpenbox = "/usr/bin/openbox";

bool IsProgramFile(const char* path) { return ::access(path, X_OK) == 0; }

// Whether a window manager runs on the display: it sets _NET_SUPPORTING_WM_CHECK on the root.
bool WmAnnounced(Display* display)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const bool ok = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                       &format, &count, &after, &data) == Success &&
                    data && count == 1;
    if (data)
        XFree(data);
    return ok;
}

} // namespace

bool CXDesktop::Installed(Wm wm)
{
    return IsProgramFile(kXvfb) && (wm == Wm::Without || IsProgramFile(kOpenbox));
}

// Starts Xvfb on a display number it picks; `number` stays empty when the server ended
// before naming one (`error` then holds the end of what it printed).
bool CXDesktop::StartServer(std::string& number, std::string& error)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        error = "no pipe for the display number";
        return false;
    }
    char logPath[] = "/tmp/qvxvfbXXXXXX";
    const int log = ::mkstemp(logPath);
    if (log >= 0)
        ::close(log);
    // -noreset: the server stays as it is when its last client goes (the look below is
    // one), so the next client does not meet it while it resets.
    if (!m_xvfb.Start({kXvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten",
                       "tcp", "-noreset"},
                      {}, fds[1], log >= 0 ? logPath : "")) {
        ::close(fds[0]);
        ::close(fds[1]);
        if (log >= 0)
            ::unlink(logPath);
        error = "Xvfb did not start";
        return false;
    }
    ::close(fds[1]);
    number.clear();
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
        m_xvfb.Kill();
        error = "Xvfb gave no display";
        if (log >= 0) {
            std::ifstream in(logPath);
            std::string line, last;
            while (std::getline(in, line))
                if (!line.empty())
                    last = line;
            if (!last.empty())
                error += " (" + last + ")";
        }
    }
    if (log >= 0)
        ::unlink(logPath);
    return true;
}

bool CXDesktop::Start(Wm wm, std::string& error)
{
    if (!Installed(wm)) {
        error = wm == Wm::Without ? "Xvfb is not installed" : "Xvfb or openbox is not installed (./test.sh installs them)";
        return false;
    }
    // A server now and then ends before it names its display (under load, its keymap
    // compiler fails: "Failed to activate virtual core keyboard"): it is started again.
    std::string number;
    for (int attempt = 0; attempt < 5 && number.empty(); ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50 * attempt));
        if (!StartServer(number, error))
            return false;
    }
    if (number.empty())
        return false;
    m_name = ":" + number;

    Display* display = nullptr;
    for (int i = 0; i < 250 && !display; ++i) {
        display = XOpenDisplay(m_name.c_str());
        if (!display)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!display) {
        error = "the display " + m_name + " does not open";
        Stop();
        return false;
    }
    bool ready = true;
    if (wm == Wm::Openbox) {
        ready = m_wm.Start({kOpenbox}, {"DISPLAY=" + m_name});
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ready && !WmAnnounced(display)) {
            if (std::chrono::steady_clock::now() >= end)
                ready = false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!ready)
            error = "openbox did not start on " + m_name;
    }
    XCloseDisplay(display);
    if (!ready)
        Stop();
    return ready;
}

void CXDesktop::Stop()
{
    m_wm.Kill();
    m_xvfb.Kill();
}

} // namespace qvtest
