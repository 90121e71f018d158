// A status bar whose fields can show a 16 x 16 bitmap with a text: the bitmap centred in a
// box 16 pixels wide at the field's left edge (as high as the field) and the text from 20
// pixels right of the edge, vertically centred, transparent; or the bitmap alone centred
// in the field. The looks are stored by the update handlers (the look source, asked at
// every update of the window's UI: idle time and UpdateWindowUI) and drawn only in the
// paint handler.
#pragma once

#include <wx/bitmap.h>
#include <wx/statusbr.h>

#include <functional>
#include <vector>

class CPaneLookBar : public wxStatusBar {
public:
    static constexpr int kBitmapBox = 16;
    static constexpr int kTextOffset = 20;

    CPaneLookBar(wxWindow* parent, wxWindowID id, long style = wxSTB_DEFAULT_STYLE);

    // A bitmap (may be null) and a text for the field; centred: the bitmap alone, centred
    // in the whole field. The field's own text is emptied. Repaints only on a change.
    void SetFieldLook(int field, const wxBitmap& bitmap, const wxString& text, bool centred = false);
    // Back to the field's own text.
    void ClearFieldLook(int field);
    bool HasFieldLook(int field) const;
    wxString GetFieldLookText(int field) const;

    using LookSource = std::function<void(CPaneLookBar& bar)>;
    void SetLookSource(LookSource source) { m_Source = std::move(source); }

    // Where the field's bitmap and text go (for tests): the box and the text's left edge.
    bool GetLookPlaces(int field, wxRect& bitmapBox, int& textX) const;
    // Draws the field as the paint handler does, into dc (bar coordinates): for probes of
    // what the bar paints that do not depend on what covers it on the screen.
    void PaintField(wxDC& dc, int field);

protected:
    void DrawField(wxDC& dc, int i, int textHeight) override;

private:
    struct SLook {
        bool set = false;
        wxBitmap bitmap;
        wxString text;
        bool centred = false;
    };
    void OnUpdateUI(wxUpdateUIEvent& event);
    std::vector<SLook> m_Looks;
    LookSource m_Source;
};
