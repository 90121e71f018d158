/*
 * Paints small bitmaps in memory, collects them in an image list and renders grid cells with one
 * of them in front of the text. An image is known by its position in the list alone, so the order
 * in which the list is filled must agree with the indexes the renderer's callback returns. The
 * renderer asks that callback for each cell it draws and keeps a plain pointer to the list, so the
 * list must outlive the renderer and its clones.
 */
#include "editor/CCardImages.h"

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

namespace {

struct SSymbol {
    const char* text;
    unsigned long colour;   // 0xRRGGBB
};

// Indexes 2 to 15.
const SSymbol kSymbols[] = {
    {"?", 0x808080},  // 2 other cards
    {"V", 0x2060C0},  // 3 voltage, voltage/strain
    {"IC", 0x208080}, // 4 ICP/DC
    {"F", 0x8040C0},  // 5 frequency-to-voltage
    {"T", 0xC04020},  // 6 temperature
    {"S", 0x20A040},  // 7 strain
    {"D", 0x606000},  // 8 digital input
    {"15", 0x805030}, // 9 type 15
    {"fx", 0xA00060}, // 10 calculated channels
    {"G", 0x006090},  // 11 GPS/inertial
    {"VS", 0x4080A0}, // 12 voltage and strain
    {"P", 0xC07000},  // 13 CAN-P
    {"Q", 0xB05000},  // 14 CAN-Q, CAN FD
    {"B", 0x308030},  // 15 bridge
};

// Splits 0xRRGGBB by hand because wxColour's own packed form has red in the lowest byte; 0x2060C0
// becomes 32, 96, 192.
wxColour Rgb(unsigned long c) { return wxColour((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }


wxBitmap CheckImage(bool ticked)
{
    wxBitmap bmp(kCardImageSize, kCardImageSize);
    wxMemoryDC dc(bmp);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(2, 2, 12, 12);
    if (ticked) {
        dc.SetPen(wxPen(*wxBLACK, 2));
        dc.DrawLine(4, 8, 7, 11);
        dc.DrawLine(7, 11, 12, 4);
    }
    // The bitmap must leave the DC before it is handed on, as wxWidgets does not allow its use
    // elsewhere while selected.
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

wxBitmap SymbolImage(const SSymbol& s)
{
    wxBitmap bmp(kCardImageSize, kCardImageSize);
    wxMemoryDC dc(bmp);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(Rgb(s.colour)));
    dc.SetBrush(wxBrush(Rgb(s.colour)));
    dc.DrawRoundedRectangle(0, 1, kCardImageSize, kCardImageSize - 2, 3);
    wxFont font(wxFontInfo(6).Family(wxFONTFAMILY_SWISS).Bold());
    dc.SetFont(font);
    dc.SetTextForeground(*wxWHITE);
    const wxSize t = dc.GetTextExtent(s.text);
    // Centres by the measured size: a text 10 pixels wide starts at x = 3.
    dc.DrawText(s.text, (kCardImageSize - t.x) / 2, (kCardImageSize - t.y) / 2);
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

} // namespace

std::unique_ptr<wxImageList> CreateCardImageList()
{
    auto list = std::make_unique<wxImageList>(kCardImageSize, kCardImageSize, false, kCardImageCount);
    list->Add(CheckImage(false));
    list->Add(CheckImage(true));
    // Follows the two boxes, so kSymbols[0] gets index 2 and the last entry 15; inserting an entry
    // shifts those after it.
    for (const SSymbol& s : kSymbols)
        list->Add(SymbolImage(s));
    return list;
}

CGridCellImageText::CGridCellImageText(const wxImageList* images, ImageOf imageOf)
    : m_images(images), m_imageOf(std::move(imageOf))
{
}

void CGridCellImageText::Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
                              bool isSelected)
{
    // Calls the base renderer, not the string renderer, to paint just the background; the latter
    // would also draw the text under the image.
    wxGridCellRenderer::Draw(grid, attr, dc, rect, row, col, isSelected);
    wxRect textRect = rect;
    // An empty callback would throw when called, so it counts as "no image", like a negative
    // index.
    const int image = m_imageOf ? m_imageOf(row, col) : -1;
    if (m_images && image >= 0 && image < m_images->GetImageCount()) {
        const int y = rect.y + (rect.height - kCardImageSize) / 2;
        const_cast<wxImageList*>(m_images)->Draw(image, dc, rect.x + kGap, y, wxIMAGELIST_DRAW_TRANSPARENT);
        // Normally 16 + 2 * 3 = 22 pixels; the limit keeps the text width from going negative in a
        // narrower column.
        const int skip = std::min(rect.width, kCardImageSize + 2 * kGap);
        textRect.x += skip;
        textRect.width -= skip;
    }
    SetTextColoursAndFont(grid, attr, dc, isSelected);
    int hAlign = wxALIGN_CENTRE, vAlign = wxALIGN_CENTRE;
    attr.GetAlignment(&hAlign, &vAlign);
    textRect.Deflate(2, 0);
    grid.DrawTextRectangle(dc, grid.GetCellValue(row, col), textRect, hAlign, vAlign);
}

wxSize CGridCellImageText::GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col)
{
    const wxSize text = DoGetBestSize(attr, dc, grid.GetCellValue(row, col));
    // Reserves the image space even for cells without one; the extra 4 covers the 2 pixels Draw
    // takes off each side. Text 40 wide gives 66.
    return wxSize(text.x + kCardImageSize + 2 * kGap + 4, std::max(text.y, kCardImageSize + 2));
}
