/*
 * Keeps the status pictures as constant XPM text and picks one by its numeric id. Each array
 * starts with a header giving width, height, colour count and characters per pixel, followed by
 * the colour lines and then the pixel rows. The arrays are private to this source, so the switch
 * in StatusBitmapXpm is the way to reach them, and a new picture needs both an array and a case.
 * Nothing is built or changed at run time, so calls need no set-up and no particular order.
 */
#include "res/StatusImages.h"

namespace qvres {
namespace {

// 140: remote
const char* const kBitmap140[] = {
    "16 16 5 1",
    "  c None",
    ". c #1F3F7A",
    "+ c #5A82C8",
    "g c #30B040",
    "w c #FFFFFF",
    "                ",
    "  .          .  ",
    " . .   ..   . . ",
    " . .  .  .  . . ",
    "  .    ..    .  ",
    "       ..       ",
    "     ......     ",
    "     .++++.     ",
    "     .+gg+.     ",
    "     .++++.     ",
    "     .+ww+.     ",
    "     .++++.     ",
    "     .+ww+.     ",
    "     .++++.     ",
    "     ......     ",
    "                ",
};

// 142: armed
const char* const kBitmap142[] = {
    "16 16 4 1",
    "  c None",
    ". c #106010",
    "+ c #30C040",
    "w c #B0F0B0",
    "                ",
    "     ......     ",
    "   ..++++++..   ",
    "  .++++++++++.  ",
    "  .+ww+++++++.  ",
    " .++ww++++++++. ",
    " .++w+++++++++. ",
    " .++++++++++++. ",
    " .++++++++++++. ",
    " .++++++++++++. ",
    " .++++++++++++. ",
    "  .++++++++++.  ",
    "  .++++++++++.  ",
    "   ..++++++..   ",
    "     ......     ",
    "                ",
};

// 143: hdd
const char* const kBitmap143[] = {
    "16 16 6 1",
    "  c None",
    ". c #404040",
    "+ c #A0A0A8",
    "w c #E0E0E8",
    "r c #E02020",
    "g c #20C020",
    "  rrr           ",
    " rrrrr          ",
    " rrrrr          ",
    "  rrr           ",
    "                ",
    "  ............  ",
    " .wwwwwwwwwwww. ",
    " .w++++++++++w. ",
    " .w+........+w. ",
    " .w+.wwwwww.+w. ",
    " .w+........+w. ",
    " .w++++++++++w. ",
    " .wwwwwwwwwwww. ",
    " .++++++++gg++. ",
    "  ............  ",
    "                ",
};

// 144: card
const char* const kBitmap144[] = {
    "16 16 5 1",
    "  c None",
    ". c #1F3F7A",
    "+ c #5A82C8",
    "y c #D8B030",
    "r c #E02020",
    "  rrr           ",
    " rrrrr          ",
    " rrrrr  ......  ",
    "  rrr  .++++++. ",
    "      .+++++++. ",
    "      .+++++++. ",
    "      .+++++++. ",
    "      .+++++++. ",
    "      .+++++++. ",
    "      .+++++++. ",
    "      .+++++++. ",
    "      .+y+y+y+. ",
    "      .+y+y+y+. ",
    "      .+++++++. ",
    "       .......  ",
    "                ",
};

// 145: hddcard
const char* const kBitmap145[] = {
    "16 16 7 1",
    "  c None",
    ". c #404040",
    "+ c #A0A0A8",
    "w c #E0E0E8",
    "b c #1F3F7A",
    "c c #5A82C8",
    "r c #E02020",
    " rrr            ",
    "rrrrr     bbbbb ",
    "rrrrr    bccccb ",
    " rrr    bcccccb ",
    "        bcccccb ",
    "        bcccccb ",
    "        bcbcbcb ",
    "        bbbbbbb ",
    "..........      ",
    ".wwwwwwww.      ",
    ".w......w.      ",
    ".w.wwww.w.      ",
    ".w......w.      ",
    ".wwwwwwww.      ",
    "..........      ",
    "                ",
};

// 146: idle
const char* const kBitmap146[] = {
    "16 16 3 1",
    "  c None",
    ". c #505050",
    "+ c #A8A8A8",
    "                ",
    "                ",
    "                ",
    "   ..........   ",
    "   .++++++++.   ",
    "   .++++++++.   ",
    "   .++++++++.   ",
    "   .++++++++.   ",
    "   .++++++++.   ",
    "   .++++++++.   ",
    "   .++++++++.   ",
    "   .++++++++.   ",
    "   ..........   ",
    "                ",
    "                ",
    "                ",
};

// 147: balance
const char* const kBitmap147[] = {
    "16 16 4 1",
    "  c None",
    ". c #603000",
    "+ c #C08020",
    "y c #F0C040",
    "       ..       ",
    "       ..       ",
    " .............. ",
    " .     ..     . ",
    " .     ..     . ",
    ".+.    ..    .+.",
    ".+.    ..    .+.",
    "y+y    ..    y+y",
    "yyy    ..    yyy",
    "       ..       ",
    "       ..       ",
    "       ..       ",
    "       ..       ",
    "     ......     ",
    "    ++++++++    ",
    "                ",
};

// 148: monitor
const char* const kBitmap148[] = {
    "16 16 5 1",
    "  c None",
    ". c #303030",
    "b c #102030",
    "g c #40E060",
    "+ c #808080",
    "                ",
    " .............. ",
    " .bbbbbbbbbbbb. ",
    " .bbbbbbbbbbbb. ",
    " .bbbbgbbbbbbb. ",
    " .bbbgbgbbbbbb. ",
    " .bbgbbbgbbbgb. ",
    " .bgbbbbbgbgbb. ",
    " .bbbbbbbbgbbb. ",
    " .bbbbbbbbbbbb. ",
    " .............. ",
    "       ..       ",
    "      ++++      ",
    "    ++++++++    ",
    "                ",
    "                ",
};

// 150: voice
const char* const kBitmap150[] = {
    "16 16 5 1",
    "  c None",
    ". c #600000",
    "r c #E02020",
    "w c #F8A0A0",
    "+ c #606060",
    "      ....      ",
    "     .rrrr.     ",
    "     .rwrr.     ",
    "     .rwrr.     ",
    "     .rrrr.     ",
    "   + .rrrr. +   ",
    "   + .rrrr. +   ",
    "   + .rrrr. +   ",
    "    + .... +    ",
    "     +    +     ",
    "      ++++      ",
    "       ++       ",
    "       ++       ",
    "     ++++++     ",
    "                ",
    "                ",
};

// 151: pause
const char* const kBitmap151[] = {
    "16 16 3 1",
    "  c None",
    ". c #805000",
    "+ c #F0A020",
    "                ",
    "                ",
    "   ....  ....   ",
    "   .++.  .++.   ",
    "   .++.  .++.   ",
    "   .++.  .++.   ",
    "   .++.  .++.   ",
    "   .++.  .++.   ",
    "   .++.  .++.   ",
    "   .++.  .++.   ",
    "   .++.  .++.   ",
    "   .++.  .++.   ",
    "   .++.  .++.   ",
    "   ....  ....   ",
    "                ",
    "                ",
};

} // namespace

// The pointer refers to static data: it stays valid for the whole run and must not be freed or
// written through. The length is not passed along and no null entry ends the array, so a reader
// relies on the header. With "16 16 5 1", picture 140 has 1 + 5 + 16 = 22 strings; with "16 16 3
// 1", picture 146 has 20. A header that promises more lines than the array holds would send the
// reader past its end.
const char* const* StatusBitmapXpm(int id)
{
    switch (id) {
    case 140: return kBitmap140;
    // Colour keys belong to one picture only: "." is blue in 140, green in 142 and dark grey in
    // 143. Rows copied from one picture to another need their colour lines checked as well.
    case 142: return kBitmap142;
    case 143: return kBitmap143;
    case 144: return kBitmap144;
    // This picture joins the disk and the card of the two before it, so the card outline uses "b"
    // because "." is already the disk's grey. In its colour line "c c #5A82C8" the first "c" is
    // the pixel key and the second is the XPM word for a colour display.
    case 145: return kBitmap145;
    case 146: return kBitmap146;
    case 147: return kBitmap147;
    case 148: return kBitmap148;
    case 150: return kBitmap150;
    case 151: return kBitmap151;
    // The ids are not continuous: 141 and 149 lie inside the range but have no picture here, so
    // they end up in this branch. A caller that loops over 140 to 151 has to test the result
    // before building a bitmap from it.
    default: return nullptr;
    }
}

} // namespace qvres
