// General helpers: 1-2-5 steps, significant-digit formatting, time and date
// texts, splitting and joining, path splitting, hexadecimal parsing, file
// prompt filters and starting external programs. No GUI dependency; the
// dialogs and the bitmap drawing are in model/ui/UiHelpers.h.
#pragma once

#include <cstdint>
#include <ctime>
#include <list>
#include <string>
#include <string_view>
#include <vector>

using StringArray = std::vector<std::string>;
using StringList = std::list<std::string>;
using WordArray = std::vector<std::uint16_t>;

// ---- numbers ---------------------------------------------------------------

// Mantissa and decimal exponent as "%e" prints them (0 gives 0 and 0).
// Not finite: mantissa = x, exponent 0.
void SplitMantissaExponent(double x, double& mantissa, int& exponent);
// Next larger (up) or smaller member of the 1-2-5 series, with the sign of v.
// 3 up -> 5, 3 down -> 1, 0 up -> 1, 0 down -> 0.5. NaN and inf are returned unchanged.
double GetScaleStep(double value, bool up);
// Fixed-point text with n significant digits ("0" for exactly 0).
std::string FormatSignificant(int digits, double value);
// Value of the leading hexadecimal digits after white space (0 when none);
// wraps at 32 bits.
int ParseHex(std::string_view text);
// First run of "0123456789+-." characters ("" when none).
std::string ExtractNumber(std::string_view text);
// SplitString without trim, then the number of every piece that has one.
std::size_t ParseWordList(WordArray& out, std::string_view sep, std::string_view text);
std::string JoinWordArray(const WordArray& words, std::string_view sep);

// ---- time ------------------------------------------------------------------
// Local time; "%X" is written as HH:MM:SS (24 hours) whatever the locale.

std::string GetNowTimeText();
std::string FormatDateMDY(std::time_t t);      // "%m-%d-%Y"
std::string FormatDateYMD(std::time_t t);      // "%Y/%m/%d"
std::string FormatTimeText(std::time_t t);     // "%X"
std::string FormatDateTimeText(std::time_t t); // "%Y/%m/%d %X"
// strftime-like formatting of local time for %y %Y %m %d %H %M %S %X %%.
std::string FormatLocalTime(std::time_t t, std::string_view fmt);
// Local time from its fields (daylight saving left to the system); false when
// out of the accepted ranges (years 1970-2038).
bool MakeLocalTime(int year, int month, int day, int hour, int minute, int second, std::time_t& t);

// "YYMMDDhhmmss" -> local time. Leaves t untouched and returns false on failure.
bool ParseTimeStamp(std::string_view text, std::time_t& t);
// Three numbers separated by '/', '-' or ':' after any leading non-digits; always true.
bool SplitDateFields(std::string_view text, int& a, int& b, int& c);
// Date "month/day/year" and time "hour:minute:second" -> local time.
bool ParseDateTime(std::string_view date, std::string_view time, std::time_t& t);

// ---- text ------------------------------------------------------------------

inline bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// Pieces between occurrences of sep (not empty); "a,b," gives a, b, "".
// With trim, leading blanks of every piece are removed. Returns the count.
std::size_t SplitString(StringArray& out, std::string_view sep, std::string_view text, bool trim);
// Pieces between single separator characters: separators + 1 items.
std::size_t SplitByChar(StringArray& out, char sep, std::string_view text);
// Next token from pos, separators outside double quotes end it; the quotes stay.
std::string GetNextToken(std::string_view text, char sep, int& pos);
// Blank-separated tokens, double quotes grouping.
std::size_t SplitTokens(StringArray& out, std::string_view text);

std::string JoinStringList(const StringList& items, std::string_view sep);
std::string JoinStringArray(const StringArray& items, std::string_view sep);

// ---- paths -----------------------------------------------------------------
// Both '/' and '\\' separate folders (card paths keep the recorder's '\\').

// File name with extension.
std::string GetFileTitleExt(std::string_view path);
// File name with extension; folder gets the rest including its trailing separator.
std::string SplitPathName(std::string_view path, std::string& folder);

// ---- file prompt helpers (the dialog itself is PromptFileName in model/ui) ---

enum PromptFlags : unsigned {
    PromptHideReadOnly = 1u,  // no effect here; kept for the callers' flag sets
    PromptOverwrite = 2u,     // ask before replacing an existing file
    PromptFileMustExist = 4u, // open: the file must exist
    PromptReadOnly = 8u,      // no effect here
};

// The extension after the first '.' of a default-extension text ("*.csv" -> "csv";
// "*.cal;*.tmp" -> "cal"); "" for none.
std::string DefaultExtension(std::string_view defExtText);
// Adds "." + ext when the file name of path has no extension and ext is not empty.
std::string ApplyDefaultExtension(std::string_view path, std::string_view ext);
// A wx-style filter ("desc|pattern|All Files (*.*)|*"): every pattern gets its
// upper- and lower-case form ("*.cnd" -> "*.cnd;*.CND"); the description and
// pattern pair is left out when either is empty.
std::string BuildFileFilter(std::string_view desc, std::string_view pattern, std::string_view allFilesText);

// ---- processes -------------------------------------------------------------

// The command line shown in messages: argv[0], then each further argument in
// double quotes, separated by blanks.
std::string CommandLineText(const StringArray& argv);
// Starts argv[0] (looked up in PATH when it has no '/') with the arguments as
// given, no shell, no inherited descriptors beyond stdin/stdout/stderr.
// Returns 0 and the process id, or the errno of the failure.
int StartProcess(const StringArray& argv, long& pid);
// Waits for the process to end; returns its exit code (128 + signal when
// killed, -1 when it cannot be waited for).
int WaitProcess(long pid);
// Whether the process has ended (then exitCode is set); never blocks.
bool PollProcess(long pid, int& exitCode);
