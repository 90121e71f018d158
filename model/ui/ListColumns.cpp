#include "model/ui/ListColumns.h"

#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <algorithm>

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

} // namespace

int ListZeroWidth(const wxListCtrl* list, int zeros)
{
    return list->GetTextExtent("0").x * zeros;
}

void FitListColumns(wxListCtrl* list, const std::vector<int>& least, const std::vector<wxString>& samples, int room)
{
    if (!list)
        return;
    list->Freeze();
    const int columns = list->GetColumnCount();
    std::vector<int> need(static_cast<std::size_t>(columns), 0), width(need);
    for (int c = 0; c < columns; ++c) {
        const auto i = static_cast<std::size_t>(c);
        list->SetColumnWidth(c, wxLIST_AUTOSIZE_USEHEADER);
        need[i] = list->GetColumnWidth(c);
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
    for (int c = 0; c < columns; ++c) list->SetColumnWidth(c, width[static_cast<std::size_t>(c)]);
    list->Thaw();
}
