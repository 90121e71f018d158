// Sample-type unification: the target type, the bytes of every conversion,
// the header rewrite, headers whose codes disagree with their rows, streaming
// in blocks, and failures that leave nothing behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "datafiles/DataConversion.h"
#include "model/OwnFiles.h"
#include "tests/datafiles/DataFilesTestSupport.h"
#include "tests/support/CScriptedUi.h"

namespace {

using dftest::MinimalData;
using dftest::MinimalHeader;
using dftest::SetLine;
using dftest::Words;

// Offers two ways to an Attribute: Parse reads header lines, while Model fills in just the few
// fields that the block conversion tests need.
class DataConversionTest : public dftest::TempDirTest {
protected:
    // Clears the hook before the folder is removed; it refers to locals of the test that set it
    // and would otherwise still be called.
    void TearDown() override {
        SetFileFaultHook({});
        TempDirTest::TearDown();
    }
    // Takes the lines by value, so the caller's copy stays as it was for the later call to
    // UnifyDataFormat. The header path is set first, as it tells which folder the recording is in.
    bool Parse(Attribute& a, std::vector<std::string> lines) {
        a.m_HeaderPath = Path("rec0001.hdr");
        return a.ParseLines(lines);
    }
    // A model of a data file of `words` INT-coded words per row, without a header.
    Attribute Model(std::size_t words, std::int64_t rows, const std::string& dataName) {
        // The length of m_ChNumbers stands for the words per row; the values are all 1 because
        // these tests pass the sample codes separately. The row count is what the header claims,
        // which may differ from the file.
        Attribute a;
        a.m_HeaderPath = Path("x.hdr");
        a.m_ChNumbers.assign(words, 1);
        a.m_SampleCount = rows;
        a.m_DataFilePath = Path(dataName);
        return a;
    }
};

// Runs ConvertRows in one call on data in memory. Rows come from the input size, and the output
// has one element per code: 8 bytes at 4 words are one row, and three codes to LONG give 12 bytes.
// An incomplete row is dropped by the division.
std::string Convert(const std::string& in, std::size_t words, const std::vector<std::uint16_t>& codes,
                    EFileType target) {
    std::size_t rows = in.size() / (words * 2);
    std::string out(rows * codes.size() * ElementSize(target), '\0');
    ConvertRows(reinterpret_cast<const std::uint8_t*>(in.data()), rows, words, codes, target,
                reinterpret_cast<std::uint8_t*>(out.data()));
    return out;
}

// Gives the bit pattern through memcpy, which avoids reading a float through a pointer of another
// type.
std::uint32_t FloatBits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

} // namespace

