/*
 * Keeps file entries sorted by one column and builds such entries from a PC folder. SetEntries and
 * ClickColumn both end in Sort, which reads the column and its flag from the shared sort state.
 * SetSortState only stores that state, so entries already held keep their old order until one of
 * the sorting calls follows.
 */
#include "datafiles/CTransferList.h"

#include <sys/stat.h>

#include <algorithm>

#include "datafiles/TransferNames.h"
#include "model/Helpers.h"
#include "model/OwnFiles.h"
#include "model/OwnFolder.h"
#include "model/NumText.h"

namespace {

std::string_view Head(const std::string& s)
{
    return std::string_view(s).substr(0, MbBoundaryAtOrBefore(s, CTransferList::kCompareBytes));
}

} // namespace

int CTransferList::Compare(const STransferEntry& a, const STransferEntry& b, int c)
{
    switch (c) {
    case 0: return MbCompareNoCase(Head(a.name), Head(b.name));
    case 1: return MbCompareNoCase(Head(a.date), Head(b.date));
    // Compared, not subtracted: the sizes are unsigned, so 1 - 2 would wrap to a huge positive
    // number.
    case 2: return a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
    default: return 0;
    }
}

void CTransferList::SetEntries(std::vector<STransferEntry> entries)
{
    m_Entries = std::move(entries);
    Sort();
}

int CTransferList::SortColumn() const
{
    return m_LastColumn >= 0 && m_LastColumn < kColumns ? m_LastColumn : 1;
}

void CTransferList::Sort()
{
    const int c = SortColumn();
    const bool ascending = m_Asc[static_cast<std::size_t>(c)] != 0;
    std::stable_sort(m_Entries.begin(), m_Entries.end(), [&](const STransferEntry& a, const STransferEntry& b) {
        const int r = Compare(a, b, c);
        // Descending turns the comparison round instead of reversing the result, which keeps equal
        // entries in their order both ways. Both tests are strict, as std::stable_sort requires.
        return ascending ? r < 0 : r > 0;
    });
}

void CTransferList::ClickColumn(int c)
{
    if (c < 0 || c >= kColumns) return;
    int& flag = m_Asc[static_cast<std::size_t>(c)];
    // Flags start at 0, so the first click on a column sorts it ascending.
    flag = flag ? 0 : 1;
    m_LastColumn = c;
    Sort();
}

void CTransferList::SetSortState(int lastColumn, int storedAsc)
{
    m_Asc.fill(0);
    m_LastColumn = lastColumn;
    if (lastColumn >= 0 && lastColumn < kColumns) m_Asc[static_cast<std::size_t>(lastColumn)] = storedAsc;
}

int CTransferList::LastColumnAsc() const
{
    return Asc(m_LastColumn);
}

std::vector<STransferEntry> ScanRecordingFiles(const std::string& folder)
{
    std::vector<STransferEntry> out;
    for (const COwnFolder::SEntry& e : COwnFolder(folder).List()) {
        const std::string& name = e.name;
        // The program's own temporaries are no recordings.
        if (!IsRecordingFileName(name) || ownfiles::OwnerOf(name) != 0) continue;
        struct stat st {};
        // stat follows links, so a linked file shows the size and date of its target; an entry
        // that has vanished since the listing is skipped.
        if (::stat(JoinPcPath(folder, name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        STransferEntry entry;
        entry.name = name;
        entry.date = FormatLocalTime(st.st_mtime, "%Y/%m/%d %H:%M:%S");
        entry.size = static_cast<std::uint64_t>(st.st_size);
        entry.data = static_cast<int>(out.size());
        out.push_back(std::move(entry));
    }
    return out;
}
