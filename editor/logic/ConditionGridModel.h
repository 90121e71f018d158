// The channel grid of the condition view as data: one row per channel of the current
// condition (then the four calculated channels when CALC is on), each with its 20 cell
// texts, alignment, cell kind, choices, edit mode, colours and check state, and the
// row table that binds every row to its channel.
//
// The grid window shows what this model holds; edits change the channel conditions
// through the model (ConditionGridEdit.h) and the affected rows are rebuilt from them,
// so the display always follows the conditions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CChCnd;
class CCalcChCnd;
class CRecCnd;

namespace condgrid {

constexpr int kColCount = 20;

enum Col : int {
    ColModule = 0,
    ColChannel = 1,
    ColName = 2,
    ColRange = 3,
    ColFilter = 4,
    ColBalance = 5,
    ColMon = 6,
    ColTrg = 7,
    ColTrgVal = 8,
    ColPhyUnit = 9,
    ColPhyVal1 = 10,
    ColCalVal1 = 11,
    ColPhyVal2 = 12,
    ColCalVal2 = 13,
    ColMinusPhy = 14,
    ColMinusCal = 15,
    ColScaleMax = 16,
    ColScaleMin = 17,
    ColMaterial = 18,
    ColMemo = 19,
};

enum class Align : std::uint8_t { Left, Centre, Right };
enum class CellKind : std::uint8_t { Text, Choice, Check, Image };

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGroupColour1 = 0xF0FFFF; // RGB(240, 255, 255)
constexpr std::uint32_t kGroupColour2 = 0xE6FFFF; // RGB(230, 255, 255)
constexpr int kCalcImage = 10;

struct SCell {
    std::string text;
    Align align = Align::Left;
    CellKind kind = CellKind::Text;
    bool readOnly = false;
    bool checked = false;
    std::uint32_t textColour = kBlack;
    int editMode = 0;
    int choices = -1; // index into CConditionGridModel::ChoiceLists(), -1: none
};

// Where a row's channel lives: the condition's index in the document and the index in
// its channel list, or of its calculated channel.
struct SRowRef {
    int cond = -1;
    int index = -1;
    bool calc = false;
};

struct SRow {
    SRowRef ref;
    std::uint32_t background = kGroupColour1;
    int image = 2;
    int number = 0; // channel number of a calculated row
    std::array<SCell, kColCount> cells;
};

// What the grid is built from.
struct SGridInput {
    std::vector<CRecCnd*> conds;     // the document's conditions in list order
    int current = 0;                 // the shown one (the first when out of range)
    int balWarnPercent = 100;
    std::vector<std::string> regPhyUnits;
};

// Image of the first column by the card type code of the channel's slot.
int CardImage(int cardType);
// Column titles; 7 and 8 get "H_" in front while the HDD level trigger is on.
std::string ColumnTitle(int col, bool hddLevelTrigger);
// Balance column text of a residual: "-" for none, else residual x 0.004 as "%4.2f"
// with " *" appended (and red set) when its size reaches the warning percent.
std::string BalanceText(int residual, int balWarnPercent, bool* red);
// Whether the card type shows "-" in the trigger columns.
bool IsTriggerDash(int cardType, bool hddLevelTrigger);
// The TRG_V cell of the recorder level trigger of a digital card: the 16-bit mask the
// stored percentage stands for.
std::uint16_t TriggerMask(const CChCnd& ch);

class CConditionGridModel {
public:
    // Rebuilds every row; gives every condition's channels their numbers first.
    void Build(const SGridInput& input);

    int RowCount() const { return static_cast<int>(m_Rows.size()); }
    const SRow& Row(int row) const { return m_Rows[static_cast<std::size_t>(row)]; }
    const SCell& Cell(int row, int col) const { return m_Rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(col)]; }
    bool IsValidCell(int row, int col) const { return row >= 0 && row < RowCount() && col >= 0 && col < kColCount; }
    const std::string& Title(int col) const { return m_Titles[static_cast<std::size_t>(col)]; }
    const std::vector<std::vector<std::string>>& ChoiceLists() const { return m_Choices; }
    // The choices of a cell (empty when it has none).
    const std::vector<std::string>& Choices(int row, int col) const;

    // The condition on show, its index, and whether its HDD level trigger is on.
    CRecCnd* Condition() const { return m_Cond; }
    int ConditionIndex() const { return m_CondIndex; }
    bool HddMode() const;
    const SGridInput& Input() const { return m_Input; }

    // The channel of a row, looked up through the row table; nullptr when the row or
    // its entry is out of range.
    CChCnd* Channel(int row) const;
    CCalcChCnd* CalcChannel(int row) const; // only for calculated rows
    bool IsCalcRow(int row) const;
    // Card type of the row channel's slot (153 for calculated rows, 0 for none).
    int SlotType(int row) const;

    // Rebuilds one row's cells from its channel (colours and table entry stay).
    void RebuildRow(int row);
    // A cell shows a text of its own until its row is rebuilt.
    void SetCellText(int row, int col, const std::string& text);
    // Columns 10 and 12: red when both begin with a digit and are equal, else black.
    void MarkEqualPhyValues();
    // Column 5 from the balance residuals (bridge rows too).
    void RefreshBalance();
    // Column 6 boxes from the channels' GRP (check cells only).
    void RefreshMonitorChecks();

    // The grid's modified state: set once an edit changed a cell's text; a rebuild
    // clears it.
    bool IsGridModified() const { return m_GridModified; }
    void SetGridModified() { m_GridModified = true; }

    // Changes whenever a cell text or a title may have changed.
    std::uint64_t TextVersion() const { return m_TextVersion; }

private:
    void BuildChannelRow(SRow& row, const CChCnd& ch);
    void BuildCalcRow(SRow& row, const CCalcChCnd& ch, int number) const;
    int ChoiceList(const std::vector<std::string>& list);

    SGridInput m_Input;
    CRecCnd* m_Cond = nullptr;
    int m_CondIndex = -1;
    std::array<std::string, kColCount> m_Titles;
    std::vector<SRow> m_Rows;
    std::vector<std::vector<std::string>> m_Choices;
    int m_TrgChoices = -1;
    int m_UnitChoices = -1;
    bool m_GridModified = false;
    std::uint64_t m_TextVersion = 0;
};

} // namespace condgrid