TEST_F(DataConversionTest, TargetType) {
    // The target must hold every value exactly. LONG takes 16-bit and INT32 samples; UINT32
    // exceeds it and needs DOUBLE. FLOAT holds 16-bit integers, but its 24-bit significand cannot
    // hold all 32-bit ones, so {2, 4} goes to DOUBLE. With INT16 alone, or no channels, there is
    // no target.
    struct SCase {
        std::vector<std::uint16_t> codes;
        std::optional<EFileType> target;
    } cases[] = {
        {{0, 2, 0}, EFileType::Long}, {{1, 4}, EFileType::Float},  {{2, 4}, EFileType::Double},
        {{3}, EFileType::Double},     {{1}, EFileType::Long},      {{0, 0}, std::nullopt},
        {{2, 3, 1}, EFileType::Double}, {{4, 0}, EFileType::Float}, {{}, std::nullopt},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(ChooseUnifyTarget(c.codes), c.target) << ::testing::PrintToString(c.codes);
}

TEST_F(DataConversionTest, ConversionBytes) {
    // Codes 0, 2, 0: words FFFF 0001 8000 7FFF, the INT32 being 0x80000001.
    std::string in = Words({0xFFFF, 0x0001, 0x8000, 0x7FFF});
    // Code 2 takes two words, low word first: 0001 and 8000 make 0x80000001. The four input words
    // therefore give three output samples.
    std::string out = Convert(in, 4, {0, 2, 0}, EFileType::Long);
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(dftest::U32At(out, 0), 0xFFFFFFFFu);
    EXPECT_EQ(dftest::U32At(out, 4), 0x80000001u);
    EXPECT_EQ(dftest::U32At(out, 8), 0x00007FFFu);

    // UINT16 and FLOAT32 to FLOAT: NaN and infinity bits stay as they were.
    in = Words({0xFFFF, 0x0000, 0x7FC0, 0x0001, 0x7F80, 0x0000, 0x7F80});
    // One word for code 1 and two for each code 4 make the seven words.
    out = Convert(in, 7, {1, 4, 4, 4}, EFileType::Float);
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(dftest::U32At(out, 0), FloatBits(65535.0f));
    EXPECT_EQ(dftest::U32At(out, 4), 0x7FC00000u);
    // Arithmetic on a signalling NaN may turn it into a quiet one, so this holds just if the bits
    // are copied without being computed with.
    EXPECT_EQ(dftest::U32At(out, 8), 0x7F800001u); // a signalling NaN too
    EXPECT_EQ(dftest::U32At(out, 12), 0x7F800000u);

    // INT32, UINT32 and FLOAT32 to DOUBLE.
    in = Words({0xFFFF, 0xFFFF, 0x0000, 0x8000, 0x0000, 0x3FC0, 0x8000, 0x0001});
    // The words used are 2+2+2+1+1 = 8. FFFFFFFF as UINT32 is 4294967295, 80000000 as INT32 is
    // -2147483648, and 3FC00000 as FLOAT32 is 1.5.
    out = Convert(in, 8, {3, 2, 4, 0, 1}, EFileType::Double);
    ASSERT_EQ(out.size(), 40u);
    EXPECT_EQ(dftest::F64At(out, 0), 4294967295.0);
    EXPECT_EQ(dftest::F64At(out, 8), -2147483648.0);
    EXPECT_EQ(dftest::F64At(out, 16), 1.5);
    EXPECT_EQ(dftest::F64At(out, 24), -32768.0);
    EXPECT_EQ(dftest::F64At(out, 32), 1.0);

    // INT16 sign-extends and UINT16 zero-extends into LONG.
    out = Convert(Words({0x8000, 0xFFFF}), 2, {0, 1}, EFileType::Long);
    EXPECT_EQ(dftest::U32At(out, 0), 0xFFFF8000u);
    EXPECT_EQ(dftest::U32At(out, 4), 0x0000FFFFu);
}

TEST_F(DataConversionTest, FmtFieldRule) {
    // A code counts when a comma-separated field after the first one starts with FMT=, with blanks
    // around it allowed. An empty value reads as 0. The result is wider than 16 bits, so -1 and
    // 65536 reach the caller as written and can be refused.
    struct SCase {
        const char* line;
        bool found;
        long long code;
    } cases[] = {
        {"CH1 RANGE=10V,FILTER=OFF,NAME=x,FMT=2", true, 2},
        {"CH1 RANGE=10V, FMT= 3,NAME=x", true, 3},
        {"CH1 RANGE=10V,NAME=xFMT=2", false, 0}, // inside a name: no field of its own
        {"CH1 FMT=2,NAME=x", false, 0},          // the first field starts with CH1
        {"CH1 RANGE=1V,FMT=,NAME=x", true, 0},
        {"CH1 RANGE=1V,FMT=-1", true, -1},
        {"CH1 RANGE=1V,FMT=65536", true, 65536},
    };
    for (const SCase& c : cases) {
        // Starts at 0 because the rows without a field expect 0 to be left there.
        long long code = 0;
        EXPECT_EQ(FindFmtField(c.line, code), c.found) << c.line;
        EXPECT_EQ(code, c.code) << c.line;
    }
    std::vector<std::string> lines = MinimalHeader();
    EXPECT_TRUE(NeedsUnifying(lines));
    // The name contains FMT=2, yet the real field says 0. Taking the code from the name would
    // start a conversion that the data does not need.
    SetLine(lines, "CH2 ", "CH2 RANGE=CAN,FILTER=OFF,NAME=xFMT=2,FMT=0");
    EXPECT_FALSE(NeedsUnifying(lines));
    SetLine(lines, "CH2 ", "CH2 RANGE=CAN,FMT=65536");
    EXPECT_TRUE(NeedsUnifying(lines)); // not read as 16 bits: refused later, never taken as 0
}

TEST_F(DataConversionTest, HeaderRewrite) {
    // CH1 is a two-word channel, so the second item of each list belongs to its upper word. The
    // last line contains FMT=2 but describes no channel and must stay as it is.
    std::vector<std::string> lines = {
        "SERIES CH_1,CH_1(2),CH_2",
        "SLOPE 1.000000e-003,1,2.000000e-003",
        "Y_OFFSET 5.000000e-001,0,0.000000e+000",
        "VERT_UNITS kN, ,V",
        "NUM_SERIES 3",
        "FILE_TYPE INTEGER",
        "CH1 RANGE=CAN,FILTER=OFF,NAME=Speed,MIN=0.000,MAX=100.000,FMT=2,PCAL=1.000,MCAL=4.000000e-005",
        "CH1(2) RANGE=CAN,FILTER=OFF,NAME=Speed",
        "  CH2 RANGE=10V,FILTER=OFF,NAME=Load,MIN=-1.000,MAX=1.000,FMT=0",
        "COMMENT1 FMT=2",
    };
    std::vector<std::uint16_t> codes;
    ASSERT_TRUE(StripFmtCodes(lines, codes));
    // One code per channel, not per word: three SERIES items give two codes.
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{2, 0}));
    // The codes tell which items to drop. Code 2 covers items 0 and 1 and code 0 covers item 2, so
    // item 1 goes from every list, NUM_SERIES falls to 2 and the remaining numbers keep their
    // text.
    ThinHeaderLines(lines, codes, EFileType::Long);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "SERIES CH_1,CH_2",
                         "SLOPE 1.000000e-003,2.000000e-003",
                         "Y_OFFSET 5.000000e-001,0.000000e+000",
                         "VERT_UNITS kN,V",
                         "NUM_SERIES 2",
                         "FILE_TYPE LONG",
                         "CH1 RANGE=CAN,FILTER=OFF,NAME=Speed,MIN=0.000,MAX=100.000,PCAL=1.000,MCAL=4.000000e-005",
                         "CH2 RANGE=10V,FILTER=OFF,NAME=Load,MIN=-1.000,MAX=1.000",
                         "COMMENT1 FMT=2",
                     }));
}

