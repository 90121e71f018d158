// One list of the File Transfer (the card folder's files, or the PC folder's recording
// files): its entries, the column it is sorted by and an ascending flag per column.
//
// Columns: 0 "FileName" and 1 "Date" compare their texts without regard to case
// (ASCII letters, the first 200 bytes), 2 "Size" compares the sizes. Flag 1 sorts
// ascending, 0 descending; equal entries keep their order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct STransferEntry {
    std::string name;        // card text, or the PC file name's bytes
    std::string date;        // "YYYY/MM/DD hh:mm:ss"
    std::uint64_t size = 0;
    int data = 0;            // index in the card folder's file array / running index
};

class CTransferList {
public:
    static constexpr int kColumns = 3;
    static constexpr std::size_t kCompareBytes = 200;

    // Replaces the entries and sorts them by the last sort column.
    void SetEntries(std::vector<STransferEntry> entries);
    void Clear() { m_Entries.clear(); }
    const std::vector<STransferEntry>& Entries() const { return m_Entries; }

    // The column sorted by: the last sort column, or 1 when that is not 0, 1 or 2.
    int SortColumn() const;
    // Sorts by SortColumn() with its flag.
    void Sort();
    // A click on the header of column c: toggles c's flag, sorts by c, c becomes the last
    // sort column. Columns outside 0..2 are ignored.
    void ClickColumn(int c);

    // The stored sort state: all flags 0, then the stored flag goes to the stored column
    // when that is 0, 1 or 2.
    void SetSortState(int lastColumn, int storedAsc);
    int LastColumn() const { return m_LastColumn; }
    // The flag of the last sort column, for the profile (only meaningful for 0..2).
    int LastColumnAsc() const;
    int Asc(int c) const { return c >= 0 && c < kColumns ? m_Asc[static_cast<std::size_t>(c)] : 0; }

    // <0, 0, >0 as a comes before, with or after b ascending by column c.
    static int Compare(const STransferEntry& a, const STransferEntry& b, int c);

private:
    std::vector<STransferEntry> m_Entries;
    int m_LastColumn = 1;
    std::array<int, kColumns> m_Asc{};
};

// The recording files of a PC folder: every entry that is not a folder and whose name
// IsRecordingFileName accepts; date is the time of last writing in local time, size
// 64-bit. data is the running index. An unreadable folder gives no entries.
std::vector<STransferEntry> ScanRecordingFiles(const std::string& folder);
