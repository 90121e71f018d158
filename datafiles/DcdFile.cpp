/*
 * Turns pages of CAN signals into tagged text lines and back. One set of templates serves both
 * CDBCData and CDBCData_Q, which differ here in tag and item type; the exported overloads only
 * select the instance. Writing runs through BuildLines and then to a stream or
 * CTextFile::WriteLines, reading through CTextFile::ReadLines and then Read. Building also changes
 * the signals: their new channel numbers stay in place even when the write after it fails.
 */
#include "datafiles/DcdFile.h"

#include <memory>
#include <ostream>
#include <string_view>
#include <type_traits>
#include <vector>

#include "model/CTextFile.h"
#include "model/NumText.h"

namespace {

// Overload resolution picks the tag for Read, which has a data object; BuildLines may get no page
// or null pages only, so it takes the tag from the type.
const char* TagOf(const CDBCData&) { return kDcdTagCanP; }
const char* TagOf(const CDBCData_Q&) { return kDcdTagCanQ; }

// Works in two passes: the first only checks, the second numbers and builds, so a refusal leaves
// lines and every m_Channel as they were. Unticked signals are not checked for their texts and
// cannot block a save.
template <class Data>
bool BuildLines(std::span<Data* const> pages, StringArray& lines, std::string& refused)
{
    refused.clear();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const Data* page = pages[i];
        if (!page) continue;
        if (HasControlChars(page->m_CroId)) {
            refused = "CRO" + std::to_string(i);
            return false;
        }
        if (HasControlChars(page->m_DtoId)) {
            refused = "DTO" + std::to_string(i);
            return false;
        }
        for (const auto& item : page->m_Items)
            if (item->m_Selected && !item->TextsFitRecord()) {
                refused = item->m_Name;
                return false;
            }
    }

    lines.clear();
    lines.emplace_back(std::is_same_v<Data, CDBCData_Q> ? kDcdTagCanQ : kDcdTagCanP);
    // Counts on across pages, since it is set once before the loop. Ticked signals of data types
    // 0, 2 and 1 get the channels 1, 2 and 4.
    int channel = 1;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        Data* page = pages[i];
        // A null page still gets both lines, with empty ids: Read collects ids by order and not by
        // the number after CRO or DTO, so a gap would shift the later pages.
        lines.push_back("CRO" + std::to_string(i) + "," + (page ? page->m_CroId : std::string()));
        lines.push_back("DTO" + std::to_string(i) + "," + (page ? page->m_DtoId : std::string()));
        if (!page) continue; // an empty page
        for (auto& item : page->m_Items) {
            if (!item->m_Selected) continue;
            item->m_Channel = channel;
            channel += DbcChannelStep(item->m_DataType);
            lines.push_back(item->GetText());
        }
    }
    return true;
}

template <class Data>
bool Write(std::ostream& out, std::span<Data* const> pages, std::string& refused)
{
    StringArray lines;
    if (!BuildLines(pages, lines, refused)) return false;
    for (const std::string& line : lines) {
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        out.write("\r\n", 2);
    }
    // Flushing before the test lets an error in writing out buffered bytes show in the result.
    out.flush();
    return static_cast<bool>(out);
}

template <class Data>
std::string Save(const std::string& path, std::span<Data* const> pages)
{
    StringArray lines;
    std::string refused;
    if (!BuildLines(pages, lines, refused)) return DcdRefusalText(refused);
    return CTextFile::WriteLines(path, lines);
}