TEST_F(DataConversionTest, CodesThatDisagreeWithTheSeriesAreRefused) {
    // The channel lines, their codes and the SERIES items must describe the same words in a row.
    // Accepting a mismatch would shift the words of all later channels, so each edit breaks one of
    // these relations.
    struct SCase {
        const char* name;
        std::function<void(std::vector<std::string>&)> edit;
    } cases[] = {
        {"missing second-word line", [](auto& l) { SetLine(l, "CH2(2) ", ""); }},
        {"extra second-word line", [](auto& l) { l.push_back("CH2(2) RANGE=CAN"); }},
        {"code 7", [](auto& l) { SetLine(l, "CH1 ", "CH1 RANGE=10V,FMT=7"); }},
        {"code -1", [](auto& l) { SetLine(l, "CH1 ", "CH1 RANGE=10V,FMT=-1"); }},
        {"code 65536", [](auto& l) { SetLine(l, "CH1 ", "CH1 RANGE=10V,FMT=65536"); }},
        {"32-bit code on a one-word channel",
         [](auto& l) {
             // The added CH1(2) line makes the lines fit code 2, so the fault shows just in
             // SERIES, which lists CH_1 once. In the later SERIES case the count of three is
             // right, but the item after CH_2 is not CH_2(2).
             SetLine(l, "CH1 ", "CH1 RANGE=10V,FMT=2");
             l.push_back("CH1(2) RANGE=10V");
         }},
        {"channel line outside SERIES", [](auto& l) { l.push_back("CH5 RANGE=1V,FMT=0"); }},
        {"second-word line of another channel",
         [](auto& l) { SetLine(l, "CH2(2) ", "CH3(2) RANGE=CAN"); }},
        {"SERIES without its second item", [](auto& l) { SetLine(l, "SERIES ", "SERIES CH_1,CH_2,CH_3"); }},
        {"no SERIES", [](auto& l) { SetLine(l, "SERIES ", ""); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = MinimalHeader();
        c.edit(lines);
        const std::vector<std::string> before = lines;
        // The 9 is a marker: a refused call must not even clear the output list.
        std::vector<std::uint16_t> codes = {9};
        EXPECT_FALSE(StripFmtCodes(lines, codes));
        // The check has to finish before the first edit, since a header with some codes removed
        // could no longer be interpreted.
        EXPECT_EQ(lines, before);
        EXPECT_EQ(codes, std::vector<std::uint16_t>{9});
    }
}

TEST_F(DataConversionTest, UnifyConvertsIntoATemporaryAndRewritesTheLines) {
    Put("rec0001.dat", MinimalData());
    CScriptedUi ui;
    std::vector<std::string> lines = MinimalHeader();
    Attribute a;
    ASSERT_TRUE(Parse(a, lines));
    std::string tempPath;
    {
        // The scope ends without a commit, which lets the test see the temporary disappear with
        // its owner.
        CTempFile converted;
        ASSERT_TRUE(UnifyDataFormat(a, lines, converted));
        tempPath = converted.Path();
        // The temporary lies beside the recording, so that a rename can later put it in place;
        // rename works within one file system.
        EXPECT_EQ(FolderOf(tempPath), m_Dir + "/");
        // An own temporary: the prefix and this process's id in its name.
        EXPECT_EQ(NameOf(tempPath).rfind(".FMT.", 0), 0u);
        EXPECT_EQ(ownfiles::OwnerOf(NameOf(tempPath)), static_cast<long>(::getpid()));
        // Flushed and closed before the file is read back below.
        ASSERT_EQ(converted.SyncAndClose(), 0);
        std::string out = Get(NameOf(tempPath));
        ASSERT_EQ(out.size(), 4u * 2 * 4);
        // Row by row, channel 1 then channel 2: (1, 2), (-1, -1), (32767, INT32_MIN), (-32768,
        // INT32_MIN + 1). The extremes show that signs survive in both widths.
        const std::int32_t expected[] = {1, 2, -1, -1, 32767, INT32_MIN, -32768, INT32_MIN + 1};
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_EQ(static_cast<std::int32_t>(dftest::U32At(out, i * 4)), expected[i]) << i;
        EXPECT_EQ(Get("rec0001.dat"), MinimalData()); // the recording is untouched until committed
    }
    EXPECT_FALSE(Exists(NameOf(tempPath))); // not committed: removed
    // The Attribute is updated along with the lines, so the caller need not parse again: three
    // word columns have become two channels.
    EXPECT_EQ(a.m_DataType, EFileType::Long);
    EXPECT_EQ(a.m_ChNumbers, (std::vector<std::uint16_t>{1, 2}));
    EXPECT_EQ(a.m_SeriesCount, 2);
    EXPECT_EQ(a.m_Units, (StringArray{"V", "kN"}));
    EXPECT_EQ(a.m_Names, (StringArray{"Load", "Speed"}));
    // The model keeps naming the recording's own data file, not the temporary, whose name is gone
    // after a commit or a removal.
    EXPECT_EQ(a.GetDataFilePath(), Path("rec0001.dat"));
    // 4 rows x 2 channels x 4 bytes = 32, the size of the converted file.
    EXPECT_TRUE(a.IsValidForDataSize(32));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "FILE_TYPE LONG"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CH2 RANGE=CAN,FILTER=OFF,NAME=Speed,MIN=0.000,MAX=100.000"),
              lines.end());
    EXPECT_EQ(ui.MessageCount(), 0u);
    auto progress = ui.Progresses();
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].messages, std::vector<std::string>{"Processing FMT ... "});
    ASSERT_FALSE(progress[0].positions.empty());
    EXPECT_EQ(progress[0].positions.back(), 100);
    EXPECT_FALSE(progress[0].alive);
}

