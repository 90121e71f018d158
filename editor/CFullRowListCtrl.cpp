/*
 * Extends wxListCtrl with a last column that reaches the client edge, cell texts cut to their
 * column and helpers for selecting a row. Create forces report mode with rules and hooks the size
 * event, which leads to FillClientWidth. SetCellText goes through ShortenToFit, which measures in
 * the control's font.
 */
#include "editor/CFullRowListCtrl.h"

#include "editor/logic/ListCtrlLogic.h"

#include <wx/dcclient.h>

CFullRowListCtrl::CFullRowListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                   const wxSize& size, long style)
{
    Create(parent, id, pos, size, style);
}

bool CFullRowListCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                              const wxSize& size, long style)
{
    // Full-row selection with grid lines, as the program's lists show them.
    style |= wxLC_REPORT | wxLC_HRULES | wxLC_VRULES;
    if (!wxListCtrl::Create(parent, id, pos, size, style))
        return false;
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        // Deferred until the size event has been dealt with, so the widths are read after the new
        // layout.
        CallAfter([this] { FillClientWidth(); });
    });
    return true;
}

void CFullRowListCtrl::FillClientWidth()
{
    const int count = GetColumnCount();
    if (count <= 0)
        return;
    int others = 0;
    for (int c = 0; c + 1 < count; ++c)
        others += GetColumnWidth(c);
    const int client = GetItemsWindow()->GetClientSize().x;
    const int last = GetColumnWidth(count - 1);
    // Widens but does not narrow: with other columns of 200, a last one of 80 and a client width
    // of 400, the last becomes 200; at 250 nothing changes.
    if (others + last < client)
        SetColumnWidth(count - 1, client - others);
}

long CFullRowListCtrl::GetFirstSelectedItem() const
{
    return GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

void CFullRowListCtrl::SelectItem(long row)
{
    if (row < 0 || row >= GetItemCount())
        return;
    if (GetItemState(row, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED)
        return;
    EnsureVisible(row);
    SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

wxString CFullRowListCtrl::ShortenToFit(const wxString& text, int width, int margin, bool* shortened) const
{
    wxClientDC dc(const_cast<CFullRowListCtrl*>(this));
    dc.SetFont(GetFont());
    // The shortening logic works on UTF-8 strings, so each trial text is converted back to be
    // measured.
    auto measure = [&dc](const std::string& s) { return dc.GetTextExtent(wxString::FromUTF8(s)).x; };
    return wxString::FromUTF8(
        listctrl::ShortenToFit(text.utf8_string(), width, margin, measure, shortened));
}

void CFullRowListCtrl::SetCellText(long row, int column, const wxString& text)
{
    // The shortened text is what the list stores, so widening the column later does not bring the
    // rest back.
    int width = GetColumnWidth(column);
    SetItem(row, column, ShortenToFit(text, width, column == 0 ? 4 : 12));
}

wxWindow* CFullRowListCtrl::GetItemsWindow()
{
#if !(defined(__WXMSW__) || defined(__WXQT__)) || defined(__WXUNIVERSAL__)
    // wxWidgets only forward-declares the type of m_mainWin, so it cannot be converted to
    // wxWindow* here; comparing addresses finds it among the children.
    const void* rows = m_mainWin;
    for (wxWindow* child : GetChildren())
        if (static_cast<const void*>(child) == rows)
            return child;
#endif
    return this;
}
