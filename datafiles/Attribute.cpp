/*
 * Reads a recording's text header into an Attribute and decides whether the header and its data
 * file fit together. Read stores the path and loads the lines, and ParseLines clears the old state
 * and sorts every line into a member or a temporary list. Marks, pauses, segments and channel
 * details are built only after the last line, because they need the rate, start time and channel
 * numbers, which may stand anywhere in the header. The closing check finds the data file and
 * compares its size with the sample count. The lookups by channel number or index work on the
 * members left by the latest parse.
 */
#include "datafiles/Attribute.h"
#include "model/Helpers.h"

#include <climits>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "datafiles/RecFileIo.h"
#include "model/IUiServices.h"
#include "model/NumText.h"

namespace {

// Value of the leading decimal digits of s as a 16-bit number (0 when none).
std::uint16_t LeadingDigits16(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9')
        ++n;
    if (n == 0)
        return 0;
    // Numbers wrap at 16 bits: "70000" becomes 4464.
    return static_cast<std::uint16_t>(AtoI64(s.substr(0, n)));
}

// The text after `key` found at or after index 1 of line, cut before the
// first ',' once trailing white space is removed; false when key is missing.
bool SubKeyValue(std::string_view line, std::string_view key, std::string& value) {
    // Starting at index 1 means a key at the very start of the line is not found. From "CH1
    // NAME=Press,RANGE=5" the key "NAME=" yields "Press"; value is left alone when the key is
    // missing.
    std::size_t i = MbFind(line, key, 1);
    if (i == std::string_view::npos)
        return false;
    std::string_view rest = TrimRight(line.substr(i + key.size()));
    std::size_t comma = MbFindChar(rest, ',');
    value.assign(comma == std::string_view::npos ? rest : rest.substr(0, comma));
    return true;
}

// Positions are sample counts; a negative number reads as 0.
std::uint64_t ReadPosition(std::string_view text) {
    long long v = AtoI64(text);
    return v > 0 ? static_cast<std::uint64_t>(v) : 0;
}

// The first `count` comma-separated fields of text; the last of them takes
// the rest of the text. Fewer fields when text has fewer commas.
StringArray SplitFields(std::string_view text, std::size_t count) {
    StringArray out;
    std::size_t start = 0;
    // With count 4, "120,10:05,a.wav,hi, all" gives "120", "10:05", "a.wav" and "hi, all". At
    // least one field is returned, even for empty text, so callers may read the first unchecked.
    while (out.size() + 1 < count) {
        std::size_t comma = MbFindChar(text, ',', start);
        if (comma == std::string_view::npos)
            break;
        out.emplace_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    out.emplace_back(text.substr(start));
    return out;
}

// Latest instant the time texts are written for (year 3000).
constexpr double kLastTime = 32503680000.0;

} // namespace

std::size_t ElementSize(EFileType type) {
    switch (type) {
    case EFileType::Integer: return 2;
    case EFileType::Float:
    case EFileType::Long: return 4;
    case EFileType::Double: return 8;
    }
    // Values outside the enum count as 2 bytes; the size is never 0, as IsValidForDataSize divides
    // by it.
    return 2;
}

// The same four words that SetDataType recognises.
const char* FileTypeText(EFileType type) {
    switch (type) {
    case EFileType::Integer: return "INTEGER";
    case EFileType::Float: return "FLOAT";
    case EFileType::Long: return "LONG";
    case EFileType::Double: return "DOUBLE";
    }
    return "INTEGER";
}

std::uint16_t ChannelLineNumber(std::string_view line) {
    if (!StartsWith(line, "CH"))
        return 0;
    // Accepts "CH3" and "CH_3". 0 means that this is no channel line, so "CH0" and words that
    // merely begin with CH go on to the key tests in ParseLines.
    if (std::uint16_t n = LeadingDigits16(line.substr(2)))
        return n;
    if (StartsWith(line, "CH_"))
        return LeadingDigits16(line.substr(3));
    return 0;
}

double ReadDecimalReal(std::string_view text) {
    // Infinity and NaN become 0, so no value read through here can spread them into later
    // arithmetic.
    double v = AtoF(text);
    return std::isfinite(v) ? v : 0.0;
}

// Everything but m_HeaderPath is reset: Read sets that before ParseLines calls this, and the file
// lookups need it.
void Attribute::Clear() {
    m_DateText.clear();
    m_TimeText.clear();
    m_StartTime = 0;
    m_StartTimeValid = false;
    m_Segments.clear();
    m_SegmentCount = 0;
    m_SegmentsOverflow = false;
    m_DataType = EFileType::Integer;
    m_Offsets.clear();
    m_Slopes.clear();
    m_ChLines.clear();
    m_ChNumbers.clear();
    // Here and for the sample count and the rate, a value below 1 or 0 marks "not given yet",
    // which ParseLines tests before it accepts a line.
    m_SeriesCount = -1;
    m_DataSet.clear();
    m_Version.clear();
    m_HorzUnit.clear();
    m_FileTypeText.clear();
    m_DataFilePath.clear();
    m_MarkFilePath.clear();
    m_Device.clear();
    m_Units.clear();
    m_Ranges.clear();
    m_SampleCount = -1;
    m_Rate = -1.0;
    m_TimeOffset = 0.0;
    m_PauseInterval = -1.0;
    m_Marks.clear();
    m_Pauses.clear();
    m_Names.clear();
    m_Limits.clear();
    m_CommonScales.clear();
    m_Comment1.clear();
    m_Comment2.clear();
    m_Comment3.clear();
}

std::string Attribute::Read(const std::string& path, bool wait) {
    std::optional<CBusyCursor> busy;
    if (wait)
        busy.emplace();
    // Must be set before parsing, since the data, mark and memo file names are resolved against
    // the header's folder.
    m_HeaderPath = path;
    StringArray lines;
    std::string err = ReadSmallTextLines(path, lines);
    if (!err.empty())
        return err;
    // The busy cursor covers the file read only and is gone before parsing begins.
    busy.reset();
    if (!ParseLines(lines))
        return FullPath(path) + ":" + kUnexpectedFormat;
    return {};
}

// Returns whether the recording is usable. The members stay filled even when the answer is false.
bool Attribute::ParseLines(std::vector<std::string>& lines) {
    Clear();
    bool seenSeries = false, seenUnits = false, seenSlopes = false, seenOffsets = false;
    // Switched on by the first ID line with a positive number and never off again. From then on
    // TIME lines are segment times instead of the recording's start time.
    bool segmentMode = false;
    StringArray markTexts, pauseTexts, segTimes, segCounts;

    // An empty value does not count as given, so a later line with the same key can still fill the
    // target.
    auto firstWins = [](std::string& target, std::string_view value) {
        if (target.empty())
            target.assign(value);
    };
    // An item that is no finite number becomes 0 instead of being dropped, which would shift the
    // values of the channels after it.
    auto splitReals = [](std::string_view value, std::vector<double>& out) {
        StringArray items;
        SplitString(items, ",", value, false);
        out.clear();
        for (const std::string& item : items)
            out.push_back(ReadDecimalReal(item));
    };

    for (const std::string& raw : lines) {
        std::string_view line = TrimLeft(raw);
        // Channel lines are set aside as they are; which of them matter is known only once SERIES
        // has been read.
        if (ChannelLineNumber(line) != 0) {
            m_ChLines.emplace_back(line);
            continue;
        }
        // Each key includes its trailing blank, so "TIME " does not match a longer word. Value is
        // set only on a match.
        auto key = [&](std::string_view k, std::string_view& value) {
            if (!StartsWith(line, k))
                return false;
            value = TrimLeft(line.substr(k.size()));
            return true;
        };
        std::string_view v;
        if (key("DATASET ", v)) {
            firstWins(m_DataSet, v);
        } else if (key("VERSION ", v)) {
            firstWins(m_Version, v);
        } else if (key("SERIES ", v)) {
            // The flag, unlike firstWins, lets the first SERIES line count even when it is empty.
            // Units, slopes and offsets follow the same rule.
            if (!seenSeries)
                ParseSeries(v);
            seenSeries = true;
        } else if (key("NUM_SERIES ", v)) {
            // Later lines are taken as long as the number so far is below 1.
            if (m_SeriesCount < 1)
                m_SeriesCount = AtoI(v);
        } else if (key("DATE ", v)) {
            firstWins(m_DateText, v);
        } else if (key("TIME ", v)) {
            if (segmentMode)
                segTimes.emplace_back(v);
            else
                firstWins(m_TimeText, v);
        } else if (key("RATE ", v)) {
            // Each RATE line overwrites the one before, and also a rate derived from INTERVAL.
            m_Rate = ReadDecimalReal(v);
        } else if (key("X_OFFSET ", v)) {
            m_TimeOffset = ReadDecimalReal(v);
        } else if (key("INTERVAL ", v)) {
            // Used only while there is no positive rate. The test also holds for the initial -1.
            // An interval of 0.02 gives 50, and an interval of 0 gives 1.
            if (!(m_Rate > 0.0)) {
                double interval = ReadDecimalReal(v);
                double rate = interval == 0.0 ? 1.0 : 1.0 / interval;
                m_Rate = std::isfinite(rate) ? rate : 0.0;
            }
        } else if (key("VERT_UNITS ", v)) {
            if (!seenUnits) {
                SplitString(m_Units, ",", v, false);
                for (std::string& u : m_Units)
                    u = std::string(Trim(u));
            }
            seenUnits = true;
        } else if (key("HORZ_UNITS ", v)) {
            firstWins(m_HorzUnit, v);
        } else if (key("FILE_TYPE ", v)) {
            firstWins(m_FileTypeText, v);
        } else if (key("SLOPE ", v)) {
            if (!seenSlopes)
                splitReals(v, m_Slopes);
            seenSlopes = true;
        } else if (key("Y_OFFSET ", v)) {
            if (!seenOffsets)
                splitReals(v, m_Offsets);
            seenOffsets = true;
        } else if (key("NUM_SAMPS ", v)) {
            if (m_SampleCount < 1)
                m_SampleCount = AtoI64(v);
        } else if (key("DEVICE ", v)) {
            firstWins(m_Device, v);
        } else if (key("FILENAME ", v) || key("FILE_NAME ", v)) {
            // Trailing blanks are no part of a name (Windows drops them too).
            if (m_DataFilePath.empty() && !v.empty())
                m_DataFilePath = GetDataFilePath(TrimRight(v));
        } else if (key("MARKFILE ", v)) {
            v = TrimRight(v);
            if (m_MarkFilePath.empty() && !v.empty()) {
                std::string resolved;
                (void)ResolvePath(GetPathInHeaderFolder(v), resolved);
                m_MarkFilePath = resolved;
            }
        } else if (key("PAUSE ", v)) {
            // Pauses and marks are kept as text here, because turning a mark position into a time
            // needs the final rate and offset.
            pauseTexts.emplace_back(v);
        } else if (key("MARK ", v)) {
            markTexts.emplace_back(v);
        } else if (key("ID ", v)) {
            if (AtoI64(v) > 0)
                segmentMode = true;
        } else if (key("SAMPLE_DATA_COUNT ", v)) {
            // Counts standing before the first positive ID belong to no segment and are ignored.
            if (segmentMode)
                segCounts.emplace_back(v);
        } else if (key("PAUSE_INT ", v)) {
            m_PauseInterval = ReadDecimalReal(v);
        } else if (key("COMMENT1 ", v)) {
            firstWins(m_Comment1, v);
        } else if (key("COMMENT2 ", v)) {
            firstWins(m_Comment2, v);
        } else if (key("COMMENT3 ", v)) {
            firstWins(m_Comment3, v);
        }
    }

    // The order of the steps from here on matters. The start time has to be known before marks and
    // segments are built, and BuildSegments follows BuildMarks because it can withdraw
    // m_StartTimeValid.
    SetDataType(m_FileTypeText);
    std::time_t start = 0;
    m_StartTimeValid = ParseDateTime(m_DateText, m_TimeText, start);
    m_StartTime = m_StartTimeValid ? start : 0;

    std::string device(Trim(m_Device));
    // MARK lines of these devices are bare lists of positions; they are first brought into the
    // "position,time" form that BuildMarks expects.
    if ((MbEqualsNoCase(device, "VM-3") || MbEqualsNoCase(device, "RQ-25")) && !markTexts.empty())
        ExpandForeignMarks(markTexts);
    BuildMarks(markTexts);
    BuildPauses(pauseTexts);
    if (m_StartTimeValid)
        BuildSegments(segTimes, segCounts);
    // Without channel numbers the name, range, limit and scale lists stay empty, as Clear left
    // them.
    if (!m_ChNumbers.empty())
        ReadChannelLines();
    return IsValid();
}

void Attribute::ParseSeries(std::string_view value) {
    m_ChNumbers.clear();
    if (value.empty())
        return;
    StringArray items;
    SplitString(items, ",", value, false);
    // A comma at the end closes the list and does not announce one more channel.
    if (!value.empty() && value.back() == ',' && !items.empty())
        items.pop_back();
    std::uint16_t previous = 0;
    bool first = true;
    for (const std::string& item : items) {
        std::size_t d = 0;
        // Steps over whole characters, so that a digit byte inside a multibyte character is not
        // taken for a number.
        while (d < item.size() && !(item[d] >= '0' && item[d] <= '9'))
            d += MbCharLen(item, d);
        std::uint16_t n;
        if (d < item.size())
            n = LeadingDigits16(std::string_view(item).substr(d));
        else
            n = first ? 1 : static_cast<std::uint16_t>(previous + 1);
        m_ChNumbers.push_back(n);
        previous = n;
        first = false;
    }
}

// Makes one mark text of every field. With rate 100 and offset 0, "500,1500" becomes two marks
// whose times are 5 and 15 seconds after the start.
void Attribute::ExpandForeignMarks(StringArray& markTexts) const {
    StringArray expanded;
    for (const std::string& text : markTexts) {
        StringArray fields;
        SplitString(fields, ",", text, false);
        for (const std::string& field : fields) {
            std::string timeText;
            if (m_Rate > 0.0 && m_StartTimeValid) {
                double p = static_cast<double>(AtoI64(field));
                double secs = std::trunc(p / m_Rate + m_TimeOffset);
                double when = static_cast<double>(m_StartTime) + secs;
                // The range is tested before the cast, because converting a double that does not
                // fit the integer type is undefined. Outside the range the time text stays empty.
                if (std::isfinite(when) && when >= 0.0 && when <= kLastTime)
                    timeText = FormatTimeText(static_cast<std::time_t>(when));
            }
            expanded.push_back(field + "," + timeText);
        }
    }
    markTexts.swap(expanded);
}

std::string Attribute::ExistingFileInHeaderFolder(std::string_view name) const {
    // Any folder part of the name is dropped, so only a file beside the header can be found.
    std::string title = GetFileTitleExt(name);
    if (title.empty())
        return {};
    std::string path;
    if (!ResolvePath(GetPathInHeaderFolder(title), path) || !GetFileInfo(path).regular)
        return {};
    return path;
}

// Turns each "position,time,file,memo" text into an object owned by m_Marks. Missing trailing
// fields leave their members as constructed.
void Attribute::BuildMarks(const StringArray& markTexts) {
    for (const std::string& text : markTexts) {
        StringArray f = SplitFields(text, 4);
        auto mark = std::make_unique<CMPObject>();
        mark->m_Position = ReadPosition(f[0]);
        // Position 250 at rate 100 with an offset of 1 lies at 3.5 seconds. Without a positive
        // rate only the offset counts.
        double t = m_Rate > 0.0 ? static_cast<double>(mark->m_Position) / m_Rate : 0.0;
        t += m_TimeOffset;
        mark->m_Time = std::isfinite(t) ? t : 0.0;
        if (f.size() > 1) {
            mark->m_TimeText = f[1];
            // Below one sample per second the written clock time, where it can be read, replaces
            // the time computed from the position.
            if (m_Rate < 1.0 && m_StartTimeValid) {
                std::string_view tt = f[1];
                // A blank after the first character separates a date from the time; without one
                // the whole text is a time on the header's own date.
                std::size_t blank = tt.size() > 1 ? MbFindChar(tt, ' ', 1) : std::string_view::npos;
                std::string_view date = m_DateText, time = tt;
                if (blank != std::string_view::npos) {
                    date = tt.substr(0, blank);
                    time = tt.substr(blank + 1);
                }
                std::time_t when = 0;
                // If the text cannot be read, the time computed from the position stays.
                if (ParseDateTime(date, time, when))
                    mark->m_Time = std::difftime(when, m_StartTime);
            }
        }
        if (f.size() > 2)
            mark->m_File = ExistingFileInHeaderFolder(TrimLeft(f[2]));
        // Being the last field, the memo keeps its own commas.
        if (f.size() > 3)
            mark->m_Memo = f[3];
        m_Marks.push_back(std::move(mark));
    }
}

void Attribute::BuildPauses(const StringArray& pauseTexts) {
    for (const std::string& text : pauseTexts) {
        StringArray f;
        // Unlike marks, pauses are cut at every comma, and fields after the second are ignored.
        SplitString(f, ",", text, false);
        auto pause = std::make_unique<CMPObject>();
        pause->m_Position = ReadPosition(f[0]);
        if (f.size() > 1)
            pause->m_TimeText = f[1];
        m_Pauses.push_back(std::move(pause));
    }
}

// Pairs the i-th time with the i-th count. Counts of 1000 and 500 give segments starting at
// samples 0 and 1000, followed by a closing entry at INT_MAX that is not included in
// m_SegmentCount.
void Attribute::BuildSegments(const StringArray& times, const StringArray& counts) {
    // Times or counts without a partner are ignored.
    std::size_t k = std::min(times.size(), counts.size());
    if (k < 1) {
        // Without segment lines the whole recording is a single segment beginning at the start
        // time.
        m_Segments.push_back({0, m_StartTime});
        m_Segments.push_back({INT_MAX, 0});
        m_SegmentCount = 1;
        return;
    }
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < k; ++i) {
        std::time_t start = 0;
        // Tried as a full time stamp first, then as a time of day on the header's DATE.
        bool ok = ParseTimeStamp(times[i], start);
        // A text without any digit is no time, although the field reader
        // would take it as midnight.
        if (!ok && times[i].find_first_of("0123456789") != std::string::npos)
            ok = ParseDateTime(m_DateText, times[i], start);
        if (!ok) {
            // One unreadable segment time makes the whole recording invalid, because
            // IsValidForDataSize requires this flag.
            m_StartTimeValid = false;
            m_Segments.clear();
            m_SegmentCount = 0;
            return;
        }
        m_Segments.push_back({sum, start});
        long long count = AtoI64(counts[i]);
        // The count is checked on its own first. The sum is formed only when the count fits an
        // int, so it cannot overflow 64 bits.
        if (count > INT_MAX || count < INT_MIN || sum + count > INT_MAX || sum + count < INT_MIN) {
            m_SegmentsOverflow = true;
            sum = INT_MAX;
            break;
        }
        sum += count;
    }
    m_Segments.push_back({INT_MAX, 0});
    // The closing entry is subtracted.
    m_SegmentCount = static_cast<int>(m_Segments.size() - 1);
}

