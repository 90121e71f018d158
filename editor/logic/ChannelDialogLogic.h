// Rules of the calculated-channel, bridge-amplifier and F/V-amplifier dialogs: which
// argument edits a function uses, the interface and fme choices of an F/V channel, the
// limits of the F/V numbers, and when OK may close.
#pragma once

#include <string>
#include <vector>

namespace chdlg {

// ---- calculated channel ------------------------------------------------------------------

constexpr int kCalcFuncCount = 3;
constexpr int kCalcArgCount = 4;
// The function texts, index = the function code.
extern const char* const kCalcFuncTexts[kCalcFuncCount];

// Whether argument edit arg (0-3) is enabled for function func: the first for functions
// 0-2, the second for 0-1, the last two never.
bool CalcArgEnabled(int func, int arg);
// OK is offered while a function is chosen.
bool CalcOkEnabled(int func);
// The output range must be MAX > MIN.
bool CalcRangeValid(double max, double min);

// ---- F/V amplifier -----------------------------------------------------------------------

struct SChoice {
    const char* text;
    int code;
};

// Interface types: "MG" and "TTL" for channel 0, "TTL" and "AC" for the others.
std::vector<SChoice> FinChoices(int channel);
// fme: only "FR" for channels 0 and 1, "FR", "PW", "PL" for the others.
std::vector<SChoice> FmeChoices(int channel);
// The entry whose code is code; -1 when none.
int IndexOfCode(const std::vector<SChoice>& choices, int code);

constexpr int kFdvMin = 1;
constexpr int kFdvMax = 255;
constexpr int kFsmMin = 1;
constexpr int kFsmMax = 100;

// OK is offered while both lists have a selection.
bool FvOkEnabled(int finIndex, int fmeIndex);

// ---- bridge amplifier --------------------------------------------------------------------

extern const char* const kBisTexts[2];   // "EXT", "INT"
extern const char* const kExvTexts[2];   // "5V", "10V"

// The entry equal to text (exact comparison); -1 when none.
int IndexOfText(const std::vector<std::string>& list, const std::string& text);
// An index shown only when it names an entry of a list of count entries; -1 otherwise.
int ValidIndex(int index, int count);
// OK is offered while BOF, BIS and EXV each have a selection.
bool BridgeOkEnabled(int bofIndex, int bisIndex, int exvIndex);

} // namespace chdlg
