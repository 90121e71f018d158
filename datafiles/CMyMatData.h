// The material table of a document and of the material view: reads the full
// form (".zai") or, with the short-form flag, the short form (".csv"):
//   <title>
//   <a line that is not read>
//   <any>,MATERIAL,ID,UNIT,MAX,MIN[,...]   one material per line with at
//                                          least 6 fields; other columns
//                                          keep their defaults
// Writing always gives the full form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datafiles/CMaterialData.h"

class CMyMatData : public CMaterialData {
public:
    int m_ShortForm = 0; // 1: read the short form

    // True when the file-name part of path ends in ".csv" (any case); a
    // leading "." of the name does not start an extension.
    static bool IsShortFormPath(std::string_view path);

    bool ParseLines(std::vector<std::string>& lines) override;

    // Reads path into this table in the form its extension names, keeping the
    // table unchanged on failure. Only regular files are read. Returns "" or
    // the error text (file errors, or "<path>:Unexpected file format.").
    [[nodiscard]] std::string Load(const std::string& path);
};