void Attribute::ReadChannelLines() {
    std::size_t n = m_ChNumbers.size();
    // These lists run parallel to m_ChNumbers: index i belongs to the same channel in all of them,
    // with empty entries for channels that have no line.
    m_Names.assign(n, {});
    m_Ranges.assign(n, {});
    m_Limits.assign(n, {});
    m_CommonScales.assign(n, {});
    std::unordered_map<std::uint16_t, std::size_t> firstIndex;
    // Walking backwards lets the lowest index win when a number occurs twice: for 1, 2, 1 the
    // number 1 maps to index 0, the same answer GetChIndex gives.
    for (std::size_t i = n; i-- > 0;)
        firstIndex[m_ChNumbers[i]] = i;
    for (const std::string& line : m_ChLines) {
        auto it = firstIndex.find(ChannelLineNumber(line));
        // A channel line whose number SERIES does not list is left out here, but GetChLine still
        // finds it.
        if (it == firstIndex.end())
            continue;
        std::size_t i = it->second;
        std::string value;
        if (SubKeyValue(line, "NAME=", value))
            m_Names[i] = value;
        if (SubKeyValue(line, "RANGE=", value))
            m_Ranges[i] = value;
        std::string maxText;
        // Limits are taken only as a pair; a line with just one of the two changes nothing.
        if (SubKeyValue(line, "MIN=", value) && SubKeyValue(line, "MAX=", maxText)) {
            m_Limits[i].min = ReadDecimalReal(value);
            m_Limits[i].max = ReadDecimalReal(maxText);
        }
        std::size_t cs = MbFind(line, "COMMONSCL=", 1);
        if (cs != std::string::npos) {
            // 10 is the length of "COMMONSCL=". The text is split at '|', so "2.5|3|4|0.1" fills
            // the four values in turn, and parts that are missing keep the values of a fresh
            // CCommonScale.
            std::string_view text = std::string_view(line).substr(cs + 10);
            CCommonScale& scale = m_CommonScales[i];
            scale = CCommonScale{};
            scale.m_Value1 = ReadDecimalReal(text);
            StringArray parts;
            SplitByChar(parts, '|', text);
            if (parts.size() > 1)
                scale.m_Value2 = static_cast<std::int16_t>(AtoI(parts[1]));
            if (parts.size() > 2)
                scale.m_Value3 = static_cast<std::int32_t>(AtoI(parts[2]));
            if (parts.size() > 3)
                scale.m_Value4 = ReadDecimalReal(parts[3]);
        }
    }
}

