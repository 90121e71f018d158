// Shared helpers of the recording-file tests: a temporary folder per test,
// byte and line helpers, the minimal recording and a header built the way the
// HDD recorder writes it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/CMPObject.h"
#include "model/Helpers.h"
#include "model/NumText.h"
#include "tests/support/TestLocale.h"

namespace dftest {

// Gives a test a scratch folder that lives as long as the test, and builds in memory the bytes and
// header lines of recordings to put there. Header lines are held without line ends in a vector, so
// a test can alter one with SetLine before JoinCrLf turns them into file text; sample words become
// bytes through Words. The UxxAt and F64At readers go the other way and pick numbers out of bytes
// read back. The fixture's methods share m_Dir, which SetUp must have filled before a path is
// built from it.
class TempDirTest : public ::testing::Test {
public:
    void SetUp() override {
        // mkdtemp overwrites the six X in place with a unique suffix, so this has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/qvdatafilesXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_Dir = tmpl;
    }
    void TearDown() override {
        // With an error code remove_all reports a failure there instead of throwing, so a folder
        // that can't be removed doesn't fail the test.
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
    }
    std::string Path(const std::string& name) const { return m_Dir + "/" + name; }
    void Put(const std::string& name, const std::string& bytes) const {
        // Binary mode keeps CR LF and sample bytes as given. An existing file of that name is
        // replaced, not appended to.
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string Get(const std::string& name) const {
        // A missing file reads as an empty string, just like an empty one; Exists tells the two
        // apart.
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool Exists(const std::string& name) const {
        std::error_code ec;
        // symlink_status looks at the entry itself and doesn't follow it, so a link whose target
        // is gone still counts as existing.
        return std::filesystem::exists(std::filesystem::symlink_status(Path(name), ec));
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_Dir))
            names.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order; sorting lets a test compare the result with a
        // literal list. Subfolders appear by name but are not entered.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string m_Dir;
};

inline std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string out;
    // The last line gets its CR LF too, and an empty list gives an empty string.
    for (const std::string& l : lines)
        out += l + "\r\n";
    return out;
}

// Little-endian 16-bit words as file bytes.
inline std::string Words(const std::vector<std::uint16_t>& words) {
    std::string out;
    for (std::uint16_t w : words) {
        // Low byte first: 0x7FFF becomes FF 7F.
        out += static_cast<char>(w & 0xFF);
        out += static_cast<char>(w >> 8);
    }
    return out;
}

inline std::uint32_t U32At(const std::string& bytes, std::size_t i) {
    std::uint32_t v = 0;
    // Runs from the highest byte down, so the bytes 01 02 00 00 give 0x0201 = 513. The cast to
    // unsigned char keeps bytes from 0x80 up from being sign-extended into the higher bits, and
    // at() throws when fewer than four bytes are left.
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | static_cast<unsigned char>(bytes.at(i + static_cast<std::size_t>(k)));
    return v;
}

inline std::uint64_t U64At(const std::string& bytes, std::size_t i) {
    // The low half comes first, at i, the high half at i + 4, so eight bytes must be there.
    return static_cast<std::uint64_t>(U32At(bytes, i)) | (static_cast<std::uint64_t>(U32At(bytes, i + 4)) << 32);
}

inline double F64At(const std::string& bytes, std::size_t i) {
    std::uint64_t u = U64At(bytes, i);
    double d;
    // Copies the bit pattern; a cast from u would convert the integer's value instead.
    std::memcpy(&d, &u, sizeof d);
    return d;
}

// The minimal recording: one INT16 and one INT32 channel, 3 words x 4 rows.
inline std::vector<std::string> MinimalHeader() {
    // SERIES, SLOPE, Y_OFFSET and VERT_UNITS have one entry per word, not per channel: CH_2(2) is
    // the second word of CH_2, with slope 1, offset 0 and a blank unit. NUM_SERIES 3 and NUM_SAMPS
    // 4 must stay in step with the 12 words of MinimalData.
    return {
        "DATASET rec0001_hdr",
        "VERSION 1",
        "DATE 03-05-2024",
        "TIME 14:03:09",
        "RATE  1000",
        "COMMENT1 m1",
        "COMMENT2 m2",
        "COMMENT3 a,b,c",
        "SERIES CH_1,CH_2,CH_2(2)",
        "SLOPE 1.000000e-003,2.000000e-003,1",
        "Y_OFFSET 0.000000e+000,-1.000000e-001,0",
        "VERT_UNITS V,kN, ",
        "NUM_SERIES 3",
        "HORZ_UNITS Sec",
        "STORAGE_MODE INTERLACED",
        "FILE_TYPE INTEGER",
        "X_OFFSET 0",
        "NUM_SAMPS 4",
        "FILENAME rec0001.dat",
        "MARK 2,14:03:09,,memo, with comma",
        "DATA",
        "DEVICE QV580",
        "END 4",
        "CH1 RANGE=10V,FILTER=OFF,NAME=Load,MIN=-10.000,MAX=10.000,FMT=0",
        "CH2 RANGE=CAN,FILTER=OFF,NAME=Speed,MIN=0.000,MAX=100.000,FMT=2",
        "CH2(2) RANGE=CAN,FILTER=OFF,NAME=Speed",
    };
}

// Rows of the minimal recording: {ch1, ch2 low, ch2 high}.
inline std::string MinimalData() {
    // The rows hold the sign and range edges: CH1 reads 1, -1, 32767, -32768, and CH2, joined as
    // high << 16 | low, reads 2, -1, -2147483648, -2147483647.
    return Words({0x0001, 0x0002, 0x0000, 0xFFFF, 0xFFFF, 0xFFFF, 0x7FFF, 0x0000, 0x8000, 0x8000, 0x0001, 0x8000});
}

// Replaces the first line starting with prefix (or appends when missing and
// `value` is not empty); an empty value removes the line.
inline void SetLine(std::vector<std::string>& lines, const std::string& prefix, const std::string& value) {
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        // The first match wins, so the prefix must be long enough: "DATA" would hit "DATASET
        // rec0001_hdr" before the DATA line. The value replaces the whole line and so has to
        // repeat the keyword.
        if (it->rfind(prefix, 0) == 0) {
            if (value.empty())
                lines.erase(it);
            else
                *it = value;
            // Leaving here also matters because erase has made the iterator invalid.
            return;
        }
    }
    if (!value.empty())
        lines.push_back(value);
}

