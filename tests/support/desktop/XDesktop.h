// A desktop of a test's own: an Xvfb display (1280 x 1024, 24 bits) on a number the
// server picks, with the openbox window manager or without one. Windows of other tests
// never cover its windows or take its pointer and keyboard focus.
#pragma once

#include "tests/support/desktop/TestChild.h"

#include <string>

namespace qvtest {

class CXDesktop {
public:
    enum class Wm { Without, Openbox };

    CXDesktop() = default;
    CXDesktop(const CXDesktop&) = delete;
    CXDesktop& operator=(const CXDesktop&) = delete;
    ~CXDesktop() { Stop(); }

    // Whether the programs a desktop needs are installed (a test skips itself otherwise).
    static bool Installed(Wm wm);
    // Starts the display (and the window manager, running once it has announced itself);
    // false with the reason in `error`.
    bool Start(Wm wm, std::string& error);
    // The window manager first, then the display.
    void Stop();
    // ":<number>", for DISPLAY.
    const std::string& Name() const { return m_name; }

private:
    bool StartServer(std::string& number, std::string& error);

    CTestChild m_xvfb, m_wm;
    std::string m_name;
};

} // namespace qvtest
