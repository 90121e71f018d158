// The in-memory model of a recording header (".hdr"): filled from the
// header's lines, it tells whether the header agrees with its data file
// (".dat") and offers the channel list, units, slopes and offsets, marks and
// pauses. Headers of this system and of the VM-3 and RQ-25 recorders are read.
// Headers are written elsewhere; BuildLines does nothing.
//
// The caller sets m_HeaderPath before ParseLines: the data file and the files
// of marks are looked for in the header's folder. Names written by the
// recorder are found there case-insensitively when the exact name is missing.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/CCommonScale.h"
#include "model/CMPObject.h"
#include "model/CTextFile.h"
#include "model/Helpers.h"

// Sample type of a whole data file (FILE_TYPE).
enum class EFileType { Integer = 0, Float = 1, Long = 2, Double = 3 };

// Bytes of one sample: 2 for INTEGER, 4 for FLOAT and LONG, 8 for DOUBLE.
std::size_t ElementSize(EFileType type);
// "INTEGER", "FLOAT", "LONG", "DOUBLE".
const char* FileTypeText(EFileType type);

// Number of a channel line: the line (leading white space already removed)
// starts with "CH" and digits, or "CH_" and digits, whose value as a 16-bit
// number is above 0. Returns 0 for any other line.
std::uint16_t ChannelLineNumber(std::string_view line);

// A decimal real as the header and template readers take it: leading white
// space, then the longest number; no number, infinities and NaN give 0.
double ReadDecimalReal(std::string_view text);

// One time segment of a recording made in segments.
struct SSegment {
    std::int64_t firstSample = 0;
    std::time_t start = 0;
};

struct SChLimit {
    double min = 0.0;
    double max = 0.0;
};

class Attribute : public CTextFile {
public:
    bool ParseLines(std::vector<std::string>& lines) override;
    void BuildLines(std::vector<std::string>&) const override {}
    // Sets the header path and reads the header as ReadSmallTextLines does
    // (a regular file of at most 16 MiB); "<full path>:Unexpected file
    // format." when it is not valid.
    std::string Read(const std::string& path, bool wait = false) override;

    // Clears everything but the header path.
    void Clear();

    // Looks for the data file (FILENAME, else the header's name with ".DAT",
    // else the same with a "d" in front) and tests the header against it; the
    // path found is kept in m_DataFilePath.
    bool IsValid();
    // The count, size, time and rate tests against a data file of `bytes`. The
    // file must hold at least the header's rows (NUM_SAMPS); rows after them
    // (left by a crash before the header named them) are not part of the
    // recording.
    bool IsValidForDataSize(std::uint64_t bytes) const;

    // The name and extension of `name` in the header's folder; an extension
    // ".HDR" (any case) becomes ".DAT".
    std::string GetDataFilePath(std::string_view name) const;
    // The name and extension of `name` in the header's folder.
    std::string GetPathInHeaderFolder(std::string_view name) const;
    // Trims and upper-cases text; "INTEGER", "FLOAT", "LONG" and "DOUBLE" set
    // the data type, any other text leaves it.
    void SetDataType(std::string_view text);

    // Index of the first channel of that number (16-bit compare), or -1.
    int GetChIndex(int number) const;
    // Unit of that channel, "" when the number or its unit is missing.
    std::string GetChUnit(int number) const;
    // First channel line of that number, "" when there is none.
    std::string GetChLine(int number) const;
    // Slope and offset by channel index (0 for an index out of range).
    double GetSlope(std::size_t index) const;
    double GetYOffset(std::size_t index) const;
    std::size_t GetElementSize() const { return ElementSize(m_DataType); }
    std::size_t GetChCount() const { return m_ChNumbers.size(); }
    const std::string& GetDataFilePath() const { return m_DataFilePath; }

    // Set by the caller before parsing.
    std::string m_HeaderPath;

    std::string m_DateText;
    std::string m_TimeText;
    std::time_t m_StartTime = 0;
    bool m_StartTimeValid = false;
    // Segments ended by an entry whose first sample is INT_MAX.
    std::vector<SSegment> m_Segments;
    int m_SegmentCount = 0;
    // The sample counts of the segments do not fit an int.
    bool m_SegmentsOverflow = false;
    EFileType m_DataType = EFileType::Integer;
    std::vector<double> m_Offsets;
    std::vector<double> m_Slopes;
    StringArray m_ChLines;
    std::vector<std::uint16_t> m_ChNumbers;
    int m_SeriesCount = -1;
    std::string m_DataSet;
    std::string m_Version;
    std::string m_HorzUnit;
    std::string m_FileTypeText;
    std::string m_DataFilePath;
    std::string m_MarkFilePath;
    std::string m_Device;
    StringArray m_Units;
    StringArray m_Ranges;
    std::int64_t m_SampleCount = -1;
    double m_Rate = -1.0;
    double m_TimeOffset = 0.0;
    double m_PauseInterval = -1.0;
    std::vector<std::unique_ptr<CMPObject>> m_Marks;
    std::vector<std::unique_ptr<CMPObject>> m_Pauses;
    StringArray m_Names;
    std::vector<SChLimit> m_Limits;
    std::vector<CCommonScale> m_CommonScales;
    std::string m_Comment1;
    std::string m_Comment2;
    std::string m_Comment3;

private:
    void ParseSeries(std::string_view value);
    void ExpandForeignMarks(StringArray& markTexts) const;
    void BuildMarks(const StringArray& markTexts);
    void BuildPauses(const StringArray& pauseTexts);
    void BuildSegments(const StringArray& times, const StringArray& counts);
    void ReadChannelLines();
    std::string ExistingFileInHeaderFolder(std::string_view name) const;
};
