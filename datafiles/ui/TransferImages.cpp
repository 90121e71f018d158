/*
 * Builds the image list from three pictures held as XPM text, so no image files are needed at run
 * time. CreateTransferImageList() turns each picture into a bitmap, adds it with a mask made from
 * its white pixels, and hands ownership of the list to the caller.
 */
#include "datafiles/ui/TransferImages.h"

#include <wx/bitmap.h>
#include <wx/imaglist.h>

namespace {

// In the XPM header "16 16 5 1" stand width, height, colour count and characters per pixel, so the
// five colour lines must match the count. The light "w" is not pure white, since pure white would
// turn transparent.
const char* const kCard[] = {
    "16 16 5 1",
    "  c #FFFFFF",
    ". c #1F3F7A",
    "+ c #5A82C8",
    "y c #D8B030",
    "w c #E8EEF8",
    "                ",
    "    .........   ",
    "   .+++++++++.  ",
    "  .++wwwwwww+.  ",
    "  .++w+++++w+.  ",
    "  .++wwwwwww+.  ",
    "  .+++++++++++. ",
    "  .+++++++++++. ",
    "  .+++++++++++. ",
    "  .+++++++++++. ",
    "  .+++++++++++. ",
    "  .+y+y+y+y+y+. ",
    "  .+y+y+y+y+y+. ",
    "  .+++++++++++. ",
    "   ...........  ",
    "                ",
};

const char* const kFolder[] = {
    "16 16 4 1",
    "  c #FFFFFF",
    ". c #8A6A10",
    "+ c #F0C850",
    "y c #F8E098",
    "                ",
    "                ",
    "  .....         ",
    " .yyyyy.        ",
    " .yyyyyy......  ",
    " .++++++++++++. ",
    " .++++++++++++. ",
    " .++++++++++++. ",
    " .++++++++++++. ",
    " .++++++++++++. ",
    " .++++++++++++. ",
    " .++++++++++++. ",
    " .++++++++++++. ",
    "  ............  ",
    "                ",
    "                ",
};

const char* const kFile[] = {
    "16 16 4 1",
    "  c #FFFFFF",
    ". c #404040",
    "+ c #F4F4F4",
    "r c #2060C0",
    "                ",
    "   ........     ",
    "   .++++++..    ",
    "   .++++++.+.   ",
    "   .++++++....  ",
    "   .+++++++++.  ",
    "   .+r++r++r+.  ",
    "   .+rr+rr+r+.  ",
    "   .+r+r+r+rr.  ",
    "   .+++++++++.  ",
    "   .+rrrrrrr+.  ",
    "   .+++++++++.  ",
    "   .+rrrrr+++.  ",
    "   .+++++++++.  ",
    "   ...........  ",
    "                ",
};

} // namespace

std::unique_ptr<wxImageList> CreateTransferImageList()
{
    // The last argument only reserves room for three images.
    auto list = std::make_unique<wxImageList>(16, 16, true, 3);
    // The order here fixes the image indexes.
    for (const char* const* xpm : {kCard, kFolder, kFile})
        list->Add(wxBitmap(xpm), *wxWHITE);
    return list;
}
