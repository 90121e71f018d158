/*
 * Edits the advanced trigger lists without touching a window. Indexes are positions in the list as
 * it stands at the time of the call, and those out of range are skipped. ApplyEdit returns the
 * rows whose cells need new text, so the caller can refresh just these.
 */
#include "editor/logic/AdvTrgLogic.h"

#include "editor/logic/DialogFields.h"
#include "model/NumText.h"

#include <algorithm>

namespace advtrg {

// 100 entries leave room for 28 channels: 100 + 28 = 128 is allowed, 29 more is not.
bool CanAdd(int chosenChannels, int entries)
{
    return chosenChannels > 0 && entries >= 0 && chosenChannels + entries <= kMaxEntries;
}

bool AddChannels(TrgList& list, const std::vector<const CChCnd*>& channels)
{
    if (!CanAdd(static_cast<int>(channels.size()), static_cast<int>(list.size())))
        return false;
    for (const CChCnd* ch : channels) {
        // A null channel is skipped but has already counted towards the limit.
        if (!ch)
            continue;
        const int number = ch->GetDispChNo();
        list.push_back(std::make_unique<CMonitorCh>(static_cast<std::uint16_t>(number), ch->GetSignalName(),
                                                    -1, 0, 0.0, 0.0, 0, 0));
    }
    return true;
}

int DeleteEntries(TrgList& list, const std::vector<int>& indexes)
{
    // Marking first keeps the indexes valid and counts a repeated one once: {3, 1, 3, 9} on five
    // entries removes two and keeps 0, 2 and 4.
    std::vector<bool> doomed(list.size(), false);
    for (int i : indexes)
        if (i >= 0 && static_cast<std::size_t>(i) < list.size())
            doomed[static_cast<std::size_t>(i)] = true;
    TrgList kept;
    int removed = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (doomed[i])
            ++removed;
        else
            kept.push_back(std::move(list[i]));
    }
    list = std::move(kept);
    return removed;
}

TrgList CopyList(const TrgList& list)
{
    TrgList out;
    out.reserve(list.size());
    for (const auto& e : list)
        if (e)
            out.push_back(std::make_unique<CMonitorCh>(*e));
    return out;
}

double ParseLevel(std::string_view text)
{
    return dlgfield::LeadingNumber(text);
}

std::vector<int> ApplyEdit(TrgList& list, int index, int column, std::string_view text,
                           const std::vector<int>& others)
{
    std::vector<int> changed;
    if (index < 0 || static_cast<std::size_t>(index) >= list.size() || !list[static_cast<std::size_t>(index)])
        return changed;
    if (column != ColX && column != ColY && column != ColLogic)
        return changed;
    // The edited entry goes first and repeats are dropped, so no entry is changed or reported
    // twice.
    std::vector<int> targets{index};
    for (int i : others)
        if (i >= 0 && static_cast<std::size_t>(i) < list.size() && list[static_cast<std::size_t>(i)] &&
            std::find(targets.begin(), targets.end(), i) == targets.end())
            targets.push_back(i);
    const double level = ParseLevel(text);
    for (int i : targets) {
        CMonitorCh& e = *list[static_cast<std::size_t>(i)];
        const std::string before = CellText(e, column);
        if (column == ColX)
            e.m_X = level;
        else if (column == ColY)
            e.m_Y = level;
        else
            (void)e.SetCondText(text);
        // The edited cell holds what was typed: it is rewritten whenever that differs.
        const std::string after = CellText(e, column);
        // Typing "2" over "2.000" leaves the level as it was, yet the edited row is reported so
        // that its cell can show "2.000" again.
        if (after != before || (i == index && after != text))
            changed.push_back(i);
    }
    return changed;
}

std::string CellText(const CMonitorCh& entry, int column)
{
    switch (column) {
    case ColCh: return FormatC("Ch%d", static_cast<int>(entry.m_ChNo));
    case ColName: return entry.m_Name;
    case ColX: return entry.GetXText();
    case ColLogic: return entry.GetCondText();
    case ColY: return entry.GetYText();
    // ColNo and ColAnd get no text here.
    default: return std::string();
    }
}

} // namespace advtrg
