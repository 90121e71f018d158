// A material table and its full-form file (".zai"):
//   "Material Parameter File"
//   <title>
//   MATERIAL,ID,UNIT,... (the 25 column names)
//   one row of 25 ","-separated columns per material, no quoting.
// Rows without exactly 25 fields are skipped when reading. Writing refuses a
// table whose texts would not read back (a "," or a line break in a column,
// a line break in the title).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "datafiles/CMaterialItem.h"
#include "model/CTextFile.h"

class CMaterialData : public CTextFile {
public:
    static constexpr const char* kFileHeading = "Material Parameter File";

    std::string m_Title;
    std::vector<std::unique_ptr<CMaterialItem>> m_Items;

    CMaterialData() = default;
    CMaterialData(const CMaterialData&) = delete;
    CMaterialData& operator=(const CMaterialData&) = delete;

    void RemoveAll();
    // Title and a deep copy of every item.
    void Copy(const CMaterialData& other);

    // Full form; false with fewer than 3 lines or a first line other than
    // kFileHeading exactly. The items are emptied first.
    bool ParseLines(std::vector<std::string>& lines) override;
    // Full form: the three heading lines, then one row per item.
    void BuildLines(std::vector<std::string>& lines) const override;
    // Refuses (CheckWritable's text) a table that would not read back;
    // otherwise writes the full form through CTextFile::Write.
    std::string Write(const std::string& path, bool wait = false) const override;
    // "" when the table can be written, otherwise the message naming the
    // first material (or the title) that cannot.
    [[nodiscard]] std::string CheckWritable() const;
};
