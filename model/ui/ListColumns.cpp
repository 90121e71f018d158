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

void FitListColumns(wxListCtrl* list, const std::vector<int>& least, const std::vector<wxString>& samples)
{
    if (!list)
        return;
    list->Freeze();
    const int columns = list->GetColumnCount();
    for (int c = 0; c < columns; ++c) {
        int width = c < static_cast<int>(least.size()) ? least[static_cast<std::size_t>(c)] : 0;
        list->SetColumnWidth(c, wxLIST_AUTOSIZE_USEHEADER);
        width = std::max(width, list->GetColumnWidth(c));
        if (list->GetItemCount() > 0) {
            list->SetColumnWidth(c, wxLIST_AUTOSIZE);
            width = std::max(width, list->GetColumnWidth(c));
        }
        if (c < static_cast<int>(samples.size()) && !samples[static_cast<std::size_t>(c)].empty())
            width = std::max(width, CellRoom(list, c) + list->GetTextExtent(samples[static_cast<std::size_t>(c)]).x);
        list->SetColumnWidth(c, width);
    }
    list->Thaw();
}
