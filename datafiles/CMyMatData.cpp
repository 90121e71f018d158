/*
 * Reads a material table in the full form or in a shorter comma-separated one, chosen by the
 * path's extension. Load sets m_ShortForm before reading, because ParseLines relies on it to pick
 * the form.
 */
#include "datafiles/CMyMatData.h"

#include <cerrno>
#include <sys/stat.h>

#include "model/Helpers.h"
#include "model/NumText.h"

bool CMyMatData::IsShortFormPath(std::string_view path)
{
    const std::string name = GetFileTitleExt(path);
    const std::size_t dot = MbReverseFindChar(name, '.');
    // A name that is only ".csv" has its dot at 0 and counts as having no extension.
    if (dot == std::string::npos || dot == 0) return false;
    return MbEqualsNoCase(std::string_view(name).substr(dot), ".csv");
}

bool CMyMatData::ParseLines(std::vector<std::string>& lines)
{
    if (!m_ShortForm) return CMaterialData::ParseLines(lines);
    RemoveAll();
    if (lines.empty()) return false;
    m_Title = lines[0];
    StringArray f;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        // Fields 1 to 5 are used, so six are needed; field 0 and extra ones are ignored. The
        // item's other members keep their defaults.
        if (SplitString(f, ",", lines[i], false) < 6) continue;
        auto item = std::make_unique<CMaterialItem>();
        item->m_Material = f[1];
        item->m_Id = f[2];
        item->m_Unit = f[3];
        item->m_Max = f[4];
        item->m_Min = f[5];
        m_Items.push_back(std::move(item));
    }
    return true;
}

std::string CMyMatData::Load(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return GetFileErrorText(path, errno, false, kInvalidFilename);
    if (S_ISDIR(st.st_mode)) return GetFileErrorText(path, EISDIR, false, kInvalidFilename);
    if (!S_ISREG(st.st_mode)) return FullPath(path) + ":" + kUnexpectedFormat;
    // Reading into a separate table leaves the current one unchanged when the read fails.
    CMyMatData table;
    table.m_ShortForm = IsShortFormPath(path) ? 1 : 0;
    std::string error = table.Read(path);
    if (!error.empty()) return error;
    m_ShortForm = table.m_ShortForm;
    m_Title = std::move(table.m_Title);
    m_Items = std::move(table.m_Items);
    return {};
}
