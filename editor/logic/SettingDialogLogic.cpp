/*
 * Holds the checks and list edits behind several setting dialogs. InsertUnit and DeleteUnit change
 * the caller's vector directly and report the selection the dialog should show next. ParseSelCh
 * and FormatSelCh convert the balance flags from and to comma-separated text, where position alone
 * ties a number to its channel.
 */
#include "editor/logic/SettingDialogLogic.h"

#include "model/NumText.h"
#include "res/resource.h"

#include <algorithm>

namespace setdlg {

bool AutoSaveOkEnabled(int autoSave, const std::string& path)
{
    return !autoSave || !path.empty();
}

SUnitInsertResult InsertUnit(std::vector<std::string>& units, int selected, const std::string& text,
                             bool after)
{
    SUnitInsertResult r;
    r.selection = selected;
    const bool empty = units.empty();
    // Tested before the text, so a missing selection is reported even when the text is bad too. An
    // empty list needs no selection.
    if (!empty && (selected < 0 || static_cast<std::size_t>(selected) >= units.size())) {
        r.result = UnitInsert::NoSelection;
        r.selection = -1;
        return r;
    }
    if (text.empty()) {
        r.result = UnitInsert::Empty;
        return r;
    }
    if (MbFindChar(text, ',') != std::string::npos) {
        r.result = UnitInsert::HasComma;
        return r;
    }
    if (std::find(units.begin(), units.end(), text) != units.end()) {
        r.result = UnitInsert::Duplicate;
        return r;
    }
    r.result = UnitInsert::Inserted;
    if (empty) {
        units.push_back(text);
        r.index = 0;
        r.selection = 0;
        return r;
    }
    // With A, B and entry 1 selected, inserting before gives index 1 and selection 2, inserting
    // after gives index 2 and selection 1; B stays selected both ways.
    r.index = after ? selected + 1 : selected;
    units.insert(units.begin() + r.index, text);
    r.selection = after ? selected : selected + 1;
    return r;
}

bool DeleteUnit(std::vector<std::string>& units, int selected, int& newSelection)
{
    // On failure newSelection is left untouched.
    if (selected < 0 || static_cast<std::size_t>(selected) >= units.size())
        return false;
    units.erase(units.begin() + selected);
    if (units.empty())
        newSelection = -1;
    else
        newSelection = std::min(selected, static_cast<int>(units.size()) - 1);
    return true;
}

std::string DuplicateUnitMessage(const std::string& text)
{
    std::string message = qvres::LoadResString(qvres::IDS_ALREADY_IN_LIST);
    const std::size_t at = message.find("%1");
    // Only the first "%1" is replaced, and a message without one is returned as loaded.
    if (at != std::string::npos)
        message.replace(at, 2, text);
    return message;
}

std::string CommaUnitMessage(const std::string& text)
{
    return "\"" + text + "\"  can not contain ','!";
}

bool IsOfferedForBalance(const CChCnd& ch)
{
    return ch.ON != 0 && ch.IsBalanceable();
}

std::vector<int> ParseSelCh(const std::string& text, const CRecCnd::ChannelList& channels)
{
    std::vector<int> flags(channels.size(), 0);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = MbFindChar(text, ',', start);
        if (comma == std::string::npos) {
            // The rest after the last comma always counts as a piece, so an empty text gives one
            // piece and "1,0," gives three.
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    // With a different count the pieces can't be matched to channels, so the whole selection is
    // dropped.
    if (pieces.size() != channels.size())
        return flags;
    // Null channels and those not offered keep 0, whatever their piece says.
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (channels[i] && IsOfferedForBalance(*channels[i]))
            flags[i] = AtoI(pieces[i]);
    return flags;
}

std::string FormatSelCh(const std::vector<int>& flags)
{
    std::string out;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        // The comma goes before all but the first flag, so 1, 0, 1 becomes "1,0,1" and ParseSelCh
        // finds three pieces again.
        if (i)
            out += ',';
        out += FormatC("%d", flags[i]);
    }
    return out;
}

bool AnyFlagSet(const std::vector<int>& flags)
{
    return std::any_of(flags.begin(), flags.end(), [](int f) { return f != 0; });
}

std::string PcDateText(const std::tm& t)
{
    // tm counts months from 0 and years from 1900, so tm_mon 0 prints as 01 and tm_year 100 as
    // 2000.
    return FormatC("%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
}

} // namespace setdlg
