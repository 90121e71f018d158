// MAX/MIN result files, the CAL export and import and the memory-card script of the
// document, on files in a temporary folder.
#include "app/logic/AppSettings.h"
#include "app/logic/CDocCore.h"
#include "app/logic/CalFile.h"
#include "app/logic/MaxMinFile.h"
#include "model/CTextFile.h"
#include "tests/support/CScriptedUi.h"
#include "tests/support/KillAtStep.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Gives the bytes as they are, with CR LF and a torn end kept, where Lines gives the text without
// line ends. A file that cannot be opened gives "".
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const std::string& path, const std::string& text)
{
    // Replaces the former content. Binary mode keeps the line ends exactly as the test wrote them.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    // A read error is noted as a failure, but the test goes on with whatever lines there are.
    EXPECT_EQ(CTextFile::ReadLines(path, lines), "");
    return lines;
}

// The document with its outside replaced: the table and the chosen file names come from the test,
// and prompts, log lines and view hints are kept for it to look at.
class MaxMinDoc : public CDocCore {
public:
    SMaxMinTable table;
    bool hasTable = true;
    std::deque<std::string> answers;   // chosen files; "" cancels
    std::vector<EDocFilePrompt> prompts;
    std::vector<std::string> logs;
    std::vector<int> hints;

    // Without a table t is left untouched and the caller learns of it from the result.
    bool GetMaxMinTable(SMaxMinTable& t) const override
    {
        if (hasTable) t = table;
        return hasTable;
    }
    bool AskFileName(EDocFilePrompt kind, std::string& path) override
    {
        // Noted before the answer is looked at, so prompts also counts those that were cancelled.
        prompts.push_back(kind);
        // Running out of answers acts like Cancel, so a document that asks again and again still
        // comes to an end.
        if (answers.empty()) return false;
        path = answers.front();
        answers.pop_front();
        return !path.empty();
    }
    void LogLine(const std::string& text) override { logs.push_back(text); }
    void NotifyViews(int hint) override { hints.push_back(hint); }
};

SMaxMinTable Table(std::vector<std::string> names, std::vector<std::string> units)
{
    SMaxMinTable t;
    t.names = std::move(names);
    t.units = std::move(units);
    // Makes values that differ by channel: the first gets 10.500 and -0.250, the second 11.500 and
    // -1.250. The rows expected in the tests are built from these.
    for (std::size_t i = 0; i < t.names.size(); ++i) {
        t.maxima.push_back(std::to_string(10 + i) + ".500");
        t.minima.push_back("-" + std::to_string(i) + ".250");
    }
    return t;
}

class MaxMinCal : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the real name over the X characters, so this has to be an array that can
        // be changed.
        char tmpl[] = "/tmp/qvmaxminXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_Dir = tmpl;
        // The settings are shared by the whole program. They are put aside before the first change
        // so that TearDown can give them back to the tests that follow.
        m_Saved = Settings();
        Settings().AutoSave = 0;
        Settings().AS_FilePath.clear();
        Settings().AS_Mode = 0;
        // Only the name is used, for the FILENAME column; no such header file is created.
        doc.m_HdrPath = m_Dir + "/T_00001.hdr";
        // Set as if results were waiting, so that a test can tell whether a save cleared it.
        doc.m_MaxMinPending = 1;
    }
    void TearDown() override
    {
        Settings() = m_Saved;
        std::error_code ec;
        fs::remove_all(m_Dir, ec);
    }
    std::string Path(const std::string& name) const { return m_Dir + "/" + name; }
    // Sorted, because a directory is listed in no set order and the tests compare positions.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(m_Dir)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Declared before doc, so it exists before the document is made and outlives it.
    CScriptedUi ui;
    MaxMinDoc doc;
    std::string m_Dir;
    AppSettings m_Saved;
};

} // namespace

