#include "editor/CPaneSplitter.h"

#include "editor/ToolkitLayout.h"

#include <wx/dc.h>
#include <wx/renderer.h>

#include <algorithm>

CPaneSplitter::CPaneSplitter(wxWindow* parent, wxWindowID id)
    : wxSplitterWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxSP_3D | wxSP_LIVE_UPDATE)
{
    SetMinimumPaneSize(0);
    SetSashGravity(0.0);
    // A drag to the left edge closes the pane; it never removes it.
    m_permitUnsplitAlways = false;
    Bind(wxEVT_LEFT_UP, &CPaneSplitter::OnMouse, this);
    Bind(wxEVT_SPLITTER_DOUBLECLICKED, [](wxSplitterEvent& e) { e.Veto(); });
}

void CPaneSplitter::CloseFirstPane()
{
    if (!IsSplit())
        return;
    DoSetSashPosition(0);
    SizeWindows();
    Refresh();
}

bool CPaneSplitter::SashHitTest(int x, int y)
{
    if (IsSplit() && GetSashPosition() == 0) {
        const int z = GetSplitMode() == wxSPLIT_VERTICAL ? x : y;
        return z >= 0 && z < GetSashSize();
    }
    return wxSplitterWindow::SashHitTest(x, y);
}

void CPaneSplitter::DrawSash(wxDC& dc)
{
    wxSplitterWindow::DrawSash(dc);
    if (IsSplit() && GetSashPosition() == 0 && !IsSashInvisible())
        wxRendererNative::Get().DrawSplitterSash(this, dc, GetClientSize(), 0,
                                                 GetSplitMode() == wxSPLIT_VERTICAL ? wxVERTICAL : wxHORIZONTAL);
}

int CPaneSplitter::OnSashPositionChanging(int newSashPosition)
{
    int pos = wxSplitterWindow::OnSashPositionChanging(newSashPosition);
    if (pos == -1)
        return -1;
    const int size = GetSplitMode() == wxSPLIT_VERTICAL ? GetClientSize().x : GetClientSize().y;
    // The right pane keeps its minimum width.
    pos = std::min(pos, std::max(size - GetSashSize() - kMinPaneWidth, 0));
    if (pos >= kMinPaneWidth)
        return pos;
    if (m_releasing) {
        // Closed at the end of the drag: set here, because the splitter would remove
        // the pane for a position of 0.
        CloseFirstPane();
        return -1;
    }
    return 0;
}

void CPaneSplitter::OnMouse(wxMouseEvent& event)
{
    // The splitter's own handling of the release, knowing that it is one.
    m_releasing = true;
    OnMouseEvent(event);
    m_releasing = false;
}

void CPaneSplitter::SizeWindows()
{
    wxSplitterWindow::SizeWindows();
    // A closed pane is hidden: the toolkit gives no window a width of 0, so the pane's
    // windows would stay on the screen at their last width, over the sash, and take the
    // pointer's presses there.
    if (wxWindow* first = GetWindow1(); first && IsSplit() && first->IsShown() != (GetSashPosition() > 0))
        first->Show(GetSashPosition() > 0);
    LayOutPanes();
}

void CPaneSplitter::LayOutPanes()
{
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    CallAfter([this] {
        m_layoutPending = false;
        ApplyToolkitLayout(this);
    });
}
