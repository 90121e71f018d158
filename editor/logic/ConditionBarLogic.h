// Window-free rules of the condition frame's dialog bar: the rate series, the settings
// written into every condition at once with their modified flags, the file name of
// the recordings, the recorder tabs and the captions.
#pragma once

#include <string>
#include <vector>

class CRecCnd;

namespace condbar {

enum Series : int { SeriesNone = -1, SeriesA = 0, SeriesB = 1, SeriesC = 2 };

// The rates of series A, B or C in list order (empty for another index).
const std::vector<std::string>& RateSeries(int series);

// Where a rate is offered: the first series (A, then B, then C) that holds it and its
// index there; series SeriesNone and index -1 when none does.
struct SRatePlace {
    int series = SeriesNone;
    int index = -1;
};
SRatePlace FindRate(const std::string& rate);

// A series radio was clicked: the index of the current rate in that series, or, when the
// series lacks it, 0 after every condition took the series' first rate (flags set).
// `changed` tells whether the rates were rewritten.
int ChooseSeries(const std::vector<CRecCnd*>& conds, const CRecCnd& current, int series, bool* changed);

// Every condition's rate (modified flags set).
void SetRateAll(const std::vector<CRecCnd*>& conds, const std::string& rate);

// Pre (post == false) or post time typed: with a condition's HDD level trigger on, its HDD
// time changes alone; otherwise the recorder time and the condition's modified flag.
void SetTimeAll(const std::vector<CRecCnd*>& conds, bool post, int seconds);

// The whole number at the start of an edit's text, saturated to the int range (0 when
// there is none).
int ParseWholeNumber(const std::string& text);

// The file-name part of the recordings' base name: no "\", "/" or control characters,
// which would reach the recorder's card path or the PC's folder.
bool IsValidFileName(const std::string& name);
// folder (trailing "\" removed), "\", name.
std::string ComposeBaseFileName(const std::string& folder, const std::string& name);
// A card path split at its last "\": folder without it, and the name after it.
void SplitCardPath(const std::string& path, std::string& folder, std::string& name);
// Every condition's BASE_FILE_NAME (modified flags set); false, nothing stored, when the
// name is refused.
[[nodiscard]] bool SetBaseFileNameAll(const std::vector<CRecCnd*>& conds, const std::string& folder,
                                      const std::string& name);

// Tab text of a recorder: the role name, " - ", the address.
std::string TabText(const CRecCnd& cond, const std::string& address);
// Caption of the recording-time group.
std::string TimeGroupCaption(bool hddLevelTrigger);
// Pre and post times the bar shows for the condition.
int ShownPreTime(const CRecCnd& cond);
int ShownPostTime(const CRecCnd& cond);
// Sub-sampling is offered only at exactly 0.1 Hz.
bool IsSubSamplingOffered(const CRecCnd& cond);

// The roles of the sync list in order, and the role of an entry.
const std::vector<std::string>& SyncRoleNames();
int SyncRoleOf(int index);
int SyncIndexOf(int role); // -1 for a value that is no role

} // namespace condbar