TEST(MaxMinFile, CsvFieldsAreQuotedOnlyWhenNeeded)
{
    const struct {
        std::string text, written;
    } cases[] = {
        {"Load", "Load"}, {"", ""}, {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"=SUM(A1)", "=SUM(A1)"},
    };
    for (const auto& c : cases) {
        // Only a comma or a quote in these texts leads to quoting, and a quote inside is doubled:
        // say "hi" becomes "say ""hi""". The empty text stays empty.
        EXPECT_EQ(CsvField(c.text), c.written) << c.text;
        // The neighbours x and y show a field that ends too early or too late. For the empty text
        // the line is "x,,y", which must still give three fields.
        EXPECT_EQ(SplitCsvLine("x," + c.written + ",y"), (std::vector<std::string>{"x", c.text, "y"})) << c.text;
    }
}

TEST(MaxMinFile, HeadingMatchesTheChannelsOnly)
{
    const SMaxMinTable t = Table({"Load", "a,b"}, {"kN", "\"V\""});
    const std::vector<std::string> heading = BuildMaxMinHeading(t);
    ASSERT_EQ(heading.size(), 2u);
    EXPECT_EQ(heading[0], "MAX/MIN VALUE");
    // The unit "V" carries quotes of its own. Each is doubled and the field is put in quotes,
    // which gives three on either side.
    EXPECT_EQ(heading[1], "MEMO,Load,kN,\"a,b\",\"\"\"V\"\"\",FILENAME,DATE,TIME");
    const struct {
        std::vector<std::string> lines;
        bool fits;
    } cases[] = {
        {heading, true},
        {{" MAX/MIN VALUE ", "MEMO, Load , kN ,\"a,b\",\"\"\"V\"\"\",FILENAME,DATE,TIME"}, true},   // blanks
        {{"MAX/MIN VALUE", "MEMO,Load,kN,a,b,\"V\",FILENAME,DATE,TIME"}, false},   // unquoted comma
        {{"MAX/MIN VALUE", "MEMO,Load,kN,FILENAME,DATE,TIME"}, false},             // fewer channels
        {{"MAX/MIN VALUE", "MEMO,Load,N,\"a,b\",\"\"\"V\"\"\",FILENAME,DATE,TIME"}, false},
        {{"MAX/MIN", heading[1]}, false},
        {{"MAX/MIN VALUE"}, false},
    };
    // The fields are compared after splitting, so blanks around them do not matter, but number,
    // order and text do. The unquoted a,b falls into two fields and no longer fits.
    for (const auto& c : cases) EXPECT_EQ(MaxMinHeadingMatches(c.lines, t), c.fits) << ::testing::PrintToString(c.lines);
    // Time 0 is the start of 1970 in UTC but still 1969 in zones west of it, so only the first two
    // digits of the year are compared.
    EXPECT_EQ(MaxMinKeepName("/d/mm.csv", 0).substr(0, 8), "/d/mm-19");
    // The dot belongs to the folder and must not be taken for the start of an extension. The
    // number 2 then ends the name as "-2".
    EXPECT_EQ(MaxMinKeepName("/d.x/mm", 0, 2).rfind("-2"), MaxMinKeepName("/d.x/mm", 0, 2).size() - 2);
}

TEST_F(MaxMinCal, TwoSavesGiveOneHeadingAndTwoRows)
{
    doc.table = Table({"Load", "Temp"}, {"kN", "degC"});
    // One name for each of the two saves.
    doc.answers = {Path("mm.csv"), Path("mm.csv")};
    doc.SaveMaxMin();
    EXPECT_EQ(doc.m_MaxMinPending, 0);
    ui.Answer("Overwrite ?", MsgResult::No);   // No: append
    doc.SaveMaxMin();
    const std::vector<std::string> lines = Lines(Path("mm.csv"));
    // Two heading lines and one row per save; appending must not repeat the heading.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "MAX/MIN VALUE");
    EXPECT_EQ(lines[1], "MEMO,Load,kN,Temp,degC,FILENAME,DATE,TIME");
    // The first 41 characters are the empty memo, both value pairs and the header's name, up to
    // and including the comma. Date and time follow and change from run to run.
    EXPECT_EQ(lines[2].substr(0, 41), ",10.500,-0.250,11.500,-1.250,T_00001.hdr,");
    EXPECT_EQ(lines[3].substr(0, 41), lines[2].substr(0, 41));
    // The first LF comes directly after the first CR, so the heading line ends in CR LF. Lines
    // would not show this.
    EXPECT_EQ(ReadAll(Path("mm.csv")).find('\n'), ReadAll(Path("mm.csv")).find("\r\n") + 1);
    // The first save asks nothing because the file did not exist yet.
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Save MAX/MIN OK!", "Overwrite ?", "Save MAX/MIN OK!"}));
}

