/*
 * Creates a document child frame as a tab of the main window and then, for a nonzero menu id,
 * attaches the built menu bar; when the base creation fails, no menu bar is built or attached.
 */
#include "app/CChildFrame.h"

#include "app/Menus.h"

#include <wx/menu.h>

CChildFrame::CChildFrame(wxDocument* doc, wxView* view, wxAuiMDIParentFrame* parent,
                         const wxString& title, int menuId)
{
    Create(doc, view, parent, title, menuId);
}

bool CChildFrame::Create(wxDocument* doc, wxView* view, wxAuiMDIParentFrame* parent,
                         const wxString& title, int menuId)
{
    if (!CChildFrameBase::Create(doc, view, parent, wxID_ANY, title))
        return false;
    if (menuId)
        if (wxMenuBar* bar = BuildMenuBar(menuId))
            SetMenuBar(bar);
    return true;
}

#ifdef __WXGTK__
void CChildFrame::GTKHandleRealized()
{
    wxWindow::GTKHandleRealized();
}
#endif
