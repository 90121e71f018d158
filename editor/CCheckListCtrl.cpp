/*
 * Gives list rows a tick box drawn as the row's small icon. A row's state lives in an int owned by
 * the caller, whose address is kept as the item data, or in the icon itself when no flag is bound.
 * A click on the icon or the space key goes through ToggleCheck, which updates flag and icon and
 * then notifies the parent. Bound flags must stay at their address as long as the row refers to
 * them.
 */
#include "editor/CCheckListCtrl.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/renderer.h>

wxDEFINE_EVENT(wxEVT_CHECKLIST_CLICK, wxCommandEvent);

CCheckListCtrl::CCheckListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, long style)
{
    Create(parent, id, pos, size, style);
}

bool CCheckListCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                            const wxSize& size, long style)
{
    if (!CFullRowListCtrl::Create(parent, id, pos, size, style))
        return false;
    MakeImages();
    // SetImageList leaves ownership with this object, which is why the list is a member.
    SetImageList(&m_images, wxIMAGE_LIST_SMALL);
    // Mouse and keys reach the window that shows the rows.
    GetItemsWindow()->Bind(wxEVT_LEFT_DOWN, &CCheckListCtrl::OnLeftDown, this);
    GetItemsWindow()->Bind(wxEVT_KEY_DOWN, &CCheckListCtrl::OnKeyDown, this);
    return true;
}

void CCheckListCtrl::MakeImages()
{
    m_images.Create(16, 16, true, 3);
    // Image 0 stays blank, the other two get a box and the one at kChecked the tick, so the
    // constants must match this order.
    for (int i = 0; i < 3; ++i) {
        wxBitmap bmp(16, 16);
        {
            // The inner block ends the DC, and with it the selection of the bitmap, before the
            // bitmap is added to the list.
            wxMemoryDC dc(bmp);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            if (i > 0) {
                dc.SetPen(*wxBLACK_PEN);
                dc.SetBrush(*wxWHITE_BRUSH);
                dc.DrawRectangle(2, 2, 12, 12);
                if (i == kChecked) {
                    wxPen pen(*wxBLACK, 2);
                    dc.SetPen(pen);
                    dc.DrawLine(4, 8, 7, 11);
                    dc.DrawLine(7, 11, 12, 4);
                }
            }
        }
        m_images.Add(bmp);
    }
}

int* CCheckListCtrl::FlagOf(long row) const
{
    return reinterpret_cast<int*>(GetItemData(row));
}

long CCheckListCtrl::AddCheckRow(const wxString& text, int* flag)
{
    long row = InsertItem(GetItemCount(), text, kUnchecked);
    BindFlag(row, flag);
    return row;
}

// A null flag leaves the icon alone, and from then on the icon holds the state.
void CCheckListCtrl::BindFlag(long row, int* flag)
{
    SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(flag));
    if (flag)
        SetCheckImage(row, *flag != 0);
}

bool CCheckListCtrl::IsChecked(long row) const
{
    if (int* flag = FlagOf(row))
        return *flag != 0;
    wxListItem item;
    item.SetId(row);
    item.SetMask(wxLIST_MASK_IMAGE);
    if (!GetItem(item))
        return false;
    return item.GetImage() == kChecked;
}

void CCheckListCtrl::SetCheckImage(long row, bool checked)
{
    SetItemImage(row, checked ? kChecked : kUnchecked);
}

// Flag and icon are already up to date when the parent's handler runs. A row out of range changes
// nothing and sends no event.
void CCheckListCtrl::ToggleCheck(long row)
{
    if (row < 0 || row >= GetItemCount())
        return;
    // Clears the other rows first. The row itself still toggles, so clicking the ticked one leaves
    // none ticked.
    if (m_bSingleCheck) {
        for (long i = 0; i < GetItemCount(); ++i) {
            if (i == row)
                continue;
            if (int* flag = FlagOf(i))
                *flag = 0;
            // A flag was just set to 0, so IsChecked now says false for its row; the second test
            // makes sure its icon is reset too.
            if (IsChecked(i) || FlagOf(i))
                SetCheckImage(i, false);
        }
    }
    bool now;
    if (int* flag = FlagOf(row)) {
        *flag = *flag ? 0 : 1;
        now = *flag != 0;
    } else {
        now = !IsChecked(row);
    }
    SetCheckImage(row, now);

    // One event per toggle, carrying the row; rows cleared in single-check mode are not reported.
    // It goes straight to the parent, so a handler bound to this control does not see it.
    wxCommandEvent ev(wxEVT_CHECKLIST_CLICK, GetId());
    ev.SetEventObject(this);
    ev.SetInt(static_cast<int>(row));
    ev.SetExtraLong(0);   // sub-item
    wxWindow* owner = GetParent();
    if (owner)
        owner->GetEventHandler()->ProcessEvent(ev);
}

void CCheckListCtrl::OnLeftDown(wxMouseEvent& event)
{
    int flags = 0;
    long row = HitTest(event.GetPosition(), flags);
    if (row >= 0 && (flags & wxLIST_HITTEST_ONITEMICON)) {
        ToggleCheck(row);
        return;   // no selection change
    }
    event.Skip();
}

void CCheckListCtrl::OnKeyDown(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_SPACE) {
        // With several rows selected only the first is toggled; with none, the key gets its normal
        // handling.
        long row = GetFirstSelectedItem();
        if (row >= 0) {
            ToggleCheck(row);
            return;
        }
    }
    event.Skip();
}