TEST_F(MaxMinCal, WithoutAutoSaveADifferingHeadingIsSaidAndThePromptComesAgain)
{
    // One channel, and no CR LF after the last row: the first part needs columns that differ, the
    // second an open last line.
    WriteAll(Path("old.csv"), "MAX/MIN VALUE\r\nMEMO,Load,kN,FILENAME,DATE,TIME\r\n,1,2,a.hdr,2020/01/01,10:00:00");
    const std::string before = ReadAll(Path("old.csv"));
    doc.table = Table({"Load", "Temp"}, {"kN", "degC"});
    doc.answers = {Path("old.csv"), ""};   // then Cancel
    ui.Answer("Overwrite ?", MsgResult::No);
    doc.SaveMaxMin();
    // The refused file leads back to the prompt, and the empty answer then cancels. Nothing was
    // saved, so the pending flag stays at 1.
    EXPECT_EQ(doc.prompts.size(), 2u);
    EXPECT_TRUE(ui.Saw("The columns of " + Path("old.csv") + " differ from the current channels."));
    EXPECT_EQ(ReadAll(Path("old.csv")), before);
    EXPECT_EQ(doc.m_MaxMinPending, 1);

    // The same channels: the row goes on a line of its own after a last line without CR LF.
    doc.table = Table({"Load"}, {"kN"});
    doc.answers = {Path("old.csv")};
    ui.Answer("Overwrite ?", MsgResult::No);
    doc.SaveMaxMin();
    const std::vector<std::string> lines = Lines(Path("old.csv"));
    // Two heading lines, the old row and the new one. Had the new row been put straight behind the
    // open line, there would be three.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], ",1,2,a.hdr,2020/01/01,10:00:00");
    EXPECT_EQ(lines[3].substr(0, 27), ",10.500,-0.250,T_00001.hdr,");

    // Yes: a new file in its place.
    doc.answers = {Path("old.csv")};
    ui.Answer("Overwrite ?", MsgResult::Yes);
    // Other channels do not matter here, since a new file gets its own heading: two heading lines
    // and one row.
    doc.table = Table({"Temp"}, {"degC"});
    doc.SaveMaxMin();
    EXPECT_EQ(Lines(Path("old.csv")).size(), 3u);
    EXPECT_EQ(Lines(Path("old.csv"))[1], "MEMO,Temp,degC,FILENAME,DATE,TIME");
    // Nothing else is left in the folder, neither a temporary file nor a copy of the old results.
    EXPECT_EQ(Files(), std::vector<std::string>{"old.csv"});
}

