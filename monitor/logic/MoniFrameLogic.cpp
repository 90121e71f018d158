/*
 * Holds the decisions of the monitor frame as plain functions on values passed in, so the caller
 * does the window work. CTypedCodeEntry is the one type with state: it gathers digits key by key
 * and turns them into an action on Enter. The BB CONTROL functions share the item list of
 * BbBlockItems, whose indexes link the list selections to the characters sent and read back. The
 * others compute progress, window positions, enabling and pane texts from their arguments alone.
 */
#include "monitor/logic/MoniFrameLogic.h"

#include <algorithm>
#include <cmath>

#include "model/CDevice.h"
#include "model/NumText.h"

// ---- typed codes ------------------------------------------------------------------------

STypedResult CTypedCodeEntry::OnKey(TypedKey key, char digit, const STypedCodeSettings& settings)
{
    STypedResult r;
    // With both settings off the key is left to others, and digits typed earlier stay in the
    // entry.
    if (!settings.realTimeMark && !settings.ctrlInput)
        return r;
    switch (key) {
    case TypedKey::Digit:
        if (digit < '0' || digit > '9')
            return r;
        // A third digit pushes out the oldest: after "70", typing 8 leaves "08".
        if (m_Entry.size() < 2)
            m_Entry += digit;
        else
            m_Entry = std::string(1, m_Entry.back()) + digit;
        r.consumed = true;
        return r;
    case TypedKey::Swallowed:
        r.consumed = true;
        return r;
    case TypedKey::Enter: {
        r.consumed = true;
        // Enter with fewer than two digits is still taken, and the digit already typed is kept.
        if (m_Entry.size() < 2)
            return r;
        const std::string code = m_Entry;
        m_Entry.clear();
        // Commands are matched before marks, so with both settings on, the start code starts the
        // recording and sets no mark. A code that matches nothing is dropped when marks are off.
        if (settings.ctrlInput) {
            if (code == settings.startCode)
                r.action = TypedAction::StartHdd;
            else if (code == settings.stopCode)
                r.action = TypedAction::StopAcq;
            else if (code == settings.pauseCode)
                r.action = TypedAction::Pause;
        }
        if (settings.realTimeMark && r.action == TypedAction::None) {
            r.action = TypedAction::Mark;
            // Only '0'..'9' can enter the entry and its length is two here, so the mark is 0..99.
            r.mark = (code[0] - '0') * 10 + (code[1] - '0');
        }
        return r;
    }
    case TypedKey::Other: return r;
    }
    return r;
}

// ---- HDD progress --------------------------------------------------------------------------

std::optional<int> HddProgressPos(std::uint64_t written, double rate, int limitSec)
{
    if (!(rate > 0.0) || !std::isfinite(rate))
        return std::nullopt;
    if (limitSec > 0) {
        const double samples = std::trunc(rate * limitSec);
        std::uint64_t divisor = 1;
        // A double at or above 2^64 cannot be converted to a 64-bit integer, so very large
        // products, infinity included, are capped first. A product below 1 keeps the divisor at 1
        // and avoids a division by zero.
        if (samples >= 1.8e19)
            divisor = UINT64_MAX;
        else if (samples >= 1.0)
            divisor = static_cast<std::uint64_t>(samples);
        // The product is formed in 128 bits because written x 100 can exceed 64. At 1000 per
        // second and a 60 s limit, 30000 written gives 50.
        const unsigned __int128 pos = static_cast<unsigned __int128>(written) * 100u / divisor;
        return pos > 100u ? 100 : static_cast<int>(pos);
    }
    const double seconds = std::trunc(static_cast<double>(written) / rate);
    // Without a limit the bar runs from 1 to 100 and starts over: 250 s elapsed gives 50 + 1 = 51.
    const double round = std::fmod(seconds, 100.0);
    return std::clamp(static_cast<int>(round) + 1, 0, 100);
}

// ---- Control Panel position ------------------------------------------------------------------

std::pair<int, int> ValidatePopUpPos(long x, long y, int screenWidth, int screenHeight)
{
    // Tests the top-left corner only; a window starting near the right or bottom edge passes and
    // may reach beyond it.
    if (x < 0 || x >= screenWidth || y < 0 || y >= screenHeight)
        return {screenWidth - 180, 240};
    return {static_cast<int>(x), static_cast<int>(y)};
}

