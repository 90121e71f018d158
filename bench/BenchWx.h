// Benchmarks that draw with wx: an application without a main window, started on the
// display of the run (Xvfb). Include it in one file of the benchmark only.
#pragma once

#include <cstdio>

#include <wx/app.h>
#include <wx/init.h>

namespace benchwx {

class CBenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// Starts wx; false, with a message naming the benchmark, when there is no display.
inline bool StartWx(char* argv0, const char* name)
{
    int wxArgc = 1;
    char* wxArgv[] = {argv0, nullptr};
    if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "%s: no display (run it under Xvfb)\n", name);
        return false;
    }
    return true;
}

}  // namespace benchwx

wxIMPLEMENT_APP_NO_MAIN(benchwx::CBenchApp);
