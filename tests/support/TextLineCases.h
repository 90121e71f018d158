// The line rules every text reader follows (model/TextLines.h), as a table of cases:
// bytes of a file and the lines a reader gives for them, for a maximum line length.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/NumText.h"

namespace qvtest {

struct STextLineCase {
    std::string name;
    CodePage codePage;
    std::string bytes;
    std::vector<std::string> lines;
};

// The cases for lines of at most max bytes (max >= 4).
inline std::vector<STextLineCase> TextLineCases(std::size_t max)
{
    const auto x = [](std::size_t n) { return std::string(n, 'x'); };
    const std::string dbcs = "\x83\x41";     // one CP932 character of two bytes
    const std::string hira = "\xe3\x81\x82"; // one UTF-8 character of three bytes
    const CodePage sj = CodePage::Cp932;
    return {
        {"empty file", sj, "", {}},
        {"one empty line", sj, "\n", {""}},
        {"CR LF", sj, "a\r\nb\r\n", {"a", "b"}},
        {"LF", sj, "a\nb\n", {"a", "b"}},
        {"mixed ends and blank lines", sj, "a\n\r\n\nb\r\n", {"a", "", "", "b"}},
        {"stray CRs before the LF", sj, "a\r\r\nb\r\r\r\n", {"a", "b"}},
        {"a CR inside a line stays", sj, "a\rb\n", {"a\rb"}},
        {"a line of CRs only is empty", sj, "\r\r\n", {""}},
        {"last line without newline", sj, "a\nb", {"a", "b"}},
        {"last line ends in a CR", sj, "a\r\nb\r", {"a", "b"}},
        {"CRs after the last LF make an empty line", sj, "a\n\r", {"a", ""}},
        {"a line of the maximum stays whole", sj, x(max) + "\r\n", {x(max)}},
        {"one byte more is a second piece", sj, x(max + 1) + "\n", {x(max), "x"}},
        {"a long last line without newline", sj, x(2 * max + 1), {x(max), x(max), "x"}},
        {"CRs do not count against the maximum", sj, x(max) + "\r\r\r\n" + x(max) + "\r", {x(max), x(max)}},
        {"a double-byte character across the maximum goes whole to the next piece", sj,
         x(max - 1) + dbcs + "b\r\n", {x(max - 1), dbcs + "b"}},
        {"a double-byte character that ends at the maximum stays", sj, x(max - 2) + dbcs + "b\n",
         {x(max - 2) + dbcs, "b"}},
        {"a lead byte before CR LF is a byte of its own", sj, "ab\x83\r\nc", {"ab\x83", "c"}},
        {"a UTF-8 character across the maximum goes whole to the next piece", CodePage::Utf8,
         x(max - 2) + hira + "\n", {x(max - 2), hira}},
        {"a single-byte code page cuts at the maximum", CodePage::SingleByte, x(max - 1) + "\xe9\xe9\n",
         {x(max - 1) + "\xe9", "\xe9"}},
    };
}

} // namespace qvtest
