// The window-free part of the monitor frame and its status bar: the typed two-digit
// codes, the HDD progress position, the floating Control Panel's stored position, the
// BB CONTROL texts, the enabling of Edit File and SaveMax/Min, and the texts of the
// status panes and the status line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// ---- typed codes ------------------------------------------------------------------------

struct STypedCodeSettings {
    bool realTimeMark = false;
    bool ctrlInput = false;
    std::string startCode = "70";
    std::string stopCode = "71";
    std::string pauseCode = "80";
};

enum class TypedKey {
    Digit,      // '0'..'9', main keys or keypad
    Enter,
    Swallowed,  // Num Lock, Scroll Lock, punctuation and media keys: taken, no effect
    Other,
};

enum class TypedAction { None, StartHdd, StopAcq, Pause, Mark };

struct STypedResult {
    bool consumed = false;
    TypedAction action = TypedAction::None;
    int mark = 0;   // the mark number of TypedAction::Mark
};

// The entry holds the last two digits typed. Enter with two digits empties it and, with
// CTRL_Input on, names Start HDD, Stop ACQ or Pause for the matching code; with
// RealTimeMark on and no command, a mark numbered by the code. With both settings off
// nothing is taken.
class CTypedCodeEntry {
public:
    STypedResult OnKey(TypedKey key, char digit, const STypedCodeSettings& settings);
    const std::string& GetEntry() const { return m_Entry; }
    void Clear() { m_Entry.clear(); }

private:
    std::string m_Entry;
};

// ---- HDD progress --------------------------------------------------------------------------

// With a recording-time limit L > 0: written x 100 / trunc(rate x L) (64-bit, divisor at
// least 1); without: (trunc(written / rate) mod 100) + 1, one round per 100 s. Clamped to
// 0..100. None for a rate that is 0, negative or not finite.
std::optional<int> HddProgressPos(std::uint64_t written, double rate, int limitSec);

// ---- Control Panel position ------------------------------------------------------------------

// The stored position when it lies on the screen, else (screen width - 180, 240).
std::pair<int, int> ValidatePopUpPos(long x, long y, int screenWidth, int screenHeight);
// A window of width x height at (x, y) moved the least so that it lies wholly on the screen
// (its top-left corner wins when it is larger than the screen).
std::pair<int, int> KeepOnScreen(int x, int y, int width, int height, int screenWidth, int screenHeight);

struct SScreenRect {
    long x = 0, y = 0, width = 0, height = 0;
};
// Whether a window of width x height at (x, y) lies wholly on one of the screens and
// overlaps none of the areas it must leave free (the main window's menu bar).
bool IsPopUpPlaceUsable(long x, long y, int width, int height, const std::vector<SScreenRect>& screens,
                        const std::vector<SScreenRect>& keepFree);

// ---- BB CONTROL -------------------------------------------------------------------------------

// The items of the four block lists, in list order.
const std::array<std::string, 2>& BbBlockItems();
// Mode radio buttons MEAS, "+", "-" and their texts "M", "+", "-".
std::string BbModeText(int mode);
// 0, 1, 2 for "M", "+", "-"; -1 for any other text.
int BbModeIndex(std::string_view text);
// The item index of a block character; -1 when no item equals it.
int BbBlockIndex(char c);

struct SBbChoice {
    std::array<int, 4> blocks{-1, -1, -1, -1};   // item index per list, -1: none
    int mode = -1;                               // 0 MEAS, 1 +, 2 -, -1: none
};
// The block and mode texts to send; false (nothing to send) unless all four lists and
// the mode have a selection.
bool BbComposeSet(const SBbChoice& choice, std::string& blocks, std::string& mode);
// The list selections and mode for a read-back; characters that match no item select
// nothing.
SBbChoice BbParseRead(std::string_view blocks, std::string_view mode);

// ---- enabling -------------------------------------------------------------------------------

// Edit File: a last recording exists and no recording runs (".dat" open or card ACQ).
bool EditFileEnabled(bool hasLastFile, bool acquiring, bool fileOpen, int recorderState);
// SaveMax/Min: AutoSave off, a last recording, no acquisition, unsaved MAX/MIN values.
bool SaveMaxMinEnabled(int autoSave, bool hasLastFile, bool acquiring, bool maxMinPending);

// ---- texts ------------------------------------------------------------------------------------

// " Chart Width:%s, Grid:%2.1f sec".
std::string ChartPaneText(const std::string& widthText, double grid);
// "Rate :" + rate + ",    HDD Rec File : " + next base name.
std::string StatusLineText(const std::string& rateText, const std::string& nextBaseName);
// The text without CR and LF (TestInfo and memo edits).
std::string StripLineBreaks(std::string_view text);

// Field widths of the monitor status bar, by field index: mode, state, progress
// (stretching, 1 share), free text (stretching, 2 shares), chart width and grid.
std::array<int, 5> MonitorStatusWidths(int modeWidth, int stateWidth, int chartWidth);
// Field index of the progress bar.
constexpr int kProgressField = 2;
