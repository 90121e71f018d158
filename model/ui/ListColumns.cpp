#include "model/ui/ListColumns.h"

#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <algorithm>
#include <numeric>

namespace {

// Room a cell gives beyond its text: a margin of a "0" on either side, and the row's
// image in the first column.
int CellRoom(const wxListCtrl* list, int col)
{
    int room = ListZeroWidth(list, 2);
    if (col == 0)
        if (wxImageList* images = list->GetImageList(wxIMAGE_LIST_SMALL); images && images->GetImageCount() > 0) {
            int w = 0, h = 0;
            images->GetSize(0, w, h);
            room += w + 4;
        }
    return room;
}

// The window that holds the rows (the list itself where the toolkit has no such child).
wxWindow* RowsWindow(wxListCtrl* list)
{
    wxWindow* rows = list;
    for (wxWindow* child : list->GetChildren())
        if (rows == list || child->GetSize().y > rows->GetSize().y)
            rows = child;
    return rows;
}

} // namespace

int ListZeroWidth(const wxListCtrl* list, int zeros)
{
    return list->GetTextExtent("0").x * zeros;
}

int ListTitleWidth(const wxListCtrl* list, int col)
{
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT);
    if (!list->GetColumn(col, item))
        return 0;
    return list->GetTextExtent(item.GetText()).x + ListZeroWidth(list, 2);
}

std::vector<int> CapColumnWidths(std::vector<int> widths, const std::vector<int>& floors, int room)
{
    const auto floorOf = [&floors](std::size_t i) { return i < floors.size() ? std::max(floors[i], 0) : 0; };
    const auto total = [&](int level) {
        long long sum = 0;
        for (std::size_t i = 0; i < widths.size(); ++i)
            sum += std::max(std::min(widths[i], level), std::min(widths[i], floorOf(i)));
        return sum;
    };
    if (room <= 0 || std::accumulate(widths.begin(), widths.end(), 0LL) <= room)
        return widths;
    // The highest level no column may pass for the columns to fit (none below its floor).
    int low = 0, high = *std::max_element(widths.begin(), widths.end());
    while (low < high) {
        const int mid = low + (high - low + 1) / 2;
        if (total(mid) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    for (std::size_t i = 0; i < widths.size(); ++i)
        widths[i] = std::max(std::min(widths[i], low), std::min(widths[i], floorOf(i)));
    return widths;
}

void FitListColumns(wxListCtrl* list, const std::vector<int>& least, const std::vector<wxString>& samples, int room)
{
    if (!list)
        return;
    list->Freeze();
    const int columns = list->GetColumnCount();
    std::vector<int> need(static_cast<std::size_t>(columns), 0), width(need), title(need);
    for (int c = 0; c < columns; ++c) {
        const auto i = static_cast<std::size_t>(c);
        list->SetColumnWidth(c, wxLIST_AUTOSIZE_USEHEADER);
        need[i] = list->GetColumnWidth(c);
        title[i] = ListTitleWidth(list, c);
        if (list->GetItemCount() > 0) {
            list->SetColumnWidth(c, wxLIST_AUTOSIZE);
            need[i] = std::max(need[i], list->GetColumnWidth(c));
        }
        if (i < samples.size() && !samples[i].empty())
            need[i] = std::max(need[i], CellRoom(list, c) + list->GetTextExtent(samples[i]).x);
        width[i] = std::max(need[i], i < least.size() ? least[i] : 0);
    }
    // Too wide for the room: the columns give up what they have beyond their texts.
    int total = 0, slack = 0;
    for (int c = 0; c < columns; ++c) {
        total += width[static_cast<std::size_t>(c)];
        slack += width[static_cast<std::size_t>(c)] - need[static_cast<std::size_t>(c)];
    }
    if (room > 0 && total > room && slack > 0) {
        const long long cut = std::min(slack, total - room);
        for (int c = 0; c < columns; ++c) {
            const auto i = static_cast<std::size_t>(c);
            width[i] -= static_cast<int>((width[i] - need[i]) * cut / slack);
        }
    }
    // Still too wide: the widest texts are shortened, so that every column stays in view.
    width = CapColumnWidths(width, title, room);
    for (int c = 0; c < columns; ++c) list->SetColumnWidth(c, width[static_cast<std::size_t>(c)]);
    list->Thaw();
}

void ShowCutTextsInToolTips(wxListCtrl* list)
{
    if (!list)
        return;
    wxWindow* rows = RowsWindow(list);
    rows->Bind(wxEVT_MOTION, [list, rows](wxMouseEvent& event) {
        event.Skip();
        // The cell under the pointer, in the list's own coordinates (those of its items).
        const wxPoint at = list->ScreenToClient(rows->ClientToScreen(event.GetPosition()));
        wxString tip;
        const long first = std::max(list->GetTopItem(), 0L);
        const long last = std::min<long>(first + list->GetCountPerPage() + 1, list->GetItemCount());
        for (long row = first; row < last && tip.empty(); ++row)
            for (int c = 0; c < list->GetColumnCount(); ++c) {
                wxRect cell;
                if (!list->GetSubItemRect(row, c, cell) || !cell.Contains(at))
                    continue;
                // The list draws a text in its column less 8 pixels (and the row's image).
                const wxString text = list->GetItemText(row, c);
                const int image = CellRoom(list, c) - ListZeroWidth(list, 2);
                if (list->GetTextExtent(text).x + image + 8 > list->GetColumnWidth(c))
                    tip = text;
                break;
            }
        if (tip.empty()) {
            if (rows->GetToolTip())
                rows->UnsetToolTip();
        } else if (rows->GetToolTipText() != tip) {
            rows->SetToolTip(tip);
        }
    });
}
