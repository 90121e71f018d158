/*
 * Shortens texts to a pixel width with a caller-supplied measure, and filters the keys of number
 * edits.
 */
#include "editor/logic/ListCtrlLogic.h"

namespace listctrl {

std::string ShortenToFit(const std::string& text, int width, int margin, const MeasureFn& measure,
                         bool* shortened)
{
    if (shortened)
        *shortened = false;
    if (measure(text) + margin <= width)
        return text;
    if (shortened)
        *shortened = true;
    const int dots = measure("...");
    std::string cut = text;
    // Remove whole UTF-8 characters so the result stays valid text.
    while (cut.size() > 1) {
        size_t n = cut.size() - 1;
        while (n > 0 && (static_cast<unsigned char>(cut[n]) & 0xC0) == 0x80)
            --n;
        // Only one character is left, so it stays even if it is too wide with the dots.
        if (n == 0)
            break;
        // n is at the character's lead byte, so a two-byte character goes in one step.
        cut.erase(n);
        if (measure(cut) + dots + margin <= width)
            break;
    }
    return cut + "...";
}

bool IsNumEditChar(int ch)
{
    return (ch >= '0' && ch <= '9') || ch == '.' || ch == '\b';
}

bool IsDigitEditChar(int ch)
{
    return (ch >= '0' && ch <= '9') || ch == '\b';
}

} // namespace listctrl
