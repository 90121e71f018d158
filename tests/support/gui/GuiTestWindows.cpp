// Window helpers of the GUI tests: pumping, screenshots and synthetic clicks and keys.
#include "tests/support/gui/GuiTest.h"

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/event.h>
#include <wx/window.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace guitest {

void PumpFor(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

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
        wxMemoryDC mem(bmp);
        wxClientDC client(window);
        mem.Blit(0, 0, size.x, size.y, &client, 0, 0);
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return bmp.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

void ClickButton(wxWindow* parent, int id)
{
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