TEST_F(MaxMinCal, AutoSaveAppendsOrKeepsTheOldFileUnderATimeStampedName)
{
    Settings().AutoSave = 1;
    Settings().AS_FilePath = Path("auto.csv");
    doc.table = Table({"Load", "x,\"y\""}, {"kN", "V"});
    doc.SaveMaxMin();
    doc.SaveMaxMin();   // the quoted name compares equal: appended
    // Two heading lines and two rows: the heading read back from the file was recognised in spite
    // of the comma and the quotes in the name.
    EXPECT_EQ(Lines(Path("auto.csv")).size(), 4u);
    EXPECT_EQ(doc.m_MaxMinPending, 1);   // AutoSave leaves the flag
    EXPECT_EQ(ui.MessageCount(), 0u);     // and shows nothing

    // Other channels: the old results are kept, the new file holds the new heading.
    const std::string old = ReadAll(Path("auto.csv"));
    doc.table = Table({"Load"}, {"kN"});
    doc.SaveMaxMin();
    const std::vector<std::string> files = Files();   // "auto-<time>.csv", "auto.csv"
    // The kept file sorts first because "-" comes before "." in ASCII.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1], "auto.csv");
    EXPECT_EQ(files[0].substr(0, 5), "auto-");
    // The time itself cannot be known in advance, so only the length of the name is checked.
    EXPECT_EQ(files[0].size(), std::string("auto-YYYYMMDD-HHMMSS.csv").size());
    EXPECT_EQ(ReadAll(Path(files[0])), old);
    EXPECT_EQ(Lines(Path("auto.csv")).size(), 3u);
    ASSERT_EQ(doc.logs.size(), 1u);
    EXPECT_NE(doc.logs[0].find(files[0]), std::string::npos);

    // AS_Mode 1 (a new file each time) replaces it; an empty path and a write error are logged.
    Settings().AS_Mode = 1;
    doc.SaveMaxMin();
    EXPECT_EQ(Lines(Path("auto.csv")).size(), 3u);
    // Still the two files from before: in this mode the old file is replaced without another copy
    // being kept.
    EXPECT_EQ(Files().size(), 2u);
    Settings().AS_FilePath.clear();
    doc.SaveMaxMin();
    Settings().AS_FilePath = Path("missing/auto.csv");
    doc.SaveMaxMin();
    // A folder in the file's place is left alone.
    fs::create_directory(Path("dir.csv"));
    Settings().AS_FilePath = Path("dir.csv");
    // Back to appending, so the save has to look at what stands at the path first.
    Settings().AS_Mode = 0;
    doc.SaveMaxMin();
    EXPECT_TRUE(fs::is_directory(Path("dir.csv")));
    // One line for the kept file and one each for the empty path, the missing folder and the
    // folder in the file's place. The save in mode 1 logged nothing.
    EXPECT_EQ(doc.logs.size(), 4u);
    EXPECT_EQ(ui.MessageCount(), 0u);
}

namespace {

// Adds a channel with only its place, range and amplifier code set. Name, unit and calibration
// values are left for the tests to fill in.
void AddChannel(CRecCnd& c, int slot, int ch, int no, const std::string& range, int amp = 1)
{
    auto p = std::make_unique<CChCnd>();
    p->m_Slot = static_cast<std::int16_t>(slot);
    p->m_Ch = static_cast<std::int16_t>(ch);
    p->m_ChNo = static_cast<std::int16_t>(no);
    p->RANGE = range;
    p->AMP_CODE = amp;
    c.m_Channels.push_back(std::move(p));
}

// The values of a channel that are expected to survive the way through a CAL file, gathered so
// that they can be compared and printed as one.
struct SCal {
    std::string name, unit, memo;
    double phy, amp, phyOff, ampOff, smin, smax;
};

SCal CalOf(const CChCnd& ch)
{
    // The values are matched to the fields by position, so this order must stay the same as in
    // SCal.
    return {ch.NAME, ch.PHYUNIT, ch.MEMO, ch.PhyVal1, ch.AmpVal1, ch.PhyOffset, ch.AmpOffset,
            ch.SEPCHART_SCALE.m_Min, ch.SEPCHART_SCALE.m_Max};
}

// Numbers are compared exactly. A value such as -0.003 therefore has to be written with enough
// digits to be read back as the same double.
bool operator==(const SCal& a, const SCal& b)
{
    return a.name == b.name && a.unit == b.unit && a.memo == b.memo && a.phy == b.phy && a.amp == b.amp &&
           a.phyOff == b.phyOff && a.ampOff == b.ampOff && a.smin == b.smin && a.smax == b.smax;
}

// googletest finds this by its name and uses it to show the values when a comparison fails.
void PrintTo(const SCal& c, std::ostream* os)
{
    *os << c.name << "/" << c.unit << "/" << c.memo << " " << c.phy << " " << c.amp << " " << c.phyOff << " "
        << c.ampOff << " [" << c.smin << "," << c.smax << "]";
}

} // namespace