TEST_F(DataConversionTest, RefusedOrFailedConversionsLeaveNothing) {
    struct SCase {
        const char* name;
        std::function<void(std::vector<std::string>&)> edit;
        // Used when error is not 0; in the first two cases, which are refused for their header,
        // the step is a filler.
        EFileStep failStep;
        int error;
        // An empty string means that the message must appear but its text is not compared. A full
        // disk is named as such when the temporary is created, while the same error during a write
        // gives the general I/O message.
        std::vector<std::string> messages;
    } cases[] = {
        {"all INT16", [](auto& l) {
             SetLine(l, "SERIES ", "SERIES CH_1,CH_2,CH_3");
             SetLine(l, "CH2 ", "CH2 RANGE=CAN,FMT=0");
             SetLine(l, "CH2(2) ", "CH3 RANGE=CAN,FMT=0");
         }, EFileStep::Open, 0, {"Can't convert file types"}},
        {"missing second-word line", [](auto& l) { SetLine(l, "CH2(2) ", ""); }, EFileStep::Open, 0,
         {"Can't convert file types"}},
        {"temporary cannot be created", [](auto&) {}, EFileStep::CreateTemp, ENOSPC,
         {"Destination disk drive is full.", "Can't convert file types"}},
        {"data file cannot be opened", [](auto&) {}, EFileStep::Open, EACCES, {"", "Can't convert file types"}},
        {"read error", [](auto&) {}, EFileStep::Read, EIO, {"I/O Error!", "Can't convert file types"}},
        {"write error", [](auto&) {}, EFileStep::Write, ENOSPC, {"I/O Error!", "Can't convert file types"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Put("rec0001.dat", MinimalData());
        std::vector<std::string> lines = MinimalHeader();
        c.edit(lines);
        Attribute a;
        (void)Parse(a, lines);
        // Taken after the edit, as the edited lines are what a failed call must hand back
        // unchanged.
        const std::vector<std::string> before = lines;
        if (c.error)
            SetFileFaultHook([&](EFileStep step, const std::string&) { return step == c.failStep ? c.error : 0; });
        CScriptedUi ui;
        {
            CTempFile converted;
            EXPECT_FALSE(UnifyDataFormat(a, lines, converted));
            // An empty path shows that the caller is left with no temporary it could commit by
            // mistake.
            EXPECT_EQ(converted.Path(), "");
        }
        SetFileFaultHook({});
        EXPECT_EQ(lines, before);
        // The header was passed as lines and not written to disk, so the data file is the sole
        // entry expected.
        EXPECT_EQ(Entries(), std::vector<std::string>{"rec0001.dat"});
        EXPECT_EQ(Get("rec0001.dat"), MinimalData());
        std::vector<SUiMessage> msgs = ui.Messages();
        ASSERT_EQ(msgs.size(), c.messages.size());
        for (std::size_t i = 0; i < msgs.size(); ++i) {
            EXPECT_EQ(msgs[i].icon, MsgIcon::Error);
            if (!c.messages[i].empty()) {
                EXPECT_EQ(msgs[i].text, c.messages[i]);
            }
        }
    }
}

TEST_F(DataConversionTest, StreamsInBlocksOfWholeRows) {
    // Blocks hold whole rows within 30000 words. The codes 0, 2, 2, 0, 1 need 1+2+2+1+1 = 7 words,
    // so a block takes 30000 / 7 = 4285 rows and 10001 rows need three blocks. A code list of
    // 15001 INT32 channels makes a row of 30002 words, which must still be converted whole.
    struct SCase {
        const char* name;
        std::vector<std::uint16_t> codes;
        std::size_t rows;
        std::size_t extraBytes; // a partial row at the end
    } cases[] = {
        {"W = 7 over several blocks", {0, 2, 2, 0, 1}, 10001, 0},
        {"exactly one block", {0, 2, 2, 0, 1}, 30000 / 7, 0},
        {"partial last row dropped", {0, 2, 2, 0, 1}, 300, 5},
        {"W above 30000", std::vector<std::uint16_t>(15001, 2), 3, 0},
        {"W = 30000", std::vector<std::uint16_t>(30000, 1), 2, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t words = 0;
        for (std::uint16_t code : c.codes)
            words += WordsOfCode(code);
        std::string in(c.rows * words * 2 + c.extraBytes, '\0');
        // A fixed seed gives the same bytes in each run. The unsigned arithmetic wraps by
        // definition, and the top byte is used because the low bits of such a generator repeat
        // quickly.
        std::uint32_t x = 12345;
        for (char& b : in) {
            x = x * 1103515245u + 12345u;
            b = static_cast<char>(x >> 24);
        }
        Put("in.dat", in);
        Attribute a = Model(words, static_cast<std::int64_t>(c.rows), "in.dat");
        CScriptedUi ui;
        CTempFile out;
        ASSERT_TRUE(ConvertDataToLong(a, c.codes, out));
        ASSERT_EQ(out.SyncAndClose(), 0);
        // The same rows converted in a single call are the reference, so a difference points to
        // the block handling; the conversion itself is covered by ConversionBytes.
        std::string expected = Convert(in.substr(0, c.rows * words * 2), words, c.codes, EFileType::Long);
        // Compared inside EXPECT_TRUE, so a mismatch does not print both files.
        EXPECT_TRUE(Get(NameOf(out.Path())) == expected);
        // For the first case 10001 x 5 x 4 = 200020 bytes; the partial row adds nothing.
        EXPECT_EQ(out.BytesWritten(), c.rows * c.codes.size() * 4);
        EXPECT_EQ(ui.Progresses().at(0).positions.back(), 100);
        EXPECT_EQ(ui.MessageCount(), 0u);
    }
}

TEST_F(DataConversionTest, ProgressFollowsTheHeadersSampleCount) {
    // 100 rows of two 16-bit words, 400 bytes in all.
    Put("in.dat", std::string(2 * 2 * 100, '\0'));
    CScriptedUi ui;
    {
        Attribute a = Model(2, 400, "in.dat"); // the header promises more than the file holds
        CTempFile out;
        ASSERT_TRUE(ConvertDataToDouble(a, {1, 0}, out));
        // The conversion ends with the data and still succeeds: 100 rows of two 8-byte values.
        EXPECT_EQ(out.BytesWritten(), 100u * 2 * 8);
    }
    // 100 of the 400 announced rows are 25 percent; progress is not pushed to 100 at the end.
    EXPECT_EQ(ui.Progresses().at(0).positions.back(), 25);
    EXPECT_FALSE(ui.Progresses().at(0).cancelShown);
}

TEST_F(DataConversionTest, DataFileThatIsNoRegularFileIsNotRead) {
    // Opening a FIFO for reading normally waits for a writer, so a conversion that did not check
    // the file type could hang here.
    ASSERT_EQ(::mkfifo(Path("in.dat").c_str(), 0600), 0);
    CScriptedUi ui;
    Attribute a = Model(2, 4, "in.dat");
    CTempFile out;
    EXPECT_FALSE(ConvertDataToFloat(a, {1, 0}, out));
    EXPECT_EQ(ui.MessageCount(), 1u);
    // The refusal must leave no temporary beside the FIFO.
    EXPECT_EQ(Entries(), std::vector<std::string>{"in.dat"});
}