bool Attribute::IsValid() {
    // Without a FILENAME the header's own name is used with its extension exchanged: run1.hdr
    // leads to run1.DAT.
    std::string first = m_DataFilePath.empty() ? GetDataFilePath(NameOf(m_HeaderPath)) : m_DataFilePath;
    std::string found;
    if (!ResolvePath(first, found)) {
        // The second attempt puts a "d" before the file name, as in drun1.DAT.
        std::string second = GetPathInHeaderFolder("d" + NameOf(first));
        if (!ResolvePath(second, found)) {
            // The first candidate is kept after a failure, so m_DataFilePath still names the file
            // that was looked for.
            m_DataFilePath = first;
            return false;
        }
    }
    m_DataFilePath = found;
    SFileInfo info = GetFileInfo(found);
    if (!info.regular)
        return false;
    return IsValidForDataSize(info.size);
}

bool Attribute::IsValidForDataSize(std::uint64_t bytes) const {
    std::size_t n = m_ChNumbers.size();
    // Units, slopes and offsets must have exactly one entry per channel. Refusing n == 0 also
    // keeps the division below valid.
    if (n == 0 || n != m_Units.size() || n != m_Slopes.size() || n != m_Offsets.size())
        return false;
    if (m_SampleCount < 1)
        return false;
    // A data file longer than the header says (a recording cut short by a crash keeps
    // rows its last header does not name yet): the header's rows are the recording.
    std::uint64_t rows = bytes / ElementSize(m_DataType) / n;
    if (rows < static_cast<std::uint64_t>(m_SampleCount))
        return false;
    return m_StartTimeValid && !m_SegmentsOverflow && m_SeriesCount > 0 && m_Rate > 0.0;
}

