/*
 * Answers the dialogs' enable, choice and range questions from the indices and values passed in,
 * keeping no state; list positions and stored codes are different numbers, linked through SChoice
 * and IndexOfCode.
 */
#include "editor/logic/ChannelDialogLogic.h"

namespace chdlg {

const char* const kCalcFuncTexts[kCalcFuncCount] = {"DTQ", "ABS_V", "REV=CH x (-1)"};
const char* const kBisTexts[2] = {"EXT", "INT"};
const char* const kExvTexts[2] = {"5V", "10V"};

bool CalcArgEnabled(int func, int arg)
{
    switch (arg) {
    case 0: return func >= 0 && func <= 2;
    case 1: return func >= 0 && func <= 1;
    default: return false;
    }
}

bool CalcOkEnabled(int func)
{
    return func >= 0 && func < kCalcFuncCount;
}

bool CalcRangeValid(double max, double min)
{
    // The comparison is strict, so equal limits are refused, and so is a NaN on either side,
    // because comparing with NaN gives false.
    return max > min;
}

std::vector<SChoice> FinChoices(int channel)
{
    // TTL has code 1 in both lists but stands at position 1 for channel 0 and at position 0 for
    // the others, so a stored value has to be the code.
    if (channel == 0)
        return {{"MG", 0}, {"TTL", 1}};
    return {{"TTL", 1}, {"AC", 2}};
}

std::vector<SChoice> FmeChoices(int channel)
{
    if (channel == 0 || channel == 1)
        return {{"FR", 0}};
    return {{"FR", 0}, {"PW", 1}, {"PL", 2}};
}

int IndexOfCode(const std::vector<SChoice>& choices, int code)
{
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].code == code)
            return static_cast<int>(i);
    return -1;
}

bool FvOkEnabled(int finIndex, int fmeIndex)
{
    return finIndex >= 0 && fmeIndex >= 0;
}

int IndexOfText(const std::vector<std::string>& list, const std::string& text)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == text)
            return static_cast<int>(i);
    return -1;
}

int ValidIndex(int index, int count)
{
    return index >= 0 && index < count ? index : -1;
}

bool BridgeOkEnabled(int bofIndex, int bisIndex, int exvIndex)
{
    return bofIndex >= 0 && bisIndex >= 0 && exvIndex >= 0;
}

} // namespace chdlg
