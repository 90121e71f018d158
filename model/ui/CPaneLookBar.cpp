/*
 * Gives status bar fields a stored look, a bitmap and a text, that is painted over the field's
 * ordinary content. UI update events call the look source, which is expected to call back into
 * SetFieldLook or ClearFieldLook; these store the look and invalidate the field's rectangle. The
 * later paint reaches DrawField, which reads m_Looks and changes nothing in it. A field without a
 * set look keeps the base class drawing.
 */
#include "model/ui/CPaneLookBar.h"

#include <wx/dc.h>
#include <wx/settings.h>

CPaneLookBar::CPaneLookBar(wxWindow* parent, wxWindowID id, long style) : wxStatusBar(parent, id, style)
{
    Bind(wxEVT_UPDATE_UI, &CPaneLookBar::OnUpdateUI, this, GetId());
}

void CPaneLookBar::OnUpdateUI(wxUpdateUIEvent& event)
{
    if (m_Source) m_Source(*this);
    event.Skip();
}

void CPaneLookBar::SetFieldLook(int field, const wxBitmap& bitmap, const wxString& text, bool centred)
{
    if (field < 0 || field >= GetFieldsCount()) return;
    // Grows on first use and never shrinks here, so it can be shorter than the field count;
    // HasFieldLook checks the index for that reason.
    if (m_Looks.size() < static_cast<std::size_t>(GetFieldsCount())) m_Looks.resize(static_cast<std::size_t>(GetFieldsCount()));
    SLook& look = m_Looks[static_cast<std::size_t>(field)];
    // IsSameAs compares the shared bitmap data, not pixels: a picture rebuilt on every update
    // counts as a change and repaints each time.
    const bool sameBitmap = look.bitmap.IsOk() == bitmap.IsOk() &&
                            (!bitmap.IsOk() || look.bitmap.IsSameAs(bitmap));
    if (look.set && sameBitmap && look.text == text && look.centred == centred) return;
    look.set = true;
    look.bitmap = bitmap;
    look.text = text;
    look.centred = centred;
    // The base DrawField still paints the field's own text, which would show under the look.
    if (!GetStatusText(field).empty()) SetStatusText(wxString(), field);
    wxRect rect;
    if (GetFieldRect(field, rect)) RefreshRect(rect);
}

void CPaneLookBar::ClearFieldLook(int field)
{
    if (!HasFieldLook(field)) return;
    m_Looks[static_cast<std::size_t>(field)] = SLook{};
    wxRect rect;
    if (GetFieldRect(field, rect)) RefreshRect(rect);
}

bool CPaneLookBar::HasFieldLook(int field) const
{
    // The sign test comes first: a negative field cast to size_t would become a huge index.
    return field >= 0 && static_cast<std::size_t>(field) < m_Looks.size() && m_Looks[static_cast<std::size_t>(field)].set;
}

wxString CPaneLookBar::GetFieldLookText(int field) const
{
    return HasFieldLook(field) ? m_Looks[static_cast<std::size_t>(field)].text : wxString();
}

// Gives the places of the uncentred layout, whether or not the field has a look.
bool CPaneLookBar::GetLookPlaces(int field, wxRect& bitmapBox, int& textX) const
{
    wxRect rect;
    if (!GetFieldRect(field, rect)) return false;
    bitmapBox = wxRect(rect.x, rect.y, kBitmapBox, rect.height);
    textX = rect.x + kTextOffset;
    return true;
}

void CPaneLookBar::PaintField(wxDC& dc, int field)
{
    if (field < 0 || field >= GetFieldsCount()) return;
    // The font is set before GetCharHeight, which measures with the dc's current font.
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    DrawField(dc, field, dc.GetCharHeight());
}

void CPaneLookBar::DrawField(wxDC& dc, int i, int textHeight)
{
    wxStatusBar::DrawField(dc, i, textHeight);
    if (!HasFieldLook(i)) return;
    const SLook& look = m_Looks[static_cast<std::size_t>(i)];
    wxRect rect;
    if (!GetFieldRect(i, rect)) return;
    wxDCClipper clip(dc, rect);
    if (look.bitmap.IsOk()) {
        // The box (or the whole field) shrinks about its centre to the bitmap's size.
        const wxRect box = look.centred ? rect : wxRect(rect.x, rect.y, kBitmapBox, rect.height);
        // A 12 pixel wide bitmap in the 16 pixel box starts 2 pixels in.
        const int x = box.x + (box.width - look.bitmap.GetWidth()) / 2;
        const int y = box.y + (box.height - look.bitmap.GetHeight()) / 2;
        dc.DrawBitmap(look.bitmap, x, y, true);
    }
    if (!look.text.empty()) {
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetTextForeground(GetForegroundColour().IsOk() ? GetForegroundColour()
                                                          : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
        const wxCoord h = dc.GetCharHeight();
        dc.DrawText(look.text, rect.x + kTextOffset, rect.y + (rect.height - h) / 2);
    }
}
