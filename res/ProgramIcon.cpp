/*
 * Holds one icon as constant XPM text compiled into the program and hands out a pointer to its
 * first line, so no image file has to be found or loaded at run time.
 */
#include "res/ProgramIcon.h"

namespace qvres {
namespace {

// A recorder's trace on a dark screen with a record lamp.
const char* const kProgramIcon[] = {
    "32 32 7 1",
    "  c None",
    ". c #1F3F7A",
    "+ c #2E5AA8",
    "g c #6F8FC8",
    "y c #FFD23C",
    "r c #E0302A",
    "k c #0E1F3D",
    "                                ",
    "     kkkkkkkkkkkkkkkkkkkkkk     ",
    "   kkk++++++++++++++++++++kkk   ",
    "  kk++++++++++++++++++++++++kk  ",
    "  k++++++++++++++++++++rr++++k  ",
    " kk+++++++++++++++++++rrrr+++kk ",
    " k+++g+++++++++++++++rrrrrr+++k ",
    " k+++g+++++++++++++++rrrrrr+++k ",
    " k+++g++++++++++++++++rrrr++++k ",
    " k+++g+++yy++++++++++++rr+++++k ",
    " k+++g++yyyy++++++++++++++++++k ",
    " k+++g++y++yy+++++++++++++++++k ",
    " k+++g++y+++y+++++++++yyy+++++k ",
    " k+++g+yy+++y++++++++yy+yy++++k ",
    " k+++g+y++++yy+++++++y+++yy+++k ",
    " k+++g+y+++++y++++++yy++++y+++k ",
    " k...gyygggggyggggggygggggy...k ",
    " k...g.......yy....yy.........k ",
    " k...g........y....y..........k ",
    " k...g........yy..yy..........k ",
    " k...g.........y..y...........k ",
    " k...g.........yyyy...........k ",
    " k...g........................k ",
    " k...g........................k ",
    " k...g........................k ",
    " k...g........................k ",
    " kk..g.......................kk ",
    "  k..........................k  ",
    "  kk........................kk  ",
    "   kkk....................kkk   ",
    "     kkkkkkkkkkkkkkkkkkkkkk     ",
    "                                "
};

} // namespace

const char* const* ProgramIconXpm()
{
    // The array decays to a plain pointer here, so its length is lost and there is no null entry
    // at the end. A reader has to take the line count from the header "32 32 7 1": 1 header, 7
    // colours and 32 rows make 40 strings. A colour or row added to the picture must therefore
    // change the header too.
    return kProgramIcon;
}

} // namespace qvres
