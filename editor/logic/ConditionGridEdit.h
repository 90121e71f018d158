// Edits of the channel grid applied to the channel conditions: the text of a finished
// in-place edit or drop-down choice, its propagation to the other selected rows, the
// ON and MON boxes, the results of the channel dialogs, and the channel selection of
// the Calibration command. The grid window only forwards what the user did and shows
// the rebuilt rows.
#pragma once

#include "editor/logic/ConditionGridModel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CChCnd;
class CCalcChCnd;
class CRecCnd;

namespace condgrid {

// True when text is one of the list's entries.
bool IsListed(const std::vector<std::string>& list, const std::string& text);

// Update hints the grid's changes ask for.
constexpr int kHintCondChanged = 1;
constexpr int kHintChannelDisplay = 3;

struct SEditResult {
    bool applied = false;      // the text reached a channel
    bool condModified = false; // the condition's modified flag was set
    std::vector<int> rows;     // rows rebuilt (the edited one first)
};

// The end of an edit of (row, col) with the final text. selectedRows are the other rows
// whose cell in the same column is selected (for the propagation of columns 3, 4, 7, 9).
// The document's modified flag is the caller's: every applied edit sets it.
SEditResult ApplyCellEdit(CConditionGridModel& model, int row, int col, const std::string& text,
                          const std::vector<int>& selectedRows);

// The range choice text for one channel (column 3): a new range unit resets the scaling
// and takes the unit as the physical unit.
void ApplyRange(CChCnd& ch, const std::string& text);

// The level of the recorder's trigger from a typed value. Digital-input cards (type 6)
// take a 16-bit mask (hexadecimal) kept so that it reads back exactly; other cards a
// value in physical units, kept as a percentage of the range limited to 0..100. A range
// value of 0 or a result that is not finite leaves the level unchanged (false).
bool SetRecorderTriggerValue(CChCnd& ch, int cardType, const std::string& text);
// The percentage that stands for mask on the channel, chosen so that the mask reads back
// (shown and sent) exactly; false when the channel's range value is 0.
bool MaskToTriggerPercent(const CChCnd& ch, std::uint16_t mask, double& percent);

struct SToggleResult {
    bool applied = false;
    int hint = 0;              // 1 after an ON change, 3 after a MON change
    bool condModified = false;
    std::vector<int> rows;     // rows whose boxes changed
};

// A toggle of the box in column 1 (ON, with MON) or 6 (MON) of row to state. When more
// than one cell is selected (selectedCount > 1), the other rows of selectedRows whose cell
// in that column is a check cell change the same way.
SToggleResult ToggleCheck(CConditionGridModel& model, int row, int col, bool state,
                          const std::vector<int>& selectedRows, int selectedCount);

// ---- channel dialogs ---------------------------------------------------------------------

struct SCalcDialogData {
    int number = 0;            // the channel number shown
    std::string name, unit;
    int func = -1;
    double max = 0.0, min = 0.0;
    std::array<std::uint32_t, 4> params{};
};
SCalcDialogData MakeCalcDialogData(const CCalcChCnd& ch, int number);
// Stores the dialog's values; the range becomes "%2.0f%s" of |max - min| x 0.5 and the unit.
void ApplyCalcDialog(CCalcChCnd& ch, const SCalcDialogData& data);

struct SFvDialogData {
    int channel = 0;           // channel index on the card
    bool firstPair = false;    // channel indexes 0 and 1
    int fin = 0, fme = 0, fdv = 1, fsm = 1;
};
SFvDialogData MakeFvDialogData(const CChCnd& ch);
// Stores what changed; a new fme also sets the sample type. True when anything changed.
bool ApplyFvDialog(CChCnd& ch, const SFvDialogData& data);

struct SBridgeDialogData {
    std::vector<std::string> bofChoices;
    std::string bof;
    int bis = 0, exv = 0;
};
SBridgeDialogData MakeBridgeDialogData(const CRecCnd& cond, const CChCnd& ch);
// Stores the three values; the excitation also goes to the other channels of the same
// slot in the channel's group of three. Returns the list indexes of the channels changed.
std::vector<int> ApplyBridgeDialog(CRecCnd& cond, CChCnd& ch, const SBridgeDialogData& data);

// ---- calibration -------------------------------------------------------------------------

enum class CalSelect { Ok, NoSelection, ChannelOff, CalcChannel };

struct SCalSelection {
    CalSelect result = CalSelect::NoSelection;
    std::vector<int> rows;     // at most 12, in row order
    int mode = 1;              // 0 Cal_VAL1, 2 Cal_VAL2, else 1
};

using CellSelected = std::function<bool(int row, int col)>;

// The rows whose Cal_VAL1, -Cal_VAL or Cal_VAL2 cell is selected, checked and counted
// as the Calibration command takes them.
SCalSelection SelectCalibrationChannels(const CConditionGridModel& model, const CellSelected& selected);
// Whether any row has one of those cells selected (the command's enabling).
bool HasCalibrationSelection(const CConditionGridModel& model, const CellSelected& selected);

} // namespace condgrid
