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
};

// The main window as the parent of a new child frame (nullptr before it exists).
wxAuiMDIParentFrame* GetMdiParent();
