// Window helpers of the GUI tests: pumping, screenshots, dialogs shown for real, the window
// manager, and synthetic clicks and keys.
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/RealPointer.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/dynlib.h>
#include <wx/event.h>
#include <wx/window.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>

namespace guitest {

// Alternates ProcessEvents with 5 ms sleeps until the deadline, so timers and server replies get
// real time to arrive. With ms at zero or below it returns without running an event.
void PumpFor(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Waits up to 300 rounds of 10 ms for the window to be on screen and goes on even if it is not;
// only an empty client area or a failed save gives false.
bool SaveScreenshot(wxWindow* window, const std::string& path)
{
    for (int i = 0; i < 300 && !window->IsShownOnScreen(); ++i) PumpFor(10);
    window->Refresh();
    window->Update();
    PumpFor(300);
    const wxSize size = window->GetClientSize();
    if (size.x <= 0 || size.y <= 0) return false;
    wxBitmap bmp(size);
    {
        // The inner block ends both device contexts before SaveFile, as a bitmap must not be saved
        // while a memory DC still holds it.
        wxMemoryDC mem(bmp);
        wxClientDC client(window);
        mem.Blit(0, 0, size.x, size.y, &client, 0, 0);
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return bmp.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

int RunShown(wxDialog& dialog, const std::string& title, std::function<void()> body)
{
    // The modal hook calls this handler from inside ShowModal, before the dialog's own loop runs,
    // so body is only queued here and runs once that loop handles pending events. wxID_NONE lets
    // the dialog open for real. The body has to end the dialog, or ShowModal keeps waiting.
    ExpectDialog(
        [body = std::move(body)](wxDialog*) {
            wxTheApp->CallAfter(body);
            return wxID_NONE;
        },
        title);
    return dialog.ShowModal();
}

bool WaitForWindowManager()
{
    const char* wanted = std::getenv("QV_WINDOW_MANAGER");
    // With the variable unset or empty, no window manager is expected and there is nothing to wait
    // for.
    if (!wanted || !*wanted) return true;
    wxDynamicLibrary gdk("libgdk-3.so.0", wxDL_DEFAULT | wxDL_QUIET);
    auto screen = reinterpret_cast<void* (*)()>(gdk.IsLoaded() ? gdk.GetSymbol("gdk_screen_get_default") : nullptr);
    auto name = reinterpret_cast<const char* (*)(void*)>(
        gdk.IsLoaded() ? gdk.GetSymbol("gdk_x11_screen_get_window_manager_name") : nullptr);
    if (!screen || !name) return false;
    // GDK reports "unknown" until a window manager has announced itself, hence the polling, for at
    // most 10 seconds.
    return PumpUntil([&] { return std::string(name(screen())) != "unknown"; }, 10000);
}

void ClickButton(wxWindow* parent, int id)
{
    // ProcessEvent runs the handler before this returns. The button itself is not pressed, so its
    // enabled state plays no part.
    wxCommandEvent ev(wxEVT_BUTTON, id);
    ev.SetEventObject(parent->FindWindow(id));
    parent->GetEventHandler()->ProcessEvent(ev);
}

void PressEscape(wxWindow* window)
{
    wxKeyEvent esc(wxEVT_CHAR_HOOK);
    esc.m_keyCode = WXK_ESCAPE;
    esc.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(esc);
}

} // namespace guitest