std::string Attribute::GetDataFilePath(std::string_view name) const {
    std::string title = GetFileTitleExt(name);
    std::size_t dot = title.rfind('.');
    // Only a header extension, in any case, is exchanged; other names keep theirs. The folder is
    // always the header's.
    if (dot != std::string::npos && MbEqualsNoCase(std::string_view(title).substr(dot), ".HDR"))
        title.replace(dot, std::string::npos, ".DAT");
    return FolderOf(m_HeaderPath) + title;
}

std::string Attribute::GetPathInHeaderFolder(std::string_view name) const {
    return FolderOf(m_HeaderPath) + GetFileTitleExt(name);
}

void Attribute::SetDataType(std::string_view text) {
    // A word that is not recognised leaves m_DataType alone, which after Clear means Integer.
    std::string t = MbToUpperAscii(Trim(text));
    if (t == "INTEGER")
        m_DataType = EFileType::Integer;
    else if (t == "FLOAT")
        m_DataType = EFileType::Float;
    else if (t == "LONG")
        m_DataType = EFileType::Long;
    else if (t == "DOUBLE")
        m_DataType = EFileType::Double;
}

int Attribute::GetChIndex(int number) const {
    // Cut to 16 bits like the stored numbers. With duplicates the first index is returned, and -1
    // means the channel is not listed.
    auto n = static_cast<std::uint16_t>(number);
    for (std::size_t i = 0; i < m_ChNumbers.size(); ++i)
        if (m_ChNumbers[i] == n)
            return static_cast<int>(i);
    return -1;
}

std::string Attribute::GetChUnit(int number) const {
    int i = GetChIndex(number);
    // The unit list can be shorter than the channel list when the header did not pass the check,
    // hence the second test.
    if (i < 0 || static_cast<std::size_t>(i) >= m_Units.size())
        return {};
    return m_Units[static_cast<std::size_t>(i)];
}

std::string Attribute::GetChLine(int number) const {
    // Searches the collected lines directly, so it also answers for channels that SERIES does not
    // name; the first matching line counts.
    auto n = static_cast<std::uint16_t>(number);
    for (const std::string& line : m_ChLines)
        if (ChannelLineNumber(line) == n)
            return line;
    return {};
}

// Takes a position in the channel list, as GetChIndex returns it, not a channel number. Out of
// range gives 0.
double Attribute::GetSlope(std::size_t index) const { return index < m_Slopes.size() ? m_Slopes[index] : 0.0; }

double Attribute::GetYOffset(std::size_t index) const {
    return index < m_Offsets.size() ? m_Offsets[index] : 0.0;
}