// One channel as the HDD recorder describes it in a header.
struct SWriterChannel {
    int number = 1;
    std::string range = "10V";
    std::string filter = "OFF";
    std::string name;
    std::string unit;
    double gain = 1.0;
    double offset = 0.0;
    double scaleMin = -1.0;
    double scaleMax = 1.0;
    // Ignored for the word count when calc is set.
    int dataType = 0;    // FMT code; 2, 3 and 4 take a second word
    bool calc = false;   // calculated channel: no FILTER, no FMT
    // Decides for both: with pcal at 0 a nonzero mcal is not written either.
    double pcal = 0.0;   // PCAL/MCAL continuation when not 0
    double mcal = 0.0;
};

// The header lines in the order and formats the HDD recorder writes them.
inline std::vector<std::string> WriterHeaderLines(const std::string& headerName, const std::string& dataName,
                                                  unsigned long rows, double rate, unsigned long preTrigger,
                                                  const std::vector<SWriterChannel>& channels,
                                                  const std::vector<CMPObject>& marks,
                                                  const std::vector<CMPObject>& pauses) {
    std::vector<std::string> lines;
    std::string dataset = headerName;
    // Turns "rec0001.hdr" into "rec0001_hdr".
    std::replace(dataset.begin(), dataset.end(), '.', '_');
    lines.push_back("DATASET " + dataset);
    lines.push_back("VERSION 1");
    lines.push_back("DATE 03-05-2024");
    lines.push_back("TIME 14:03:09");
    // Rates below one per second are written as the time between rows: 0.5 gives "INTERVAL 2.000",
    // while 1000 gives "RATE  1000", padded to five places.
    lines.push_back(rate >= 1.0 ? FormatC("RATE %5.0f", rate) : FormatC("INTERVAL %5.3f", 1.0 / rate));
    lines.push_back("COMMENT1 first memo");
    lines.push_back("COMMENT2 second memo");
    lines.push_back("COMMENT3 t1,t2,t3");
    std::string series, slope, offset, units;
    int words = 0;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const SWriterChannel& c = channels[i];
        // Must agree with the CHn(2) lines written at the end. Channels 1 (type 0) and 2 (type 2)
        // give the series "CH_1,CH_2,CH_2(2)" and three words; the second word gets the neutral
        // slope 1 and offset 0.
        bool two = !c.calc && c.dataType >= 2;
        std::string sep = i ? "," : "";
        series += sep + FormatC("CH_%d", c.number) + (two ? FormatC(",CH_%d(2)", c.number) : "");
        slope += sep + FormatC("%e", c.gain) + (two ? ",1" : "");
        offset += sep + FormatC("%e", c.offset) + (two ? ",0" : "");
        units += sep + (c.unit.empty() ? std::string(" ") : c.unit) + (two ? ", " : "");
        words += two ? 2 : 1;
    }
    lines.push_back("SERIES " + series);
    lines.push_back("SLOPE " + slope);
    lines.push_back("Y_OFFSET " + offset);
    lines.push_back("VERT_UNITS " + units);
    lines.push_back(FormatC("NUM_SERIES %i", words));
    lines.push_back("HORZ_UNITS Sec");
    lines.push_back("STORAGE_MODE INTERLACED");
    lines.push_back("FILE_TYPE INTEGER");
    // The test for 0 also keeps the unsigned preTrigger - 1 from wrapping. With 101 rows before
    // the trigger at rate 1000 the line is "X_OFFSET -0.100,100".
    if (preTrigger > 0)
        lines.push_back(FormatC("X_OFFSET -%5.3f,%lu", static_cast<double>(preTrigger - 1) / rate, preTrigger - 1));
    else
        lines.push_back("X_OFFSET 0");
    lines.push_back(FormatC("NUM_SAMPS %lu", rows));
    lines.push_back("FILENAME " + dataName);
    // Positions come in without the pre-trigger rows and are written counted from the first row of
    // the file: position 2 with preTrigger 100 becomes 102. Pauses are shifted the same way.
    for (const CMPObject& m : marks)
        lines.push_back(FormatC("MARK %lu,%s,%s,%s", static_cast<unsigned long>(m.m_Position + preTrigger),
                                m.m_TimeText.c_str(), m.m_File.c_str(), m.m_Memo.c_str()));
    for (const CMPObject& p : pauses)
        lines.push_back(FormatC("PAUSE %lu,%s,%s,%s", static_cast<unsigned long>(p.m_Position + preTrigger),
                                p.m_TimeText.c_str(), p.m_File.c_str(), p.m_Memo.c_str()));
    lines.push_back("DATA");
    lines.push_back("DEVICE QV580");
    lines.push_back(FormatC("END %lu", rows));
    for (const SWriterChannel& c : channels) {
        if (c.calc) {
            lines.push_back(FormatC("CH%d RANGE=%s,NAME=%s,MIN=%5.3f,MAX=%5.3f", c.number, c.range.c_str(),
                                    c.name.c_str(), c.scaleMin, c.scaleMax));
            // Skips the PCAL and second-word lines as well, so a calculated channel has one line
            // whatever its dataType.
            continue;
        }
        std::string line = FormatC("CH%d RANGE=%s,FILTER=%s,NAME=%s,MIN=%5.3f,MAX=%5.3f,FMT=%d", c.number,
                                   c.range.c_str(), c.filter.c_str(), c.name.c_str(), c.scaleMin, c.scaleMax,
                                   c.dataType);
        if (c.pcal != 0.0)
            line += FormatC(",PCAL=%5.3f,MCAL=%e", c.pcal, c.mcal);
        lines.push_back(line);
        // Calculated channels have already left the loop body, so this is the same condition as
        // `two` above.
        if (c.dataType >= 2)
            lines.push_back(FormatC("CH%d(2) RANGE=%s,FILTER=%s,NAME=%s", c.number, c.range.c_str(),
                                    c.filter.c_str(), c.name.c_str()));
    }
    return lines;
}

} // namespace dftest
