/*
 * Turns windows into images and judges from the pixels whether text is drawn whole or cut. One
 * path has GTK draw a widget into a private cairo surface, the other copies the area from the
 * screen. The ink functions take the most frequent colour of an area as its background and look
 * for pixels far from it. ListCellShowsWhole joins these: it scrolls the column into view, draws
 * the list, narrows the cell to its text and compares the ink with the width the font gives. The
 * optional why argument receives the measurements or the reason for a failure.
 */
#include "tests/support/gui/WindowPixels.h"

#include "tests/support/gui/GuiTest.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dynlib.h>
#include <wx/listctrl.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

namespace guitest {

// Asks the widget to draw itself, so other windows lying over it do not show in the result. A
// missing library, symbol, native handle or size gives an invalid image, which callers must test
// with IsOk.
wxImage WindowImage(wxWindow* window)
{
    // Static, so both libraries are loaded once and stay loaded across calls.
    static wxDynamicLibrary gtk("libgtk-3.so.0", wxDL_DEFAULT | wxDL_QUIET);
    static wxDynamicLibrary cairo("libcairo.so.2", wxDL_DEFAULT | wxDL_QUIET);
    if (!window || !window->GetHandle() || !gtk.IsLoaded() || !cairo.IsLoaded())
        return wxImage();
    using SizeFn = int (*)(void*);
    using DrawFn = void (*)(void*, void*);
    using SurfaceFn = void* (*)(int, int, int);
    using CreateFn = void* (*)(void*);
    using FreeFn = void (*)(void*);
    using DataFn = unsigned char* (*)(void*);
    using StrideFn = int (*)(void*);
    // The symbols are looked up by name and called through the hand-written types above, which
    // must match the C signatures of GTK 3 and cairo; the compiler cannot check them.
    auto width = reinterpret_cast<SizeFn>(gtk.GetSymbol("gtk_widget_get_allocated_width"));
    auto height = reinterpret_cast<SizeFn>(gtk.GetSymbol("gtk_widget_get_allocated_height"));
    auto draw = reinterpret_cast<DrawFn>(gtk.GetSymbol("gtk_widget_draw"));
    auto surface = reinterpret_cast<SurfaceFn>(cairo.GetSymbol("cairo_image_surface_create"));
    auto create = reinterpret_cast<CreateFn>(cairo.GetSymbol("cairo_create"));
    auto destroy = reinterpret_cast<FreeFn>(cairo.GetSymbol("cairo_destroy"));
    auto flush = reinterpret_cast<FreeFn>(cairo.GetSymbol("cairo_surface_flush"));
    auto data = reinterpret_cast<DataFn>(cairo.GetSymbol("cairo_image_surface_get_data"));
    auto stride = reinterpret_cast<StrideFn>(cairo.GetSymbol("cairo_image_surface_get_stride"));
    auto destroySurface = reinterpret_cast<FreeFn>(cairo.GetSymbol("cairo_surface_destroy"));
    if (!width || !height || !draw || !surface || !create || !destroy || !flush || !data || !stride ||
        !destroySurface)
        return wxImage();
    void* widget = window->GetHandle();
    const int w = width(widget), h = height(widget);
    if (w <= 0 || h <= 0)
        return wxImage();
    constexpr int kRgb24 = 1;
    void* picture = surface(kRgb24, w, h);
    void* cr = create(picture);
    draw(widget, cr);
    destroy(cr);
    // The surface's bytes are read directly below, so cairo must first finish any pending drawing.
    flush(picture);
    wxImage image(w, h);
    const unsigned char* pixels = data(picture);
    // Rows lie stride bytes apart, which may be more than 4 * w, so each row's start is computed
    // from the stride.
    const int step = stride(picture);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Native-endian 32-bit xRGB.
            const std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(pixels + y * step + 4 * x);
            // For example 0x00ff8040 gives red 255, green 128 and blue 64; the top byte is unused.
            image.SetRGB(x, y, (p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
        }
    // Freed only after the copy, since pixels points into the surface's own memory.
    destroySurface(picture);
    return image;
}

// Copies what the screen shows at the window's place, including anything that covers it, unlike
// WindowImage.
wxImage ScreenImage(wxWindow* window)
{
    const wxRect r = window->GetScreenRect();
    if (r.IsEmpty())
        return wxImage();
    wxBitmap bmp(r.GetSize());
    {
        wxMemoryDC mem(bmp);
        wxScreenDC screen;
        mem.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    }
    // Converted after the block above, once the memory DC has let go of the bitmap.
    return bmp.ConvertToImage();
}

// Finds the first and last columns of the area that hold ink; gaps between them do not matter. An
// area that misses the image returns the default SInk.
SInk InkColumns(const wxImage& image, const wxRect& area)
{
    const wxRect r = area.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    SInk ink;
    if (r.IsEmpty())
        return ink;
    std::map<std::uint32_t, int> counts;
    auto colour = [&image](int x, int y) {
        // Packs a pixel as 0xRRGGBB, to serve as a map key and be split again by shifts.
        return (std::uint32_t(image.GetRed(x, y)) << 16) | (std::uint32_t(image.GetGreen(x, y)) << 8) |
               image.GetBlue(x, y);
    };
    for (int y = r.y; y < r.GetBottom() + 1; ++y)
        for (int x = r.x; x < r.GetRight() + 1; ++x) ++counts[colour(x, y)];
    // The area has at least one pixel here, so the map is not empty. On a tie the lowest packed
    // colour wins, as the map is sorted by it.
    const std::uint32_t background =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    auto far = [background](std::uint32_t c) {
        const int d = std::abs(int(c >> 16) - int(background >> 16)) + std::abs(int((c >> 8) & 0xff) - int((background >> 8) & 0xff)) +
                      std::abs(int(c & 0xff) - int(background & 0xff));
        // The three channel differences are summed: on white, grey 235 differs by 3 * 20 = 60 and
        // is still background, while 234 gives 63 and is ink. Faint antialiasing is left out this
        // way.
        return d > 60;
    };
    for (int x = r.x; x <= r.GetRight(); ++x)
        for (int y = r.y; y <= r.GetBottom(); ++y)
            if (far(colour(x, y))) {
                // The first ink column sets left, while right still lies before it; later ones
                // only move right. Ink in columns 12, 13 and 20 gives 12..20.
                if (ink.right < ink.left) ink.left = x;
                ink.right = x;
                break;
            }
    return ink;
}

// Recognises three dots at the right end by shape alone, without knowing the text or the font.
bool InkEndsInEllipsis(const wxImage& image, const wxRect& area, wxString* why)
{
    const wxRect r = area.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    if (r.IsEmpty()) {
        if (why) *why = "no area";
        return false;
    }
    // The background is the colour most pixels of the area have; ink is far from it.
    std::map<std::uint32_t, int> counts;
    auto colour = [&image](int x, int y) {
        return (std::uint32_t(image.GetRed(x, y)) << 16) | (std::uint32_t(image.GetGreen(x, y)) << 8) |
               image.GetBlue(x, y);
    };
    for (int y = r.y; y <= r.GetBottom(); ++y)
        for (int x = r.x; x <= r.GetRight(); ++x) ++counts[colour(x, y)];
    const std::uint32_t background =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    auto ink = [&](int x, int y) {
        const std::uint32_t c = colour(x, y);
        return std::abs(int(c >> 16) - int(background >> 16)) + std::abs(int((c >> 8) & 0xff) - int((background >> 8) & 0xff)) +
                   std::abs(int(c & 0xff) - int(background & 0xff)) > 60;
    };
    // Runs of columns with ink, from the right: their widths, their highest ink, and how many
    // of their columns from the right have ink only in the lower half (a dot drawn against
    // the letter before it makes one run with that letter).
    const int middle = r.y + r.height / 2;
    struct SRun {
        int left = 0, right = 0, top = 0, lowTail = 0;
        bool inTail = true;
    };
    std::vector<SRun> runs;
    bool inRun = false;
    // Goes on until a fourth run begins or the area ends, so that the third run is complete when
    // it is judged.
    for (int x = r.GetRight(); x >= r.x && runs.size() <= 3; --x) {
        int top = -1;
        // Searches downwards and stops at the first ink, so top is the column's highest inked
        // pixel, or -1 for an empty column, which ends a run.
        for (int y = r.y; y <= r.GetBottom() && top < 0; ++y)
            if (ink(x, y)) top = y;
        if (top < 0) {
            inRun = false;
            continue;
        }
        if (!inRun) runs.push_back(SRun{x, x, top});
        inRun = true;
        SRun& run = runs.back();
        run.left = x;
        run.top = std::min(run.top, top);
        // Once a column reaches the upper half, the tail is over for good. A dot two columns wide
        // touching a tall letter thus gives lowTail 2, however wide the letter is.
        if (run.inTail && top > middle)
            ++run.lowTail;
        else
            run.inTail = false;
    }
    wxString seen;
    for (std::size_t i = 0; i < runs.size() && i < 3; ++i)
        seen += wxString::Format(" [%d..%d top %d]", runs[i].left, runs[i].right, runs[i].top);
    if (why) *why = wxString::Format("area %d..%d (y %d..%d), last ink runs:", r.x, r.GetRight(), r.y, r.GetBottom()) + seen;
    if (runs.size() < 3) return false;
    // Two dots, and a third that may touch the letter before it.
    for (std::size_t i = 0; i < 2; ++i)
        if (runs[i].right - runs[i].left > 3 || runs[i].top <= middle) return false;
    // A free dot counts all its columns, a touching one those before the letter. Zero means that
    // the run starts with something tall; more than 4 is too wide for a dot.
    return runs[2].lowTail >= 1 && runs[2].lowTail <= 4;
}

// A negative row asks for the column's title, other values for a cell of that row. The list may be
// left scrolled afterwards.
bool ListCellShowsWhole(wxListCtrl* list, long row, int col, wxString* why)
{
    // The column scrolled into view, as a user scrolls to it.
    wxRect where;
    // Row 0 stands in for every row, since only the column's horizontal place matters here.
    if (list->GetItemCount() > 0 && list->GetSubItemRect(0, col, where)) {
        const int client = list->GetClientSize().x;
        int unit = 1, unitY = 1;
        list->GetScrollPixelsPerUnit(&unit, &unitY);
        unit = std::max(unit, 1);
        // With a client width of 200 and a right edge at 249, shift is 249 - 200 + 8 = 57; at 10
        // pixels a unit that becomes 6 units, and the edge ends up at 189. The -1 passed to Scroll
        // leaves the vertical position alone.
        const int shift = where.GetRight() >= client ? where.GetRight() - client + 8 : where.x < 0 ? where.x - 8 : 0;
        if (shift != 0)
            list->Scroll(std::max(list->GetViewStart().x + (shift + unit - 1) / unit, 0), -1);
        list->Refresh();
        list->Update();
        // The scrolling and repainting need events to take effect before the rectangles and the
        // image are taken.
        PumpFor(100);
    }
    const wxImage image = WindowImage(list);
    if (!image.IsOk()) {
        if (why) *why = "the list could not be drawn";
        return false;
    }
    // The cell in the list's own coordinates (item rectangles are given in them), less
    // its grid lines. The title row scrolls with the rows.
    wxRect cell;
    wxString text;
    if (row < 0) {
        wxWindow* header = nullptr;
        wxWindow* rows = nullptr;
        // The native list has separate child windows: the tallest is taken for the rows, and
        // another visible one with some height for the titles.
        for (wxWindow* child : list->GetChildren())
            if (!rows || child->GetSize().y > rows->GetSize().y)
                rows = child;
        for (wxWindow* child : list->GetChildren())
            if (child != rows && child->IsShown() && child->GetSize().y > 0)
                header = child;
        // The title's horizontal extent is taken from the cell of row 0, so a list without rows
        // cannot have its titles checked.
        if (!header || !list->GetSubItemRect(0, col, where)) {
            if (why) *why = "the list has no title row or no row";
            return false;
        }
        cell = wxRect(where.x, header->GetPosition().y, where.width, header->GetSize().y);
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(col, item);
        text = item.GetText();
    } else {
        if (!list->GetSubItemRect(row, col, cell)) {
            if (why) *why = "no such cell";
            return false;
        }
        text = list->GetItemText(row, col);
    }
    cell.Deflate(2, 2);
    if (row >= 0 && col == 0) {
        // The row's image is not text.
        wxRect label;
        if (list->GetItemRect(row, label, wxLIST_RECT_LABEL)) {
            // A cell at x 2 whose label starts at 22 loses 20 pixels on the left and keeps its
            // right edge. The lower bound of 0 keeps the cell from growing when the label starts
            // before it.
            const int cut = std::max(label.x - cell.x, 0);
            cell.x += cut;
            cell.width -= cut;
        }
    }
    const SInk ink = InkColumns(image, cell);
    const int textWidth = list->GetTextExtent(text).x;
    // Glyphs may leave a little blank at their sides, so ink up to 3 pixels narrower than the
    // measured text passes: 80 pixels of text need 77 of ink. The ink must also stop short of the
    // cell's last two columns, since text reaching them may be clipped; with a right edge at 177
    // it may go to 175.
    const bool whole = ink.Width() >= textWidth - 3 && ink.right < cell.GetRight() - 1;
    if (why)
        *why = wxString::Format("\"%s\": %d pixels wide in the font, ink %d..%d (%d wide) in a cell %d..%d (y %d..%d)", text,
                                textWidth, ink.left, ink.right, ink.Width(), cell.x, cell.GetRight(), cell.y, cell.GetBottom());
    return whole;
}

} // namespace guitest