// Strips the whole run of CR and LF at the end, so "CAN_P\r\n" gives "CAN_P". The result is a view
// into the caller's string.
std::string_view WithoutCr(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

// The second ","-field of an id line; false without a ",".
bool IdField(std::string_view line, std::string& id)
{
    // Takes the text between the first and second comma: "CRO0,5,x" gives "5", and "CRO0,"
    // succeeds with an empty id.
    const std::size_t a = MbFindChar(line, ',');
    if (a == std::string_view::npos) return false;
    std::string_view rest = line.substr(a + 1);
    const std::size_t b = MbFindChar(rest, ',');
    if (b != std::string_view::npos) rest = rest.substr(0, b);
    id.assign(rest);
    return true;
}

// Parses into locals first; no failure is returned once data is cleared, so the early returns
// leave all outputs alone.
template <class Data>
DcdReadResult Read(const StringArray& lines, Data& data, StringArray& croIds, StringArray& dtoIds)
{
    using Item = typename Data::Item;
    if (lines.empty()) return DcdReadResult::Empty;
    const std::string_view tag = TagOf(data);
    if (TrimLeft(WithoutCr(lines[0])).substr(0, tag.size()) != tag) return DcdReadResult::WrongTag;

    std::vector<std::unique_ptr<Item>> items;
    StringArray cro, dto;
    std::string id;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = WithoutCr(lines[i]);
        if (line.compare(0, 3, "CRO") == 0) {
            if (IdField(line, id)) cro.push_back(id);
        } else if (line.compare(0, 3, "DTO") == 0) {
            if (IdField(line, id)) dto.push_back(id);
        } else {
            auto item = std::make_unique<Item>();
            if (item->SetText(line)) items.push_back(std::move(item));
        }
    }
    data.Clear();
    data.m_Items = std::move(items);
    if (!cro.empty()) data.m_CroId = cro.front();
    if (!dto.empty()) data.m_DtoId = dto.front();
    croIds = std::move(cro);
    dtoIds = std::move(dto);
    return DcdReadResult::Ok;
}

template <class Data>
DcdReadResult ReadFile(const std::string& path, Data& data, StringArray& croIds, StringArray& dtoIds,
                       std::string& error)
{
    StringArray lines;
    // error is assigned on success too, so it is empty for Empty and WrongTag.
    error = CTextFile::ReadLines(path, lines);
    if (!error.empty()) return DcdReadResult::FileError;
    return Read(lines, data, croIds, dtoIds);
}

} // namespace

bool BuildDcdLines(std::span<CDBCData* const> pages, StringArray& lines, std::string& refused)
{
    return BuildLines(pages, lines, refused);
}
bool BuildDcdLines(std::span<CDBCData_Q* const> pages, StringArray& lines, std::string& refused)
{
    return BuildLines(pages, lines, refused);
}

bool WriteDcd(std::ostream& out, std::span<CDBCData* const> pages, std::string& refused)
{
    return Write(out, pages, refused);
}
bool WriteDcd(std::ostream& out, std::span<CDBCData_Q* const> pages, std::string& refused)
{
    return Write(out, pages, refused);
}

std::string SaveDcdFile(const std::string& path, std::span<CDBCData* const> pages) { return Save(path, pages); }
std::string SaveDcdFile(const std::string& path, std::span<CDBCData_Q* const> pages) { return Save(path, pages); }

// Also takes the refused value of BuildDcdLines or WriteDcd, so their callers can show the message
// Save returns.
std::string DcdRefusalText(const std::string& refused)
{
    return "Signal " + refused + " can not be saved in a DCD File: its texts hold \",\" or a control character.";
}

DcdReadResult ReadDcd(const StringArray& lines, CDBCData& data, StringArray& croIds, StringArray& dtoIds)
{
    return Read(lines, data, croIds, dtoIds);
}
DcdReadResult ReadDcd(const StringArray& lines, CDBCData_Q& data, StringArray& croIds, StringArray& dtoIds)
{
    return Read(lines, data, croIds, dtoIds);
}

DcdReadResult ReadDcdFile(const std::string& path, CDBCData& data, StringArray& croIds, StringArray& dtoIds,
                          std::string& error)
{
    return ReadFile(path, data, croIds, dtoIds, error);
}
DcdReadResult ReadDcdFile(const std::string& path, CDBCData_Q& data, StringArray& croIds, StringArray& dtoIds,
                          std::string& error)
{
    return ReadFile(path, data, croIds, dtoIds, error);
}
