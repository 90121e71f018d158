// A CFullRowListCtrl whose rows carry check boxes bound to int flags owned by the
// dialog (through the row's item data). Rows without item data keep their state in
// their check image. After each toggle the owner gets a wxEVT_CHECKLIST_CLICK command
// event whose int is the toggled row (sub-item 0).
#pragma once

#include "editor/CFullRowListCtrl.h"

#include <wx/event.h>
#include <wx/imaglist.h>

wxDECLARE_EVENT(wxEVT_CHECKLIST_CLICK, wxCommandEvent);

class CCheckListCtrl : public CFullRowListCtrl {
public:
    // Check images: 1 unticked, 2 ticked (index 0 is unused).
    static constexpr int kUnchecked = 1;
    static constexpr int kChecked = 2;

    CCheckListCtrl() = default;
    CCheckListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxLC_REPORT);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxLC_REPORT);

    // Only one row may be ticked at a time.
    int m_bSingleCheck = 0;

    // Adds a row bound to *flag (nullptr: the check image holds the state); returns it.
    long AddCheckRow(const wxString& text, int* flag);
    // Binds an existing row to a flag and shows it.
    void BindFlag(long row, int* flag);

    // Unticks the others in single-check mode, inverts the row, updates its image and
    // notifies the owner.
    virtual void ToggleCheck(long row);

    bool IsChecked(long row) const;
    // Shows the row's flag (or sets the image-held state).
    void SetCheckImage(long row, bool checked);

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    int* FlagOf(long row) const;
    void MakeImages();

    wxImageList m_images;
};