std::pair<int, int> KeepOnScreen(int x, int y, int width, int height, int screenWidth, int screenHeight)
{
    const auto fit = [](int pos, int size, int screen) {
        // The order matters: the far edge is pulled in first, then the position is raised to 0, so
        // an oversized window keeps its top-left corner visible. On a 1920 wide screen, a 200 wide
        // window at 1900 moves to 1720.
        pos = std::min(pos, screen - std::max(size, 0));
        return std::max(pos, 0);
    };
    return {fit(x, width, screenWidth), fit(y, height, screenHeight)};
}

bool IsPopUpPlaceUsable(long x, long y, int width, int height, const std::vector<SScreenRect>& screens,
                        const std::vector<SScreenRect>& keepFree)
{
    if (width <= 0 || height <= 0)
        return false;
    // The whole window must fit in a single screen, so one that spans two screens is refused, as
    // is any position when the screen list is empty.
    const auto inside = [&](const SScreenRect& s) {
        return x >= s.x && y >= s.y && x + width <= s.x + s.width && y + height <= s.y + s.height;
    };
    // Areas without size are ignored, and the strict comparisons let a window touch an area's edge
    // without overlapping it.
    const auto overlaps = [&](const SScreenRect& r) {
        return r.width > 0 && r.height > 0 && x < r.x + r.width && r.x < x + width && y < r.y + r.height &&
               r.y < y + height;
    };
    return std::any_of(screens.begin(), screens.end(), inside) &&
           std::none_of(keepFree.begin(), keepFree.end(), overlaps);
}

// ---- BB CONTROL -------------------------------------------------------------------------------

const std::array<std::string, 2>& BbBlockItems()
{
    static const std::array<std::string, 2> items = {"3", "2"};
    return items;
}

std::string BbModeText(int mode)
{
    switch (mode) {
    case 0: return "M";
    case 1: return "+";
    case 2: return "-";
    default: return std::string();
    }
}

int BbModeIndex(std::string_view text)
{
    if (text == "M") return 0;
    if (text == "+") return 1;
    if (text == "-") return 2;
    return -1;
}

int BbBlockIndex(char c)
{
    const auto& items = BbBlockItems();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].size() == 1 && items[i][0] == c)
            return static_cast<int>(i);
    return -1;
}

bool BbComposeSet(const SBbChoice& choice, std::string& blocks, std::string& mode)
{
    const auto& items = BbBlockItems();
    // Collected in a local string so that the caller's texts change only on success. Choices 0, 1,
    // 0, 0 with mode 1 give "3233" and "+".
    std::string b;
    for (int k : choice.blocks) {
        if (k < 0 || k >= static_cast<int>(items.size()))
            return false;
        b += items[static_cast<std::size_t>(k)];
    }
    const std::string m = BbModeText(choice.mode);
    if (m.empty())
        return false;
    blocks = b;
    mode = m;
    return true;
}

SBbChoice BbParseRead(std::string_view blocks, std::string_view mode)
{
    SBbChoice c;
    // A text shorter than four characters leaves the remaining lists at -1, which BbComposeSet
    // refuses until they are chosen. Characters after the fourth are ignored.
    for (std::size_t i = 0; i < c.blocks.size(); ++i)
        c.blocks[i] = i < blocks.size() ? BbBlockIndex(blocks[i]) : -1;
    c.mode = BbModeIndex(mode);
    return c;
}

// ---- enabling -------------------------------------------------------------------------------

bool EditFileEnabled(bool hasLastFile, bool acquiring, bool fileOpen, int recorderState)
{
    // An open file or recorder state 2 blocks editing only while acquiring is true.
    return hasLastFile && !(acquiring && (fileOpen || recorderState == 2));
}

bool SaveMaxMinEnabled(int autoSave, bool hasLastFile, bool acquiring, bool maxMinPending)
{
    return autoSave == 0 && hasLastFile && !acquiring && maxMinPending;
}

// ---- texts ------------------------------------------------------------------------------------

std::string ChartPaneText(const std::string& widthText, double grid)
{
    return FormatC(" Chart Width:%s, Grid:%2.1f sec", widthText.c_str(), grid);
}

std::string StatusLineText(const std::string& rateText, const std::string& nextBaseName)
{
    return "Rate :" + rateText + ",    HDD Rec File : " + nextBaseName;
}

std::string StripLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

std::array<int, 5> MonitorStatusWidths(int modeWidth, int stateWidth, int chartWidth)
{
    // Negative widths mean stretching shares, so the fixed fields are held at 1 or more to keep a
    // zero or negative measurement from being taken as one.
    return {std::max(modeWidth, 1), std::max(stateWidth, 1), -1, -2, std::max(chartWidth, 1)};
}
