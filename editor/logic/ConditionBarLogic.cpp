/*
 * Applies the bar's rate, time and file-name settings to a whole set of recorder conditions, and
 * converts between stored values and what the bar shows. Nothing is kept between calls except
 * constant lists, so the conditions themselves hold the state. The setters skip null pointers and
 * mark m_Modified on what they change, except for HDD times. Rates are compared as exact text, so
 * "1kHz" is found where "1000Hz" would not be.
 */
#include "editor/logic/ConditionBarLogic.h"

#include "model/CRecCnd.h"
#include "model/NumText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace condbar {

const std::vector<std::string>& RateSeries(int series)
{
    // The lists are function statics, so the returned references stay valid for the rest of the
    // program; the empty list serves any other series number.
    static const std::vector<std::string> a = {"0.1Hz", "0.2Hz", "0.5Hz", "1Hz",   "2Hz",   "5Hz",   "10Hz",
                                               "20Hz",  "50Hz",  "100Hz", "200Hz", "500Hz", "1kHz",  "2kHz",
                                               "5kHz",  "10kHz", "20kHz", "50kHz", "100kHz", "200kHz"};
    static const std::vector<std::string> b = {"12.8Hz", "25.6Hz", "51.2Hz", "128Hz",   "256Hz",   "512Hz",  "1.28kHz",
                                               "2.56kHz", "5.12kHz", "12.8kHz", "25.6kHz", "51.2kHz", "128kHz"};
    static const std::vector<std::string> c = {"3Hz", "30Hz", "300Hz", "3kHz"};
    static const std::vector<std::string> none;
    switch (series) {
    case SeriesA: return a;
    case SeriesB: return b;
    case SeriesC: return c;
    default: return none;
    }
}

SRatePlace FindRate(const std::string& rate)
{
    for (int s = SeriesA; s <= SeriesC; ++s) {
        const auto& list = RateSeries(s);
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == rate)
                return {s, static_cast<int>(i)};
    }
    return {};
}

void SetRateAll(const std::vector<CRecCnd*>& conds, const std::string& rate)
{
    for (CRecCnd* c : conds)
        if (c) {
            c->RATE = rate;
            c->m_Modified = 1;
        }
}

int ChooseSeries(const std::vector<CRecCnd*>& conds, const CRecCnd& current, int series, bool* changed)
{
    if (changed)
        *changed = false;
    // The current condition alone decides. If its rate is in the series, the others keep theirs,
    // even when they differ; if not, they are all rewritten. Choosing series B at "1kHz" gives
    // every condition "12.8Hz" and returns 0.
    const auto& list = RateSeries(series);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == current.RATE)
            return static_cast<int>(i);
    if (list.empty())
        return -1;
    SetRateAll(conds, list[0]);
    if (changed)
        *changed = true;
    return 0;
}

void SetTimeAll(const std::vector<CRecCnd*>& conds, bool post, int seconds)
{
    for (CRecCnd* c : conds) {
        if (!c)
            continue;
        // The trigger is tested per condition, so one call can change HDD times in some and
        // recorder times in others.
        if (c->HDD_LVL_TRG) {
            (post ? c->HDD_POST_TIME : c->HDD_PRE_TIME) = seconds;
        } else {
            (post ? c->POST_TIME : c->PRE_TIME) = seconds;
            c->m_Modified = 1;
        }
    }
}

int ParseWholeNumber(const std::string& text)
{
    const std::string s(TrimLeft(text));
    if (s.empty())
        return 0;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (end == s.c_str())
        return 0;
    // long may be wider than int or the same width. "3000000000" exceeds INT_MAX in the first case
    // and sets ERANGE in the second, and both end at INT_MAX.
    if (v > INT_MAX || (errno == ERANGE && v > 0))
        return INT_MAX;
    if (v < INT_MIN || (errno == ERANGE && v < 0))
        return INT_MIN;
    return static_cast<int>(v);
}

bool IsValidFileName(const std::string& name)
{
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t len = MbCharLen(name, i);
        // The name is walked by whole characters, because in code pages such as Shift-JIS a trail
        // byte can have the value of "\". An empty name passes.
        if (len == 1) {
            const unsigned char c = static_cast<unsigned char>(name[i]);
            if (c == '\\' || c == '/' || c < 0x20 || c == 0x7F)
                return false;
        }
        i += len;
    }
    return true;
}

std::string ComposeBaseFileName(const std::string& folder, const std::string& name)
{
    std::string f = folder;
    // Repeats until no "\" is left at the end: "REC\\" with "A" gives "REC\A", and an empty folder
    // gives "\A".
    while (!f.empty()) {
        const std::size_t last = MbReverseFindChar(f, '\\');
        if (last == std::string::npos || last + 1 != f.size())
            break;
        f.erase(last);
    }
    return f + "\\" + name;
}

void SplitCardPath(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t last = MbReverseFindChar(path, '\\');
    // Without a "\" the whole path is the name. A path ending in "\" gives an empty name.
    if (last == std::string::npos) {
        folder.clear();
        name = path;
        return;
    }
    folder = path.substr(0, last);
    name = path.substr(last + 1);
}

bool SetBaseFileNameAll(const std::vector<CRecCnd*>& conds, const std::string& folder, const std::string& name)
{
    if (!IsValidFileName(name))
        return false;
    const std::string base = ComposeBaseFileName(folder, name);
    for (CRecCnd* c : conds)
        if (c) {
            c->BASE_FILE_NAME = base;
            c->m_Modified = 1;
        }
    return true;
}

std::string TabText(const CRecCnd& cond, const std::string& address)
{
    return cond.GetSyncName() + " - " + address;
}

std::string TimeGroupCaption(bool hdd)
{
    return hdd ? "HDD Recording Time ( seconds ):" : "Recording Time ( seconds ):";
}

int ShownPreTime(const CRecCnd& cond)
{
    return cond.HDD_LVL_TRG ? cond.HDD_PRE_TIME : cond.PRE_TIME;
}

int ShownPostTime(const CRecCnd& cond)
{
    return cond.HDD_LVL_TRG ? cond.HDD_POST_TIME : cond.POST_TIME;
}

bool IsSubSamplingOffered(const CRecCnd& cond)
{
    // An exact comparison of doubles, so it holds only when GetRateHz returns the very value of
    // the literal 0.1.
    return cond.GetRateHz() == 0.1;
}

const std::vector<std::string>& SyncRoleNames()
{
    static const std::vector<std::string> names = {"SINGLE", "MASTER", "SLAVE"};
    return names;
}

int SyncRoleOf(int index)
{
    // The addition relies on the roles being consecutive values in the order of SyncRoleNames. An
    // index outside the list falls back to SyncSingle, whereas SyncIndexOf reports an unknown role
    // as -1.
    return index >= 0 && index < 3 ? CRecCnd::SyncSingle + index : CRecCnd::SyncSingle;
}

int SyncIndexOf(int role)
{
    return role >= CRecCnd::SyncSingle && role <= CRecCnd::SyncSlave ? role - CRecCnd::SyncSingle : -1;
}

} // namespace condbar
