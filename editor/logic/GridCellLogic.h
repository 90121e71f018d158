// Window-free rules of the grid cells: the edit modes' character filter, how the
// character that starts an edit is treated, and the geometry of check boxes and
// colour swatches inside a cell.
#pragma once

#include <string>

namespace gridcell {

// Edit modes of a text cell:
//   0 (and above 6) every character, 1 and 4 digits, 2 digits and "A"-"F",
//   3 digits and "-", 5 digits "-" ".", 6 digits "-" "." "+" "e" "E".
// Backspace is accepted in every mode. The filter looks at single characters.
bool AcceptChar(int mode, int ch);
// Whether the mode filters at all (1 to 6).
bool IsFilteredMode(int mode);
// The text with every character the mode does not accept removed (text that reached
// the editor without a key, e.g. a paste). Mode 0 returns the text unchanged.
std::string StripDisallowed(int mode, const std::string& text);
// The same for the end of an edit (UTF-8 texts): only the part that differs from the
// start text is cleaned, so characters the cell showed before (a unit, a percentage)
// stay as they were.
std::string StripDisallowedEdit(int mode, const std::string& start, const std::string& text);

// What the editor does with the character that started editing.
enum class StartAction {
    CaretAtEnd,          // mouse or Enter: the text stays, caret at its end
    CaretAtEndBackspace, // Backspace: caret at the end, then the last character is deleted
    SelectAll,           // Tab, space, paging, Home, End and arrow keys: the whole text selected
    SelectAllAndType,    // any other character: the whole text selected, the character typed
};

// Key codes of the starting keys that are not characters (the toolkit's codes are
// mapped to these by the caller).
enum StartKey : int {
    kStartMouse = -1,
    kKeyBack = 8,
    kKeyTab = 9,
    kKeyEnter = 13,
    kKeySpace = 32,
    kKeyPageUp = 0x10001,
    kKeyPageDown,
    kKeyEnd,
    kKeyHome,
    kKeyLeft,
    kKeyUp,
    kKeyRight,
    kKeyDown,
};

StartAction ClassifyStartKey(int key);

// A rectangle in pixels (x, y of the top-left corner).
struct SRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
    bool IsEmpty() const { return w <= 0 || h <= 0; }
    bool operator==(const SRect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// The check box of a check cell: a box of `box` pixels, `margin` pixels in from the
// cell's left edge and centred vertically; clipped to the cell.
SRect CheckBoxRect(const SRect& cell, int box, int margin);
// Where the text of a check cell goes: right of the box.
SRect CheckTextRect(const SRect& cell, int box, int margin);
// The colour swatch of a colour cell: the cell shrunk by margin on every side.
SRect SwatchRect(const SRect& cell, int margin);

} // namespace gridcell
