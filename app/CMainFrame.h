// The program's main window: MDI parent of the condition and monitor frames, with the
// menu of no document, accelerator table 128, the program's icon, a status bar
// (message, CAP, NUM, SCRL) and dropped files.
//
// Routing of command and update events (menus, accelerators, the update of menu
// items), in this order, the first handler that does not skip deciding:
//   1. the active child frame: its view's document, the view, the document manager,
//      then the child frame itself (the document/view framework's order);
//   2. this frame (window commands) and the document manager when no view is active;
//   3. the application object (CMZ640SetApp: commands that exist without a document);
//   4. the toolkit's application.
// The child hands what it does not handle up to this frame; that nested pass is left
// to the toolkit, and only the outermost pass, after all of them were asked, decides:
// a program command that nobody answered is disabled. A command whose update handler
// disables it is not executed, also when it comes from an accelerator.
#pragma once

#include <wx/defs.h>
#include <wx/frame.h>
#include <wx/aui/tabmdi.h>
#include <wx/docview.h>
#include <wx/timer.h>

#include <vector>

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
    std::vector<const wxEvent*> m_routing;   // events in an outer ProcessEvent of this frame
};

// Stops GTK from taking F10 for the menu bar, so F10 reaches the accelerator table.
void DisableToolkitMenuBarKey();
