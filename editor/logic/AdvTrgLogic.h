// The advanced trigger lists as the advanced trigger dialog edits them: adding channels
// within the limit, deleting the rows selected as whole rows, and an edit of a level or a
// condition kind given to the other selected rows.
#pragma once

#include "model/CRecCnd.h"

#include <string>
#include <string_view>
#include <vector>

namespace advtrg {

using TrgList = CRecCnd::MonitorList;

// Entries one list may hold.
constexpr int kMaxEntries = 128;

// Grid columns of the dialog's lists.
enum Column : int { ColNo = 0, ColCh, ColName, ColX, ColLogic, ColY, ColAnd, ColCount };

// "<<" is offered while some channel is chosen and the list can take all of them.
bool CanAdd(int chosenChannels, int entries);
// Appends one entry per channel, in the order given: the channel's displayed number and
// signal name, kind 0, X and Y 0.0, no AND, data index -1. False (nothing added) when
// the list cannot take them all.
bool AddChannels(TrgList& list, const std::vector<const CChCnd*>& channels);
// Deletes the entries at the given list indexes (any order; others ignored); returns how
// many went.
int DeleteEntries(TrgList& list, const std::vector<int>& indexes);
// Copies of the entries of a list.
TrgList CopyList(const TrgList& list);

// The level a typed text stands for: its leading decimal number, 0.0 without one.
double ParseLevel(std::string_view text);

// An edit of X (ColX), Y (ColY) or the condition kind (ColLogic) of entry index with the
// typed or chosen text, given to the entry and to the entries of others (the other rows
// selected as whole rows). An unknown kind text changes no kind. Returns the indexes of
// the entries whose shown text changed (edited entry first when it changed).
std::vector<int> ApplyEdit(TrgList& list, int index, int column, std::string_view text,
                           const std::vector<int>& others);

// The text a cell of an entry shows ("Ch%d", name, "%5.3f" levels, kind text, "").
std::string CellText(const CMonitorCh& entry, int column);

} // namespace advtrg
