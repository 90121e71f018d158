/*
 * Turns a command id into a small toolbar image. A lookup table gives each known command a short
 * sign and a face colour, and the drawing function paints that face, a darker border and the sign
 * in white into a fresh bitmap. Nothing is cached, so each call draws again and hands the caller
 * its own result.
 */
#include "monitor/MoniToolBitmaps.h"

#include <string>

#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include "res/resource.h"

using namespace qvres;

namespace {

struct SGlyph {
    std::string sign;
    unsigned char r, g, b;
};

// Ids missing from the switch go on to the chart slot range and then to a grey question mark, so
// an unknown id still gets an image.
SGlyph GlyphOf(int id)
{
    switch (id) {
    case ID_COMM_GOTO_ARMED: return {"A", 0, 140, 0};
    case ID_COMM_START_HDD_ACQ: return {"H", 200, 0, 0};
    case ID_COMM_STOP_ACQ: return {"", 60, 60, 60};
    case ID_COMM_STOP_ARMED: return {"S", 160, 0, 0};
    case ID_COMM_REMOTE_CONTROL: return {"R", 120, 60, 160};
    case ID_COMM_START_CARD_ACQ: return {"C", 200, 90, 0};
    case ID_COMM_START_HDD_CARD_ACQ: return {"HC", 200, 40, 0};
    case ID_COMM_BALANCE_ALL: return {"B", 0, 100, 160};
    case ID_COMM_BALANCE_CH: return {"Bc", 0, 100, 160};
    case ID_COMM_PAUSE: return {"||", 90, 90, 90};
    case ID_COMM_MARK: return {"M", 0, 120, 120};
    case ID_VOICE: return {"V", 120, 120, 0};
    case ID_COMM_WATCHDOG_START: return {"W+", 100, 100, 100};
    case ID_COMM_WATCHDOG_STOP: return {"W-", 100, 100, 100};
    case ID_WINDOW_CONDITION_SETTING: return {"Cs", 40, 80, 140};
    case ID_COMM_FILE_TRANSFER: return {"FT", 40, 120, 40};
    case ID_FILE_VIEW_ACQ: return {"VA", 40, 120, 40};
    case ID_SAVE_MAXMIN: return {"MM", 140, 70, 0};
    case ID_DIGIT_WAVE: return {"DW", 0, 90, 90};
    case ID_OFFSET: return {"Of", 0, 90, 90};
    case ID_AUTOSCALE: return {"As", 0, 90, 90};
    case ID_RESET_SCALE: return {"Rs", 0, 90, 90};
    case ID_WAVE_TYPE: return {"~", 0, 60, 150};
    case ID_DIGIT_TYPE: return {"88", 0, 60, 150};
    case ID_RESET_MAXMIN: return {"Rm", 140, 70, 0};
    default: break;
    }
    // The slot number comes from the distance to the first slot, so the slot ids must stay
    // consecutive: ID_CHART_SLOT1 + 11 shows "12".
    if (id >= ID_CHART_SLOT1 && id <= ID_CHART_SLOT16)
        return {std::to_string(id - ID_CHART_SLOT1 + 1), 70, 70, 130};
    return {"?", 128, 128, 128};
}

} // namespace

wxBitmap MoniToolBitmap(int commandId)
{
    const SGlyph g = GlyphOf(commandId);
    const wxString sign = wxString::FromUTF8(g.sign);
    wxBitmap bmp(16, 16, 24);
    {
        // The inner block ends the DC's life before the return, which releases the bitmap from the
        // DC; a bitmap still selected there must not be used elsewhere.
        wxMemoryDC dc(bmp);
        dc.SetBackground(wxBrush(wxColour(236, 236, 236)));
        dc.Clear();
        const wxColour face(g.r, g.g, g.b);
        dc.SetPen(wxPen(face.ChangeLightness(70), 1));
        dc.SetBrush(wxBrush(face));
        dc.DrawRoundedRectangle(1, 1, 14, 14, 3);
        dc.SetTextForeground(*wxWHITE);
        // Stop gets a drawn square instead of text: 6 pixels wide from 5, it leaves 5 on either
        // side.
        if (commandId == ID_COMM_STOP_ACQ) {
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawRectangle(5, 5, 6, 6);
        } else {
            // Two characters need the smaller height to fit the face; a width of 0 leaves the
            // glyph width to the font.
            dc.SetFont(wxFont(wxFontInfo(wxSize(0, sign.length() > 1 ? 8 : 10)).Family(wxFONTFAMILY_SWISS).Bold()));
            const wxSize t = dc.GetTextExtent(sign);
            dc.DrawText(sign, (16 - t.x) / 2, (16 - t.y) / 2);
        }
    }
    return bmp;
}
