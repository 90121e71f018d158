// The program's main window: MDI parent of the condition and monitor frames, with the
// menu of no document, accelerator table 128, a status bar (message, CAP, NUM, SCRL)
// and dropped files. Commands it does not handle go to the application object.
//
// Every command is checked against its enabling rule before it runs, also when it
// comes from an accelerator; a program command that nobody enables is disabled.
#pragma once

#include <wx/defs.h>
#include <wx/frame.h>
#include <wx/aui/tabmdi.h>
#include <wx/docview.h>
#include <wx/timer.h>

class wxEvtHandler;

using CMainFrameBase = wxDocParentFrameAny<wxAuiMDIParentFrame>;

class CMainFrame : public CMainFrameBase {
public:
    // appHandler receives the commands that no document, view or frame handled.
    CMainFrame(wxDocManager* manager, wxEvtHandler* appHandler);
    ~CMainFrame() override;

    // Whether the command's enabling rule allows it now (runs its update handler).
    bool IsCommandEnabled(int id);

    // True for the program's own command ids (the ones auto-disabled without handler).
    static bool IsProgramCommand(int id);

    bool ProcessEvent(wxEvent& event) override;

    // Window arrangement.
    void TileChildren(bool horizontal);

protected:
    bool TryAfter(wxEvent& event) override;

private:
    void OnDropFiles(wxDropFilesEvent& event);
    void OnKeyStateTimer(wxTimerEvent& event);
    void OnWindowCommand(wxCommandEvent& event);
    void OnUpdateWindowCommand(wxUpdateUIEvent& event);

    wxEvtHandler* m_appHandler;
    wxTimer m_keyTimer;
    bool m_inEnableCheck = false;
};

// Stops GTK from taking F10 for the menu bar, so F10 reaches the accelerator table.
void DisableToolkitMenuBarKey();
