/*
 * Filters the text typed or pasted into a cell, classifies the key that opens an edit and computes
 * the rectangles drawn inside a cell. AcceptChar is the one table of permitted characters, and
 * both strip functions end up in it, so a change there affects keys and pasted text alike. The
 * functions hold no state, and their results depend on the arguments alone.
 */
#include "editor/logic/GridCellLogic.h"

#include <algorithm>

namespace gridcell {

bool IsFilteredMode(int mode)
{
    return mode >= 1 && mode <= 6;
}

bool AcceptChar(int mode, int ch)
{
    if (!IsFilteredMode(mode))
        return true;
    if (ch == '\b')
        return true;
    const bool digit = ch >= '0' && ch <= '9';
    switch (mode) {
    case 1:
    case 4: return digit;
    // Lower-case "a" to "f" are refused here, not converted.
    case 2: return digit || (ch >= 'A' && ch <= 'F');
    case 3: return digit || ch == '-';
    case 5: return digit || ch == '-' || ch == '.';
    case 6: return digit || ch == '-' || ch == '.' || ch == '+' || ch == 'e' || ch == 'E';
    default: return true;
    }
}

std::string StripDisallowed(int mode, const std::string& text)
{
    if (!IsFilteredMode(mode))
        return text;
    std::string out;
    out.reserve(text.size());
    // Backspace passes AcceptChar as a key but must not stay in a text. The unsigned cast keeps
    // UTF-8 bytes from turning negative; in a filtered mode they are dropped.
    for (char c : text)
        if (c != '\b' && AcceptChar(mode, static_cast<unsigned char>(c)))
            out += c;
    return out;
}

std::string StripDisallowedEdit(int mode, const std::string& start, const std::string& text)
{
    // Mode 1 with start "50 %" and text "5x0 %": prefix "5" and suffix "0 %" match, only "x" is
    // filtered, and "50 %" comes back with its unit.
    if (!IsFilteredMode(mode) || text == start)
        return text;
    auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    std::size_t prefix = 0;
    const std::size_t shortest = std::min(start.size(), text.size());
    while (prefix < shortest && start[prefix] == text[prefix])
        ++prefix;
    while (prefix > 0 && prefix < text.size() && continuation(text[prefix]))
        --prefix;   // whole characters only
    std::size_t suffix = 0;
    // Limiting the suffix to what the prefix left over keeps the two from overlapping, as they
    // otherwise would for "11" edited to "111".
    while (suffix < shortest - prefix && start[start.size() - 1 - suffix] == text[text.size() - 1 - suffix])
        ++suffix;
    // A suffix starting inside a UTF-8 character gives those bytes back to the middle, so the
    // character is filtered whole.
    while (suffix > 0 && continuation(text[text.size() - suffix]))
        --suffix;
    const std::string middle = text.substr(prefix, text.size() - prefix - suffix);
    return text.substr(0, prefix) + StripDisallowed(mode, middle) + text.substr(text.size() - suffix);
}

StartAction ClassifyStartKey(int key)
{
    switch (key) {
    case kStartMouse:
    case kKeyEnter: return StartAction::CaretAtEnd;
    case kKeyBack: return StartAction::CaretAtEndBackspace;
    // Space is listed here so that it only selects the text; the default case would also type it.
    case kKeyTab:
    case kKeySpace:
    case kKeyPageUp:
    case kKeyPageDown:
    case kKeyEnd:
    case kKeyHome:
    case kKeyLeft:
    case kKeyUp:
    case kKeyRight:
    case kKeyDown: return StartAction::SelectAll;
    default: return StartAction::SelectAllAndType;
    }
}

SRect CheckBoxRect(const SRect& cell, int box, int margin)
{
    SRect r;
    r.x = cell.x + margin;
    r.y = cell.y + (cell.h - box) / 2;
    r.w = box;
    r.h = box;
    // Clip to the cell.
    const int right = std::min(r.x + r.w, cell.x + cell.w);
    const int bottom = std::min(r.y + r.h, cell.y + cell.h);
    // The far edges were taken from the unclipped box, so moving the near edges cannot shift them.
    // A 13-pixel box in a cell 10 high at y 0 spans -1 to 12 and is cut to 0 to 10.
    r.x = std::max(r.x, cell.x);
    r.y = std::max(r.y, cell.y);
    r.w = std::max(0, right - r.x);
    r.h = std::max(0, bottom - r.y);
    return r;
}

SRect CheckTextRect(const SRect& cell, int box, int margin)
{
    SRect r = cell;
    // The limit stops the width going negative in a narrow cell.
    const int skip = std::min(cell.w, 2 * margin + box);
    r.x += skip;
    r.w -= skip;
    return r;
}

SRect SwatchRect(const SRect& cell, int margin)
{
    SRect r;
    r.x = cell.x + margin;
    r.y = cell.y + margin;
    r.w = std::max(0, cell.w - 2 * margin);
    r.h = std::max(0, cell.h - 2 * margin);
    return r;
}

} // namespace gridcell
