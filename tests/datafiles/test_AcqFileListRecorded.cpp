// The folder listing of recording headers gives, field for field and row for row,
// what it gave when these results were recorded: headers as the recorder writes them,
// damaged copies of every line, Shift-JIS and UTF-8 texts, odd line ends and names,
// the sorting of every column both ways under the three narrow code pages, and the
// decimal-comma locale.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "datafiles/AcqFileList.h"
#include "datafiles/RecFileIo.h"
#include "model/NumText.h"
#include "tests/datafiles/DataFilesTestSupport.h"
#include "tests/support/CodePageScope.h"
#include "tests/support/RecordedResults.h"
#include "tests/support/TestLocale.h"

namespace acq_recorded {

// The lines of a header as the HDD recorder writes it.
const char* const kHeaderLines[] = {
    "DATASET rec_hdr",
    "VERSION 1",
    "DATE 03-05-2024",
    "TIME 14:03:09",
    "RATE  1000",
    "COMMENT1 memo one",
    "COMMENT2 memo two",
    "COMMENT3 a,b,c",
    "SERIES CH_1,CH_2,CH_3,CH_4",
    "SLOPE 1.000000e-003,1.000000e-003,1.000000e-003,1.000000e-003",
    "VERT_UNITS V,V,V,V",
    "NUM_SERIES 4",
    "INTERVAL 0.5",
    "FILE_TYPE INTEGER",
    "NUM_SAMPS 1000",
    "FILENAME rec.dat",
    "DATA",
    "END 1000",
    "CH1 RANGE=10V,FILTER=OFF,NAME=Channel 1,MIN=-10.000,MAX=10.000,FMT=0",
};

// Whole headers that are not damaged copies: every key spelled some other way.
const char* const kHeaders[] = {
    "DATE 01-02-2006\r\nTIME 10:00:00\r\nRATE 100\r\n",
    "  DATE\t01-02-2006\r\n\tRATE 100 \r\n",
    "date 01-02-2006\r\nRATE 100\r\n",
    "DATE 01-02-2006\r\r\nTIME 1\r\r\r\nRATE 100\r\rCOMMENT1 x\n",
    "DATE 01-02-2006\nDATE \nRATE 7\nRATE  8\n",
    "RATE   \r\n",
    "RATE\r\n",
    "RATE 5",
    "INTERVAL 2.000\r\n",
    "INTERVAL 0\r\n",
    "INTERVAL -1\r\n",
    "INTERVAL abc\r\n",
    "INTERVAL 1e999\r\n",
    "INTERVAL 4.9e-324\r\n",
    "INTERVAL  0.001 s\r\n",
    "INTERVAL 3\r\nRATE \r\n",
    "RATE 10\r\nINTERVAL 3\r\n",
    "INTERVAL 3\r\nINTERVAL 0,5\r\n",
    "COMMENT3 \x83\x65\x83\x58\x83\x67,\x82\x60,\x5c\r\nCOMMENT1 \x93\xfa\x96\x7b\r\nRATE 1\r\n",
    "COMMENT2 \xe6\x97\xa5\xe6\x9c\xac\r\nRATE 1\r\n",
    "COMMENT4 x\r\nCOMMENT10 y\r\nCOMMENT1  two blanks\r\nRATE 1\r\n",
    "TIMER 5\r\nRATES 5\r\nDATES x\r\nTIME_ZONE x\r\n",
    "\r\n\r\n",
    "",
};

const std::string kAlphabet = std::string(" \t\r\n:,.-0159ADEIMNORT_") + "\x81\x83\x5c\xe6\x97" + std::string(1, '\0');

constexpr int kCopies = 12;

void Dump(qvtest::CResultDigest& d, bool ok, const SAcqFileInfo& info)
{
    d.Int(ok ? 1 : 0);
    d.Text(info.fileName);
    d.Text(info.date);
    d.Text(info.time);
    d.Text(info.testInfo);
    d.Text(info.memo1);
    d.Text(info.memo2);
    d.Text(info.rate);
}

std::string JoinHeader(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

// The texts of the headers: the recorder's header, every line of it damaged in
// kCopies ways, and the whole headers above.
std::vector<std::string> HeaderTexts()
{
    std::vector<std::string> texts;
    const std::vector<std::string> base(std::begin(kHeaderLines), std::end(kHeaderLines));
    texts.push_back(JoinHeader(base));
    for (std::size_t i = 0; i < base.size(); ++i) {
        qvtest::CLineDamage damage(7000 + i);
        for (int k = 0; k < kCopies; ++k) {
            std::vector<std::string> lines = base;
            lines[i] = damage.Damage(lines[i], kAlphabet);
            texts.push_back(JoinHeader(lines));
        }
    }
    for (const char* h : kHeaders) texts.emplace_back(h);
    static const char kWithNul[] = "COMMENT1 a\0b\r\nRATE 1\r\n";
    texts.emplace_back(kWithNul, sizeof kWithNul - 1);
    return texts;
}

// Rows whose texts sort in every way the comparison knows: case, code-page
// characters whose second byte is a letter, lone lead bytes, texts longer than
// the compared bytes, equal texts (whose order must stay).
std::vector<SAcqFileInfo> SortRows()
{
    const char* const texts[] = {
        "abc", "ABC", "Abd", "ab", "", " ", "a b", "a\tb", "_x", "[x", "`x", "{x", "Zz", "zZ",
        "\x82\x60", "\x82\x81", "\x82\x61x", "\x81\x40", "\x81\x7f", "\x81", "\x81,", "\x81\x40" "A",
        "\x83\x41", "\x83\x61", "\x83" "a", "\x83" "A", "\xe6\x97\xa5", "\xe6\x97", "\xc3\xa9", "\xc3\x89",
        "\xc3", "\x80", "\xff", "\xa0\xa1", "01-02-2006 10:00:00", "12-31-2005 14:03:09", "1000", "900",
        " 1000", "0.5",
    };
    std::vector<SAcqFileInfo> rows;
    int n = 0;
    for (const char* t : texts) {
        for (int twice = 0; twice < 2; ++twice) {
            SAcqFileInfo r;
            r.fileName = std::string(t) + (twice ? "" : ".hdr");
            r.date = t;
            r.time = twice ? t : "";
            r.testInfo = std::string(t) + "," + std::to_string(n % 3);
            r.memo1 = twice ? std::string(t) : std::string(t) + t;
            r.memo2 = std::to_string(n);
            r.rate = t;
            rows.push_back(r);
            ++n;
        }
    }
    // Long texts: equal in their first 200 bytes, and a character across the 200th byte.
    const std::string a(199, 'a');
    const std::string longTexts[] = {a + "a1", a + "A0", a + "\x82\x60", a + "\x82\x61", a + "b",
                                     std::string(201, '\x82'), std::string(200, 'x') + "\x82"};
    for (const std::string& t : longTexts) {
        SAcqFileInfo r;
        r.fileName = t;
        r.date = t.substr(0, 150);
        r.time = t.substr(150);
        r.testInfo = t;
        r.memo1 = t;
        r.memo2 = t;
        r.rate = t;
        r.memo2 += std::to_string(n++);
        rows.push_back(r);
    }
    return rows;
}

std::uint64_t SortDigest()
{
    qvtest::CResultDigest d;
    const std::vector<SAcqFileInfo> rows = SortRows();
    for (CodePage cp : {CodePage::Cp932, CodePage::Utf8, CodePage::SingleByte}) {
        qvtest::CodePageScope scope(cp);
        for (int c = 0; c < kAcqColumnCount; ++c) {
            for (bool ascending : {true, false}) {
                std::vector<SAcqFileInfo> sorted = rows;
                SortAcqFiles(sorted, static_cast<EAcqColumn>(c), ascending);
                for (const SAcqFileInfo& r : sorted) Dump(d, true, r);
                // Sorting again keeps equal rows where they are.
                SortAcqFiles(sorted, static_cast<EAcqColumn>((c + 1) % kAcqColumnCount), !ascending);
                for (const SAcqFileInfo& r : sorted) d.Text(r.memo2);
            }
        }
    }
    return d.Value();
}

class AcqFileListRecordedTest : public dftest::TempDirTest {
protected:
    // Digests of the parsed headers, of a listed folder and of the sorting.
    std::vector<std::uint64_t> Digests()
    {
        std::vector<std::uint64_t> out;
        const std::vector<std::string> texts = HeaderTexts();
        {
            qvtest::CResultDigest d;
            for (const std::string& t : texts) {
                SAcqFileInfo info;
                const bool ok = ParseAcqFileInfo(t, info);
                Dump(d, ok, info);
            }
            out.push_back(d.Value());
        }
        // The same headers as files of one folder, beside names and files that are no headers.
        const std::string folder = Path("list");
        std::filesystem::create_directories(folder);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const char* const ext[] = {".hdr", ".HDR", ".Hdr", ".hdr.bak", ".txt", "hdr"};
            std::ofstream(folder + "/r" + std::to_string(1000 + i) + ext[i % 7 == 6 ? i % 6 : 0], std::ios::binary)
                << texts[i];
        }
        std::ofstream(folder + "/\x83\x65\x83\x58\x83\x67.hdr", std::ios::binary) << texts[0];
        std::ofstream(folder + "/.hidden.hdr", std::ios::binary) << texts[0];
        std::ofstream(folder + "/x.hDr", std::ios::binary) << texts[0];
        std::ofstream(folder + "/empty.hdr", std::ios::binary);
        std::filesystem::create_directories(folder + "/dir.hdr");
        EXPECT_EQ(::mkfifo((folder + "/pipe.hdr").c_str(), 0600), 0);
        std::filesystem::create_symlink("r1000.hdr", folder + "/link.hdr");
        std::filesystem::create_symlink("missing.hdr", folder + "/dangling.hdr");
        {
            qvtest::CResultDigest d;
            for (CodePage cp : {CodePage::Cp932, CodePage::Utf8, CodePage::SingleByte}) {
                qvtest::CodePageScope scope(cp);
                const std::vector<SAcqFileInfo> rows = ListAcqFiles(folder);
                d.Int(static_cast<long long>(rows.size()));
                for (const SAcqFileInfo& r : rows) Dump(d, true, r);
                std::vector<SAcqFileInfo> withSlash = ListAcqFiles(folder + "/");
                EXPECT_EQ(withSlash.size(), rows.size());
                SAcqFileInfo one;
                Dump(d, ReadAcqFileInfo(folder + "/r1001.hdr", one), one);
                Dump(d, ReadAcqFileInfo(folder + "/pipe.hdr", one), one);
                Dump(d, ReadAcqFileInfo(folder + "/dir.hdr", one), one);
            }
            out.push_back(d.Value());
        }
        out.push_back(SortDigest());
        return out;
    }
};

// Recorded from the listing before its header lines were matched by their first
// byte and its rows sorted by precomputed keys: the parsed headers, a listed
// folder, the sorting.
const std::uint64_t kRecorded[] = {
    0x3639b4b9b3dea2adull,
    0x0ba5d481813ad4ecull,
    0x6aa082038fe35bbdull,
};

void ExpectRecorded(const std::vector<std::uint64_t>& got)
{
    std::ostringstream table;
    for (std::uint64_t v : got) table << qvtest::DigestHex(v) << ", ";
    ASSERT_EQ(got.size(), std::size(kRecorded)) << "digests now: " << table.str();
    const char* const what[] = {"parsed headers", "listed folder", "sorting"};
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], kRecorded[i]) << "the results of the " << what[i] << " changed; digests now: "
                                        << table.str();
}

} // namespace acq_recorded

using acq_recorded::AcqFileListRecordedTest;

TEST_F(AcqFileListRecordedTest, SameResultsAsRecorded) { acq_recorded::ExpectRecorded(Digests()); }

TEST_F(AcqFileListRecordedTest, SameResultsUnderADecimalCommaLocale)
{
    qvtest::DecimalCommaLocale comma;
    acq_recorded::ExpectRecorded(Digests());
}
