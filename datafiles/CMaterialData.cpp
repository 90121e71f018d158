/*
 * Converts a material table to and from text lines, while CTextFile does the file access. Write
 * runs CheckWritable before handing over to the base class.
 */
#include "datafiles/CMaterialData.h"

#include "model/NumText.h"

void CMaterialData::RemoveAll() { m_Items.clear(); }

void CMaterialData::Copy(const CMaterialData& other)
{
    // Copying a table onto itself would clear the very items it is about to read.
    if (this == &other) return;
    m_Title = other.m_Title;
    m_Items.clear();
    m_Items.reserve(other.m_Items.size());
    for (const auto& item : other.m_Items)
        m_Items.push_back(std::make_unique<CMaterialItem>(*item));
}

bool CMaterialData::ParseLines(std::vector<std::string>& lines)
{
    RemoveAll();
    // On a false return the items are gone but m_Title still has its old value.
    if (lines.size() < 3) return false;
    if (lines[0] != kFileHeading) return false;
    m_Title = lines[1];
    // The column heading in lines[2] is not checked. A file of just three lines gives an empty
    // table and true.
    for (std::size_t i = 3; i < lines.size(); ++i) {
        auto item = std::make_unique<CMaterialItem>();
        if (item->Parse(lines[i], ",")) m_Items.push_back(std::move(item));
    }
    return true;
}

void CMaterialData::BuildLines(std::vector<std::string>& lines) const
{
    lines.clear();
    lines.reserve(m_Items.size() + 3);
    lines.emplace_back(kFileHeading);
    lines.push_back(m_Title);
    lines.emplace_back(CMaterialItem::kHeading);
    for (const auto& item : m_Items)
        lines.push_back(item->Format(","));
}

std::string CMaterialData::CheckWritable() const
{
    if (MbFindOneOf(m_Title, "\r\n") != std::string::npos)
        return "The material table title must not hold a line break.";
    for (const auto& item : m_Items) {
        if (!item->HasUnwritableText()) continue;
        // A material without a name is reported by its ID.
        const std::string& name = item->m_Material.empty() ? item->m_Id : item->m_Material;
        return "Material \"" + name + "\" can not be saved: its texts must not hold \",\" or a line break.";
    }
    return {};
}

std::string CMaterialData::Write(const std::string& path, bool wait) const
{
    std::string error = CheckWritable();
    // A refused table never reaches the base class, so an existing file stays as it is.
    if (!error.empty()) return error;
    return CTextFile::Write(path, wait);
}
