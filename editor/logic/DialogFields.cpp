/*
 * Turns typed number texts into values and values back into text, building on the NumText helpers
 * and adding the range checks and messages.
 */
#include "editor/logic/DialogFields.h"

#include "model/NumText.h"

#include <cmath>

namespace dlgfield {

bool ReadInt(std::string_view text, int lo, int hi, int& value, std::string& message)
{
    int v = 0;
    // Parsing goes into a local, so a refused text cannot disturb the caller's value; with bounds
    // 1 and 10, "11" parses but fails the range test and sets the message.
    if (!ParseInt(text, v) || v < lo || v > hi) {
        message = FormatC("Please enter an integer between %d and %d.", lo, hi);
        return false;
    }
    value = v;
    return true;
}

bool ReadUnsigned(std::string_view text, std::uint32_t& value, std::string& message)
{
    std::uint32_t v = 0;
    if (!ParseUInt32(text, v)) {
        message = "Please enter a positive integer.";
        return false;
    }
    value = v;
    return true;
}

bool ReadNumber(std::string_view text, double& value, std::string& message)
{
    double v = 0.0;
    if (!ParseDouble(text, v)) {
        message = "Please enter a number.";
        return false;
    }
    value = v;
    return true;
}

bool ReadNumberInRange(std::string_view text, double lo, double hi, double& value, std::string& message)
{
    double v = 0.0;
    if (!ParseDouble(text, v) || v < lo || v > hi) {
        // The bounds go through FormatNumber, so a limit of 0.6 reads as "0.6" and not as padded
        // decimals.
        message = "Please enter a number between " + FormatNumber(lo) + " and " + FormatNumber(hi) + ".";
        return false;
    }
    value = v;
    return true;
}

std::string FormatNumber(double value)
{
    // Fifteen digits hide binary rounding noise: 0.1 + 0.2 shows as "0.3".
    return FormatC("%.15g", value);
}

std::string FormatInt(long long value)
{
    return FormatC("%lld", value);
}

double LeadingNumber(std::string_view text)
{
    return AtoFFinite(text, 0.0);
}

} // namespace dlgfield
