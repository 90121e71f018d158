// Window-free rules of the list and edit controls.
#pragma once

#include <functional>
#include <string>

namespace listctrl {

// Width of a text in pixels, as the control's font draws it.
using MeasureFn = std::function<int(const std::string&)>;

// The text itself when text + margin fits width; otherwise the text cut from the end
// one character at a time until cut + "..." + margin fits (or one character is left),
// followed by "...". `shortened` tells which case applied.
std::string ShortenToFit(const std::string& text, int width, int margin, const MeasureFn& measure,
                         bool* shortened = nullptr);

// Characters a numeric edit passes on: digits, '.', Backspace.
bool IsNumEditChar(int ch);
// Characters a digit edit passes on: digits and Backspace.
bool IsDigitEditChar(int ch);

} // namespace listctrl
