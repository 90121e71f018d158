// A splitter of two side-by-side panes whose left pane can be closed to width 0 and
// dragged open again with the mouse: the sash stays drawn and grabbable at the left
// edge, a drag below the panes' minimum width closes the left pane, and the splitter
// never unsplits (neither by a drag to the edge nor by a double click). The closed pane
// is hidden. After every sash change the toolkit is made to lay the panes out (see
// ToolkitLayout.h).
#pragma once

#include <wx/splitter.h>

class CPaneSplitter : public wxSplitterWindow {
public:
    // Panes narrower than this are closed (width 0).
    static constexpr int kMinPaneWidth = 10;

    CPaneSplitter(wxWindow* parent, wxWindowID id);

    // The left pane at width 0.
    void CloseFirstPane();
    bool IsFirstPaneClosed() const { return IsSplit() && GetSashPosition() == 0; }

protected:
    bool SashHitTest(int x, int y) override;
    void DrawSash(wxDC& dc) override;
    int OnSashPositionChanging(int newSashPosition) override;
    void SizeWindows() override;

private:
    void OnMouse(wxMouseEvent& event);
    void LayOutPanes();

    bool m_releasing = false;   // the left button is going up at the end of a drag
    bool m_layoutPending = false;
};
