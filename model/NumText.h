// Number and text layer shared by every file, command and reply.
//
// Texts are byte strings in the process-wide narrow code page. The default is
// code page 932 (Shift-JIS), the recorders' and their files' code page; the
// environment variable QV580_CODEPAGE (read at the first text operation; the
// names of SetNarrowCodePageByName, unknown names keep 932) or
// SetNarrowCodePage selects another. Splitting and searching go through the
// Mb* functions, which never match inside a double-byte character (in CP932
// '\\' and '|' occur as trail bytes). A lead byte pairs only with a byte that
// can follow it, so a lone lead byte never swallows a following separator.
// Case folding touches ASCII letters only, never trail bytes.
//
// PC paths are not texts: they are the platform's file-name bytes (UTF-8 here)
// and go to the system calls as they are; PathText turns one into narrow text
// for a message.
//
// Numbers are formatted and parsed the same way whatever the C or C++ locale
// says: '.' is the decimal point, exponents are written with three digits
// ("1.500E+003") and read with any number of digits.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// ---- code page -------------------------------------------------------------

enum class CodePage { Cp932, Utf8, SingleByte };

void SetNarrowCodePage(CodePage cp);
CodePage GetNarrowCodePage();
// "932", "cp932", "sjis", "shift_jis", "shift-jis", "windows-31j"; "utf-8",
// "utf8", "65001"; "1252", "cp1252", "latin1", "iso-8859-1" (any case,
// surrounding blanks ignored). Returns false (and changes nothing) for an
// unknown name.
bool SetNarrowCodePageByName(std::string_view name);

// Whether c starts a double-byte character in the narrow code page.
bool IsMbLeadByte(unsigned char c);
// Byte length of the character starting at s[i] (1 at a truncated pair or the end).
std::size_t MbCharLen(std::string_view s, std::size_t i);
// Largest character boundary <= n (for cutting s to at most n bytes).
std::size_t MbBoundaryAtOrBefore(std::string_view s, std::size_t n);
// Length of s without a last character that the end of s cut short (a lone
// lead byte in CP932, a truncated sequence in UTF-8).
std::size_t MbWholeLength(std::string_view s);
// s without such a cut-off last character. File writers put their text fields
// through it, so that no separator after a field can pair with a lone lead byte.
std::string MbWholeText(std::string_view s);

// Searches that only match at character boundaries; npos when not found.
std::size_t MbFind(std::string_view s, std::string_view what, std::size_t from = 0);
std::size_t MbFindChar(std::string_view s, char c, std::size_t from = 0);
std::size_t MbFindOneOf(std::string_view s, std::string_view chars, std::size_t from = 0);
std::size_t MbReverseFindChar(std::string_view s, char c);

// ASCII-only case folding that leaves double-byte characters alone.
std::string MbToUpperAscii(std::string_view s);
std::string MbToLowerAscii(std::string_view s);
// <0, 0, >0 like strcmp, ASCII letters folded.
int MbCompareNoCase(std::string_view a, std::string_view b);
inline bool MbEqualsNoCase(std::string_view a, std::string_view b) { return MbCompareNoCase(a, b) == 0; }
// A sort key of s: two keys compare as bytes (unsigned, a prefix first) the way
// MbCompareNoCase compares their texts. Sorting many rows compares keys made once
// instead of stepping through characters at every comparison.
std::string MbNoCaseKey(std::string_view s);
bool MbStartsWithNoCase(std::string_view s, std::string_view prefix);
bool MbEndsWithNoCase(std::string_view s, std::string_view suffix);

// White space is " \t\r\n\v\f" (never a trail byte).
bool IsBlankChar(char c);
std::string_view TrimLeft(std::string_view s);
std::string_view TrimRight(std::string_view s);
std::string_view Trim(std::string_view s);

// Conversion at the GUI boundary. Bytes that do not convert are shown as
// "\xNN" (never dropped); characters the narrow code page lacks become '?'.
std::string NarrowToUtf8(std::string_view narrow);
std::string Utf8ToNarrow(std::string_view utf8);

// The program's own texts. Rule: every text literal of the program is written
// in UTF-8 in the source. An ASCII literal is the same bytes in every narrow
// code page and is used as it is; a literal with any other character is
// written u8"..." and becomes narrow text through ProgramText where it is
// written, so the message box's conversion (NarrowToUtf8) gives it back.
std::string ProgramText(std::u8string_view utf8);

// A PC path (file-name bytes) as narrow text, for messages only.
std::string PathText(std::string_view path);

// ---- formatting ------------------------------------------------------------

// printf-style formatting in the "C" locale with three-digit exponents in the
// e, E, g and G conversions (and for infinities/NaN the usual "inf"/"nan").
// Length modifiers (h, l, ll, z, j, t, L) are honoured; %n is refused.
std::string FormatC(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatC(const char* fmt, va_list args);

// Widens the exponent of one formatted number to three digits:
// "1.5e+03" -> "1.5e+003", "2E-7" -> "2E-007"; other texts are returned unchanged.
std::string WidenExponent(std::string_view number);

// Shortest text that reads back to the same double ("0.1", "1e+300").
std::string FormatShortest(double v);

// ---- parsing ---------------------------------------------------------------
// Lenient forms follow atoi/atof: leading white space, then the longest
// number prefix, 0 when there is none; out-of-range integers clamp.
// `used` (optional) receives the count of characters consumed (0: no number).

double AtoF(std::string_view s, std::size_t* used = nullptr);
// AtoF for values read from files: a number beyond the double range or spelled
// "inf"/"nan" is refused and gives `refused` (the field's present value).
double AtoFFinite(std::string_view s, double refused);
int AtoI(std::string_view s, std::size_t* used = nullptr);
long long AtoI64(std::string_view s, std::size_t* used = nullptr);

// Strict forms: the whole text (surrounding blanks allowed) must be one number
// in range; on failure `out` is left unchanged and false is returned.
bool ParseDouble(std::string_view s, double& out);       // finite values only
bool ParseInt(std::string_view s, int& out);              // optional sign, decimal
bool ParseInt64(std::string_view s, long long& out);
bool ParseUInt32(std::string_view s, std::uint32_t& out); // decimal, no sign
bool ParseHexUInt32(std::string_view s, std::uint32_t& out); // hex digits, optional "0x"

// ---- conversions -----------------------------------------------------------

// NaN gives 0; values beyond the range clamp; otherwise truncation toward zero.
int ClampToInt(double v);
long long ClampToInt64(double v);
