// Dragging materials from the material view to the channel grid. The drag carries only
// the view it came from (its address, with the process id so that a drag from another
// program is not mistaken for one of ours); the grid reads the materials from the
// selection of its own document's material view, and refuses a drag from any other.
#pragma once

#include <wx/dataobj.h>
#include <wx/dnd.h>

class CMyGridCtrl;

class CMaterialDataObject : public wxCustomDataObject {
public:
    static const wxDataFormat& Format();
    // The data of a drag from source.
    explicit CMaterialDataObject(const void* source = nullptr);
    // The view the dragged data names when it comes from this process; nullptr otherwise.
    // The pointer is only compared, never followed.
    const void* Source() const;
};

// The drop target of the channel grid's cell window: during the drag only an editable
// Material_ID cell offers the drop; the drop fills channels from that row down.
class CMaterialDropTarget : public wxDropTarget {
public:
    explicit CMaterialDropTarget(CMyGridCtrl* grid);

    // The view whose drag is running in this process (set by the drag source while its
    // drag lasts), which the drag-over test reads: the data itself arrives at the drop.
    static const void* RunningDragSource();
    static void SetRunningDragSource(const void* source);

    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
    void OnLeave() override;
    bool OnDrop(wxCoord x, wxCoord y) override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

private:
    CMyGridCtrl* m_grid;
};
