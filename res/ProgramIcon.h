// The program's icon (main window, About box): 32 x 32 pixels in XPM form, which the
// toolkit reads as it is (wxIcon / wxBitmap from the lines).
#pragma once

namespace qvres {

// The XPM lines of the icon: header, colours, then one line per pixel row.
const char* const* ProgramIconXpm();

} // namespace qvres