TEST_F(MaxMinCal, CalExportThenImportGivesTheSameValues)
{
    auto cnd = std::make_unique<CRecCnd>();
    cnd->MEMO = "memo";
    cnd->MEMO2 = "memo 2";
    AddChannel(*cnd, 1, 0, 1, "10V");
    AddChannel(*cnd, 1, 1, 0, "100mV");
    AddChannel(*cnd, 2, 0, 5, "2V", 8);   // coefficient channels are not exported
    // Texts with TABs and line breaks go out with blanks in their place, so every row
    // keeps its fields and comes back in.
    cnd->MEMO = "memo\r\nline 2";
    // The first channel has separators in each text, offsets and a scale. The second has plain
    // texts, an empty memo and a scale of 0 to 0.
    const SCal values[] = {{"Lo\tad", "k\tN", "cell\r\nA", 12.5, 2.125, 0.25, -0.003, -20, 20},
                           {"Temp", "degC", "", 100, 0.04, 0, 0.001, 0, 0}};
    for (int i = 0; i < 2; ++i) {
        CChCnd& ch = *cnd->m_Channels[static_cast<std::size_t>(i)];
        const SCal& v = values[i];
        ch.NAME = v.name;
        ch.PHYUNIT = v.unit;
        ch.MEMO = v.memo;
        ch.PhyVal1 = v.phy;
        ch.AmpVal1 = v.amp;
        ch.PhyOffset = v.phyOff;
        ch.AmpOffset = v.ampOff;
        ch.SEPCHART_SCALE.m_Min = v.smin;
        ch.SEPCHART_SCALE.m_Max = v.smax;
    }
    // cnd is empty after the move; from here on the condition is reached through doc.m_Conds.
    doc.m_Conds.push_back(std::move(cnd));
    doc.answers = {Path("x.cal")};
    doc.OnFileExportCal();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Exported CAL OK!"});
    const std::vector<std::string> lines = Lines(Path("x.cal"));
    // Three lines of head, one of column names and two channels. The third channel does not
    // appear.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "TITLE:memo  line 2 , memo 2");
    EXPECT_EQ(lines[1], "INTERVAL:\tVER3");
    EXPECT_EQ(lines[2], "XUNIT:");
    EXPECT_EQ(lines[3].substr(lines[3].size() - 20), "\tPHY1\tCAL1\tPHY2\tCAL2");
    EXPECT_EQ(lines[4].substr(0, 8), "1\tLo ad\t");
    // As many TABs as in the line of column names means that none from the texts came through to
    // shift the fields.
    EXPECT_EQ(std::count(lines[4].begin(), lines[4].end(), '\t'), std::count(lines[3].begin(), lines[3].end(), '\t'));
    EXPECT_NE(lines[4].find("\tk N\t"), std::string::npos);
    EXPECT_NE(lines[4].find("\tcell  A\t"), std::string::npos);
    EXPECT_EQ(lines[5].substr(0, 8), "11\tTemp\t");   // slot 1, index 1

    // Another condition of the same layout takes the values back.
    CRecCnd& c = *doc.m_Conds[0];
    // Taken before the values are spoiled below. The texts in it still hold their TABs and line
    // breaks.
    const SCal exported[] = {CalOf(*c.m_Channels[0]), CalOf(*c.m_Channels[1])};
    for (int i = 0; i < 2; ++i) {
        CChCnd& ch = *c.m_Channels[static_cast<std::size_t>(i)];
        // Values that differ from the exported ones, so the comparison below can only succeed if
        // the import really set them.
        ch.NAME = "x";
        ch.PhyVal1 = 7;
        ch.AmpVal1 = 3;
        ch.PhyOffset = 1;
        ch.AmpOffset = 1;
    }
    // Drops the message of the export, so the count below is about the import alone.
    ui.ClearMessages();
    doc.answers = {Path("x.cal")};
    doc.OnFileImportCal();
    EXPECT_EQ(ui.MessageCount(), 0u) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(doc.hints, std::vector<int>{CDocCore::kHintCondChanged});
    // The numbers must come back as they were, but the file holds blanks for the separators, and
    // it is these texts that the import sets.
    SCal blanked = exported[0];
    blanked.name = "Lo ad";
    blanked.unit = "k N";
    blanked.memo = "cell  A";
    EXPECT_EQ(CalOf(*c.m_Channels[0]), blanked);
    EXPECT_EQ(CalOf(*c.m_Channels[1]), exported[1]);
    EXPECT_EQ(CalOf(*c.m_Channels[1]), values[1]);
}

