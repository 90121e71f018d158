// The program's MDI child frame base: the condition and monitor frames derive from it.
// Each frame sets its own caption and menu (menu resource id, see app/Menus.h).
#pragma once

#include <wx/defs.h>
#include <wx/frame.h>
#include <wx/aui/tabmdi.h>
#include <wx/docview.h>

using CChildFrameBase = wxDocChildFrameAny<wxAuiMDIChildFrame, wxAuiMDIParentFrame>;

class CChildFrame : public CChildFrameBase {
public:
    CChildFrame() = default;
    // Creates the frame inside the main window with the menu of menuId (0: none).
    CChildFrame(wxDocument* doc, wxView* view, wxAuiMDIParentFrame* parent, const wxString& title,
                int menuId);
    bool Create(wxDocument* doc, wxView* view, wxAuiMDIParentFrame* parent, const wxString& title,
                int menuId);

#ifdef __WXGTK__
    // A tab is a child window, not a top-level one: it gets a child window's handling
    // when it is realized, without the window-manager hints and the resize grip of a
    // top-level window (which the toolkit would ask of a window that has none).
    void GTKHandleRealized() override;
#endif
};

// The main window as the parent of a new child frame (nullptr before it exists).
wxAuiMDIParentFrame* GetMdiParent();
