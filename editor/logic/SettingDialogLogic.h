// Rules of the auto-save, physical-unit, clock and balance-channel dialogs: the unit
// list's insertions and deletions, the balance-channel flags and their profile text, and
// the clock texts.
#pragma once

#include "model/CRecCnd.h"

#include <ctime>
#include <string>
#include <vector>

namespace setdlg {

// ---- auto save ---------------------------------------------------------------------------

// OK is offered while auto save is off or a file is named.
bool AutoSaveOkEnabled(int autoSave, const std::string& path);

// ---- physical units ----------------------------------------------------------------------

enum class UnitInsert { Inserted, NoSelection, Empty, HasComma, Duplicate };

struct SUnitInsertResult {
    UnitInsert result = UnitInsert::NoSelection;
    int index = -1;       // where the unit went
    int selection = -1;   // the entry selected afterwards (the same entry as before)
};

// Inserts text before (after == false) or after the selected entry. An empty list takes
// it at the end (and selects it). Refused: no selection in a list that has entries, an
// empty text, a text holding ',' (the list is stored joined by ','), a text the list
// already holds (exact comparison).
SUnitInsertResult InsertUnit(std::vector<std::string>& units, int selected, const std::string& text,
                             bool after);
// Deletes the selected entry; returns the entry selected afterwards (the one now at the
// same index, or the new last one; -1 when the list is empty). False without a selection.
bool DeleteUnit(std::vector<std::string>& units, int selected, int& newSelection);
// The error box texts of a refused insertion.
std::string DuplicateUnitMessage(const std::string& text);
std::string CommaUnitMessage(const std::string& text);

// ---- balance channels --------------------------------------------------------------------

// Profile group and key of the chosen channels.
constexpr const char* kSelChSection = "CSelChBalDlg_Section";
constexpr const char* kSelChKey = "SELCH";

// A channel is offered for balancing when it is on and balanceable.
bool IsOfferedForBalance(const CChCnd& ch);
// One flag per channel from the profile text: with one piece per channel, each offered
// channel takes its piece's number and the others 0; otherwise every flag is 0.
std::vector<int> ParseSelCh(const std::string& text, const CRecCnd::ChannelList& channels);
// The flags as decimal numbers joined by ",".
std::string FormatSelCh(const std::vector<int>& flags);
// OK is offered while some flag is set.
bool AnyFlagSet(const std::vector<int>& flags);

// ---- clock -------------------------------------------------------------------------------

// The PC's date of a local time, "%m-%d-%Y" (the time is shown in the locale's "%X").
std::string PcDateText(const std::tm& t);
// What the recorder's fields show after a failed read.
constexpr const char* kNoClockText = "-";

} // namespace setdlg