TEST_F(MaxMinCal, ImportCalWithAShortRowAppliesNothing)
{
    doc.m_Conds.push_back(std::make_unique<CRecCnd>());
    CRecCnd& cnd = *doc.m_Conds[0];
    AddChannel(cnd, 1, 0, 1, "10V");
    AddChannel(cnd, 1, 2, 0, "100mV");
    AddChannel(cnd, 1, 3, 0, "2V");
    const std::vector<std::string> good = {"TITLE:", "INTERVAL:", "XUNIT:", "head",
                                           "12\tLoad\t5.000\tkN\t1.000\tmV\t0.000"};
    std::vector<std::string> shortRow = good;
    shortRow.push_back("1\tA\t1\tkN\t1");
    std::string error;
    EXPECT_FALSE(doc.ImportCal(cnd, shortRow, &error));
    EXPECT_EQ(error, "Import CAL: line 6 has fewer than 6 fields; nothing applied.");
    for (const auto& ch : cnd.m_Channels) EXPECT_EQ(ch->NAME, "");

    // Row 12 (slot 1, index 2) with unit "mV": the mV channel only; INTERVAL without a
    // tab field is kind 1 (physical and amplifier values of the row); 65548 is 12 in 16 bits.
    EXPECT_TRUE(doc.ImportCal(cnd, good, &error));
    EXPECT_EQ(cnd.m_Channels[1]->NAME, "Load");
    EXPECT_EQ(cnd.m_Channels[1]->PhyVal1, 5.0);
    EXPECT_EQ(cnd.m_Channels[0]->NAME, "");
    std::vector<std::string> wide = good;
    // 65548 - 65536 = 12, so the row reaches the same channel as before, and the new name shows
    // that it did.
    wide[4] = "65548\tWide\t5.000\tkN\t1.000\tmV\t0.000";
    EXPECT_TRUE(doc.ImportCal(cnd, wide, &error));
    EXPECT_EQ(cnd.m_Channels[1]->NAME, "Wide");
    SCalImportResult r = ImportCalLines({"TITLE:", "no interval", "XUNIT:"}, cnd);
    EXPECT_EQ(r.error, ECalImportError::NotCalFile);

    // Through the command: the message, no hint, the condition unchanged.
    WriteAll(Path("short.cal"), "TITLE:\r\nINTERVAL:\r\nXUNIT:\r\nhead\r\n12\tNew\t5\tkN\t1\tmV\t0\r\n1\t2\r\n");
    doc.answers = {Path("short.cal")};
    doc.OnFileImportCal();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Import CAL: line 6 has fewer than 6 fields; nothing applied."});
    EXPECT_TRUE(doc.hints.empty());
    // "Wide" is what the last successful import left.
    EXPECT_EQ(doc.m_Conds[0]->m_Channels[1]->NAME, "Wide");
}

