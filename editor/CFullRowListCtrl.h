// Report-style list whose selected row is highlighted over its whole width (the last
// column reaches to the client edge) and whose texts that do not fit end in "...".
#pragma once

#include <wx/listctrl.h>

#include <string>

class CFullRowListCtrl : public wxListCtrl {
public:
    CFullRowListCtrl() = default;
    CFullRowListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize, long style = wxLC_REPORT);

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxLC_REPORT);

    // The first selected row, -1 when none.
    long GetFirstSelectedItem() const;
    // When the row exists and is not selected: scroll it into view, select and focus it.
    void SelectItem(long row);

    // The text shortened to fit width less margin in this control's font (see
    // listctrl::ShortenToFit).
    wxString ShortenToFit(const wxString& text, int width, int margin, bool* shortened = nullptr) const;

    // Widens the last column to the client edge when the columns end before it, so that
    // a selected row is highlighted over the list's whole width. Done on every size
    // change; the dialogs call it after adding their columns.
    void FillClientWidth();

    // The window that shows the rows and receives their mouse and key input (the list
    // itself where the toolkit draws it natively).
    wxWindow* GetItemsWindow();

    // Sets a cell's text, shortened to its column's width as the row drawing does:
    // column 0 with a 4-pixel margin, the others with 12.
    void SetCellText(long row, int column, const wxString& text);
};
