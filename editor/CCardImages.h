// The condition grid's images (16 pixels): 0 and 1 an empty and a ticked box, 2 to 15
// the card symbols of the first column (10 the calculated channels), drawn by the
// program; and the renderer that shows a row's image before the cell text.
#pragma once

#include <wx/grid.h>
#include <wx/generic/gridctrl.h>
#include <wx/imaglist.h>

#include <functional>
#include <memory>

constexpr int kCardImageSize = 16;
constexpr int kCardImageCount = 16;

std::unique_ptr<wxImageList> CreateCardImageList();

class CGridCellImageText : public wxGridCellStringRenderer {
public:
    using ImageOf = std::function<int(int row, int col)>;
    CGridCellImageText(const wxImageList* images, ImageOf imageOf);

    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override;
    wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override;
    wxGridCellRenderer* Clone() const override { return new CGridCellImageText(m_images, m_imageOf); }

    static constexpr int kGap = 3;

private:
    const wxImageList* m_images;
    ImageOf m_imageOf;
};