TEST_F(MaxMinCal, SaveAsCndWritesTheCardScript)
{
    doc.m_Conds.push_back(std::make_unique<CRecCnd>());
    AddChannel(*doc.m_Conds[0], 1, 0, 1, "10V");
    doc.m_Conds[0]->m_Channels[0]->ON = 1;
    doc.answers = {Path("QV580.CND")};
    doc.OnFileSaveAsCnd();
    std::vector<std::string> expected;
    // The expected lines come from the condition itself, so this checks that the file holds
    // exactly that script, not what the script says.
    doc.m_Conds[0]->BuildCardScript(expected);
    EXPECT_EQ(Lines(Path("QV580.CND")), expected);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Saved to Card File (" + Path("QV580.CND") + ") successfully!"});
    // The folder does not exist, so the file cannot be written and the last message must be an
    // error.
    doc.answers = {Path("missing/QV580.CND")};
    doc.OnFileSaveAsCnd();
    EXPECT_EQ(ui.Messages().back().icon, MsgIcon::Error);
}

// A row that an interrupted save left torn is cut off before the next row goes on; a row
// that cannot be written whole is cut back: the file always ends with a whole line.
TEST_F(MaxMinCal, AutoSaveCutsATornRowBackToTheLastWholeLine)
{
    Settings().AutoSave = 1;
    Settings().AS_FilePath = Path("auto.csv");
    doc.table = Table({"Load", "Temp"}, {"kN", "C"});
    doc.SaveMaxMin();
    // The state with one whole row. The next save must leave these bytes as they are.
    const std::string whole = ReadAll(Path("auto.csv"));
    ASSERT_EQ(whole.substr(whole.size() - 2), "\r\n");
    // A kill in the middle of a row.
    std::ofstream(Path("auto.csv"), std::ios::binary | std::ios::app) << ",10.500,-0.2";
    doc.SaveMaxMin();
    const std::string after = ReadAll(Path("auto.csv"));
    ASSERT_EQ(after.substr(0, whole.size()), whole);
    const std::string row = after.substr(whole.size());
    // A whole row has "-0.250,", so "-0.2," could only come from the torn piece with the new row,
    // which starts with the comma after its empty memo, joined to it.
    EXPECT_EQ(row.find("-0.2,"), std::string::npos);
    EXPECT_EQ(row.find("\r\n"), row.size() - 2); // one whole row
    EXPECT_EQ(Lines(Path("auto.csv")).size(), 4u);

    // A file size limit that lets only part of the next row through.
    struct sigaction ignore {}, old {};
    // The signal for going over the size limit would end the process by default. Ignored, it
    // leaves the write to fail with an error that the save can deal with.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Ten more bytes fit, fewer than a row needs, so the write stops in the middle. Only the soft
    // limit is lowered, which allows it to be raised again afterwards.
    small.rlim_cur = after.size() + 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    doc.SaveMaxMin();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &old, nullptr);
    // The ten bytes that did fit are gone again.
    EXPECT_EQ(ReadAll(Path("auto.csv")), after);
    ASSERT_FALSE(doc.logs.empty());
    EXPECT_NE(doc.logs.back().find("SaveMax/Min: "), std::string::npos);

    // Killed at any step of an append: the rows before, or them and the new one.
    const int kills = killstep::ForEachKillPoint(
        [&] {
            doc.SaveMaxMin();
            return true;
        },
        [&](int n, killstep::EOutcome r) {
            SCOPED_TRACE("killed before file step " + std::to_string(n));
            const std::string now = ReadAll(Path("auto.csv"));
            EXPECT_EQ(now.substr(now.size() - 2), "\r\n");
            EXPECT_EQ(now.substr(0, after.size()), after);
            // The file starts each try with two heading lines and two rows. A third row may be
            // there only if the save ran to its end.
            EXPECT_EQ(Lines(Path("auto.csv")).size(), r == killstep::EOutcome::Completed ? 5u : 4u);
            // Puts the two rows back, so that each try begins from the same file.
            std::ofstream(Path("auto.csv"), std::ios::binary | std::ios::trunc) << after;
        });
    // Without a single kill the checks above would have shown nothing about an interrupted append.
    EXPECT_GE(kills, 1);
}
