// Document rules that need no recorder: the master's settings, default display
// settings, the current-value table, the default-condition files.
#include "app/logic/CDocCore.h"
#include "tests/support/CScriptedUi.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

// Appends a channel with just the fields that the display defaults and the layout comparison need;
// the rest keep their defaults.
void AddChannel(CRecCnd& c, int slot, int ch, int amp, const std::string& range, int fme = 0)
{
    auto p = std::make_unique<CChCnd>();
    p->m_Slot = static_cast<int16_t>(slot);
    p->m_Ch = static_cast<int16_t>(ch);
    p->AMP_CODE = amp;
    p->RANGE = range;
    p->FV_FME = fme;
    c.m_Channels.push_back(std::move(p));
}

// Derives the values from the tag so that conditions can be told apart, with the tag's length used
// for the times. "22" gives PRE_TIME 2, POST_TIME 12 and RATE "22kHz". The HDD flag and times are
// the same for every tag.
void FillRecording(CRecCnd& c, const std::string& tag)
{
    c.BASE_FILE_NAME = "Base" + tag;
    c.PRE_TIME = static_cast<int>(tag.size());
    c.POST_TIME = 10 + static_cast<int>(tag.size());
    c.RATE = tag + "kHz";
    c.HDD_LVL_TRG = 1;
    c.HDD_PRE_TIME = 3;
    c.HDD_POST_TIME = 4;
    c.HDD_RecFile_Ext = 1;
    c.HDD_Rec_Folder = "/rec/" + tag;
    c.MEMO = "m" + tag;
    c.MEMO2 = "m2" + tag;
    c.TESTINFO1 = "t1" + tag;
    c.TESTINFO2 = "t2" + tag;
    c.TESTINFO3 = "t3" + tag;
}

} // namespace

TEST(DocCore, MasterSettingsGoToTheOthers)
{
    CRecCnd a, b, c;
    FillRecording(a, "1");
    FillRecording(b, "22");
    FillRecording(c, "333");
    b.SYNC = CRecCnd::SyncMaster;
    // Set on the master alone, to show below that it is not handed on.
    b.SUB_SAMP = 7;
    c.BASE_FILE_NAME = b.BASE_FILE_NAME;
    c.PRE_TIME = b.PRE_TIME;
    c.POST_TIME = b.POST_TIME;
    c.RATE = b.RATE; // c differs only in settings that do not need sending
    const std::vector<CRecCnd*> conds = {&a, &b, &c};
    CDocCore doc;
    for (auto* p : conds) {
        // The document owns copies, because the originals live on the stack and m_Conds would
        // delete them. The propagation below works on the originals, not on these copies.
        auto owned = std::make_unique<CRecCnd>();
        owned->Copy(*p);
        doc.m_Conds.push_back(std::move(owned));
    }
    EXPECT_EQ(doc.GetMasterIndex(), 1);

    CDocCore::PropagateMaster(conds, 1);
    // m_Modified marks a condition that has to be sent to its recorder. The master is the source
    // and needs no sending. The first condition differs in base name, times and rate, so it is
    // marked. The third differs in folder, memos and test texts, which are copied without marking
    // it.
    EXPECT_EQ(b.m_Modified, 0);
    EXPECT_EQ(a.m_Modified, 1);
    EXPECT_EQ(c.m_Modified, 0);
    for (CRecCnd* x : {&a, &c}) {
        EXPECT_EQ(x->BASE_FILE_NAME, "Base22");
        // The tag "22" is two characters long, hence 2 here and 12 below.
        EXPECT_EQ(x->PRE_TIME, 2);
        EXPECT_EQ(x->POST_TIME, 12);
        EXPECT_EQ(x->RATE, "22kHz");
        EXPECT_EQ(x->HDD_Rec_Folder, "/rec/22");
        EXPECT_EQ(x->MEMO, "m22");
        EXPECT_EQ(x->MEMO2, "m222");
        EXPECT_EQ(x->TESTINFO1, "t122");
        EXPECT_EQ(x->TESTINFO2, "t222");
        EXPECT_EQ(x->TESTINFO3, "t322");
        EXPECT_EQ(x->HDD_PRE_TIME, 3);
        EXPECT_EQ(x->SUB_SAMP, 0); // not a recording setting
        // The role must stay with its owner, or copying from the master would produce several
        // masters.
        EXPECT_EQ(x->SYNC, CRecCnd::SyncSingle);
    }
}

TEST(DocCore, OneConditionOnlyLosesItsModifiedFlag)
{
    CRecCnd a;
    a.m_Modified = 1;
    // There is no other condition to bring into line, so a flag set earlier is cleared and nothing
    // is sent.
    CDocCore::PropagateMaster({&a}, 0);
    EXPECT_EQ(a.m_Modified, 0);
}

TEST(DocCore, DefaultDisplaySettings)
{
    CRecCnd c;
    AddChannel(c, 1, 0, 1, "10V");
    // The trailing blank must not matter, and the number is taken as written: 500 in mV, not
    // converted to 0.5.
    AddChannel(c, 1, 1, 1, "500mV ");
    AddChannel(c, 2, 0, 5, "1kHz", 2); // counting mode
    AddChannel(c, 2, 1, 5, "1kHz", 0);
    AddChannel(c, 3, 0, 11, "X");
    CDocCore::ApplyDefaultDisplay(c);
    // The grid value normally comes from the number at the start of the range: "10V" gives 10 and
    // "1kHz" gives 1. The counting channel gets 25000 instead, although its range text is the same
    // as its neighbour's. "X" holds no number and gives 0.
    const std::vector<double> grid = {10.0, 500.0, 25000.0, 1.0, 0.0};
    for (std::size_t i = 0; i < c.m_Channels.size(); ++i) {
        EXPECT_EQ(c.m_Channels[i]->GRID3, 0xFF0000u) << i;
        // GRID2 is the channel's position within the condition and runs on across slots.
        EXPECT_EQ(c.m_Channels[i]->GRID2, static_cast<int16_t>(i)) << i;
        EXPECT_DOUBLE_EQ(c.m_Channels[i]->GRID1, grid[i]) << i;
    }
}

TEST(DocCore, MergeKeepsDisplaySettingsOfTheSameLayout)
{
    CRecCnd doc, rec;
    AddChannel(doc, 1, 0, 1, "10V");
    AddChannel(rec, 1, 0, 1, "5V");
    doc.m_Channels[0]->GRID3 = 0x00FF00;
    doc.m_Channels[0]->NAME = "Load";
    rec.m_Channels[0]->ON = 1;
    rec.RATE = "5kHz";
    // With the same slots and channels on both sides, measuring settings such as rate, range and
    // ON come from the recorder, while the display values and the name stay with the document.
    CDocCore::MergeRecorderCondition(doc, rec);
    EXPECT_EQ(doc.RATE, "5kHz");
    EXPECT_EQ(doc.m_Channels[0]->RANGE, "5V");
    EXPECT_EQ(doc.m_Channels[0]->ON, 1);
    EXPECT_EQ(doc.m_Channels[0]->GRID3, 0x00FF00u);
    EXPECT_EQ(doc.m_Channels[0]->NAME, "Load");

    AddChannel(rec, 1, 1, 1, "2V"); // another layout: the recorder's condition whole
    CDocCore::MergeRecorderCondition(doc, rec);
    ASSERT_EQ(doc.m_Channels.size(), 2u);
    // The earlier 0x00FF00 is gone: after a change of layout the old display settings no longer
    // belong to known channels, so the defaults are applied, with GRID1 taken from "2V" as 2.
    EXPECT_EQ(doc.m_Channels[0]->GRID3, 0xFF0000u);
    EXPECT_EQ(doc.m_Channels[0]->NAME, "");
    EXPECT_DOUBLE_EQ(doc.m_Channels[1]->GRID1, 2.0);
}

TEST(DocCore, CurrentValueTableStartsEmpty)
{
    CDocCore doc;
    EXPECT_TRUE(doc.m_CurValues.empty());
    doc.ResetCurrentValues(3);
    ASSERT_EQ(doc.m_CurValues.size(), 3u);
    for (const auto& v : doc.m_CurValues) {
        // The empty range is inverted, with minimum plus infinity and maximum minus infinity, so
        // the first reading compared with them replaces both. HasMinMax uses this to tell an
        // untouched row from a measured one.
        EXPECT_TRUE(std::isinf(v.min) && v.min > 0);
        EXPECT_TRUE(std::isinf(v.max) && v.max < 0);
        EXPECT_FALSE(v.HasMinMax());
    }
    // One reading makes minimum and maximum equal, which already counts as a valid range, even for
    // a large value.
    doc.m_CurValues[0].min = doc.m_CurValues[0].max = 40000.0;
    EXPECT_TRUE(doc.m_CurValues[0].HasMinMax());
}

TEST(DocCore, OfflineDocumentHasNoValidUnit)
{
    CDocCore doc;
    doc.m_Conds.push_back(std::make_unique<CRecCnd>());
    // A condition without a device is not a valid unit, yet it can still be shown and edited, so
    // GetCurCond returns it. Callers must check the device for null on its own.
    EXPECT_FALSE(doc.IsCurUnitValid());
    EXPECT_EQ(doc.GetCurCond(), doc.m_Conds[0].get());
    EXPECT_EQ(doc.GetCurDevice(), nullptr);
    // No condition is marked as master here, so the index falls back to the first one.
    EXPECT_EQ(doc.GetMasterIndex(), 0);
}

TEST(DocCore, NextFileNameFollowsTheMaster)
{
    CDocCore doc;
    auto a = std::make_unique<CRecCnd>();
    auto b = std::make_unique<CRecCnd>();
    // Belongs to the first condition, which is not the master, so this name must not show up in
    // the result.
    a->BASE_FILE_NAME = "Slave.dat";
    b->BASE_FILE_NAME = "Run";
    b->SYNC = CRecCnd::SyncMaster;
    b->HDD_RecFile_Ext = 0;
    doc.m_Conds.push_back(std::move(a));
    doc.m_Conds.push_back(std::move(b));
    doc.MakeNextFileName();
    // With HDD_RecFile_Ext at 0 the time stamp is not known in advance, so the name carries a
    // placeholder for it.
    EXPECT_EQ(doc.m_NextBaseName, "Run_yymmdd_hhmmss");
    doc.m_Conds[1]->HDD_RecFile_Ext = 1;
    // The folder does not exist, so there are no earlier recordings to count past and the number
    // starts at 00001.
    doc.m_Conds[1]->HDD_Rec_Folder = "/nonexistent/qv580";
    doc.MakeNextFileName();
    EXPECT_EQ(doc.m_NextBaseName, "Run_00001");
}

namespace {

// A document core that keeps its log lines.
class CLoggingDoc : public CDocCore {
public:
    void LogLine(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

} // namespace

// A data folder or default-condition file that cannot be written is reported in the
// operation log; the files that can be written are written.
TEST(DocCore, UnwritableDefaultConditionsAreReported)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("doccore_defcnd_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "ok");
    { std::ofstream(root / "plain") << "x"; }
    // A folder in the file's place blocks writing even for a root user, whom file permissions
    // would not stop.
    fs::create_directories(root / "ok" / "DefRecCnd_1.c2d");   // a folder where the file goes

    struct Case {
        std::string folder;
        bool folderReported;
        std::vector<bool> written;   // per condition
    };
    // The first row creates two missing levels and writes both files. In the second the parent is
    // a regular file, so one line for the folder and one for each file make three. In the third
    // just the second file is blocked, which gives a single line.
    const Case cases[] = {
        {(root / "new" / "sub").string() + "/", false, {true, true}},
        {(root / "plain" / "sub").string() + "/", true, {false, false}},
        {(root / "ok").string() + "/", false, {true, false}},
    };
    for (const Case& c : cases) {
        CLoggingDoc doc;
        doc.m_DataFolder = c.folder;
        doc.m_Conds.push_back(std::make_unique<CRecCnd>());
        doc.m_Conds.push_back(std::make_unique<CRecCnd>());
        doc.WriteDefaultConditions();
        std::size_t expectedLines = c.folderReported ? 1 : 0;
        if (c.folderReported) {
            // Must stop the test when the log is empty, because the next check reads its first
            // line.
            ASSERT_FALSE(doc.lines.empty()) << c.folder;
            EXPECT_NE(doc.lines[0].find("Cannot create the data folder " + c.folder), std::string::npos)
                << doc.lines[0];
        }
        for (std::size_t i = 0; i < c.written.size(); ++i) {
            const std::string path = doc.DefaultConditionPath(static_cast<int>(i));
            EXPECT_EQ(fs::is_regular_file(path), c.written[i]) << path;
            if (!c.written[i]) {
                ++expectedLines;
                bool named = false;
                // It is enough that some line names the path; the wording and the position of the
                // line are left open.
                for (const std::string& l : doc.lines)
                    named = named || l.find(path) != std::string::npos;
                EXPECT_TRUE(named) << path << " not in the log";
            }
        }
        // The exact count also rules out extra lines, such as reports for files that were written.
        EXPECT_EQ(doc.lines.size(), expectedLines) << c.folder;
    }
    fs::remove_all(root);
}

// The material table: read from its path when the document opens, replaced by a file
// that reads, kept (with its path) when one does not.
TEST(DocCore, MaterialTableFollowsItsFile)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("doccore_mat_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "v1.2");
    // A short form in a folder with a dot, its extension in capitals.
    const std::string csv = (root / "v1.2" / "MAT.CSV").string();
    { std::ofstream(csv, std::ios::binary) << "Steels\r\nNo,MATERIAL,ID,UNIT,MAX,MIN\r\n1,SS400,ST1,MPa,245,-245\r\n"
                                             "2,S45C,ST2,MPa,345,-345\r\n"; }
    const std::string zai = (root / "alloys.zai").string();
    { std::ofstream(zai, std::ios::binary) << "Material Parameter File\r\nAlloys\r\n"
                                           << "MATERIAL,ID,UNIT,MAX,MIN,DAMAGE,LIFE,CALCHK,CALVALUE,CALUNIT,LINE,"
                                              "SVALUE,SLOPE,S1,N1,S2,N2,S3,N3,S4,N4,S2CHK,S3CHK,INVALIDCHK,INVALIDCNT\r\n"
                                           << "A5052,AL1,MPa,215,-215,,,1,1.0e+000,h,1,1.0e+000,-3,0,0,0,0,0,0,0,0,0,0,0,0\r\n"; }
    // Opens much like the full form above but has no table behind the heading, so reading must
    // fail on the content and not on the extension.
    const std::string broken = (root / "broken.zai").string();
    { std::ofstream(broken, std::ios::binary) << "Material Parameter File \r\nx\r\ny\r\n"; }

    CDocCore doc;
    doc.ReadMaterialTable();   // no path: empty
    EXPECT_TRUE(doc.m_MatData.m_Items.empty());

    // Setting the path does not load anything by itself; the table follows with the call below.
    doc.m_MatFilePath = csv;
    doc.ReadMaterialTable();
    ASSERT_EQ(doc.m_MatData.m_Items.size(), 2u);
    // The title is the first line of the short form, ahead of the column names.
    EXPECT_EQ(doc.m_MatData.m_Title, "Steels");
    EXPECT_EQ(doc.m_MatData.m_Items[1]->m_Id, "ST2");

    // A broken file, a folder and a missing file leave table and path as they were.
    for (const std::string& bad : {broken, (root / "v1.2").string(), (root / "none.csv").string()}) {
        // An empty result means success, otherwise it is a message. Path and table change
        // together, so a failed load must not leave a new path beside old entries.
        EXPECT_NE(doc.LoadMaterialFile(bad), "") << bad;
        EXPECT_EQ(doc.m_MatFilePath, csv);
        EXPECT_EQ(doc.m_MatData.m_Items.size(), 2u);
    }
    EXPECT_EQ(doc.LoadMaterialFile(zai), "");
    EXPECT_EQ(doc.m_MatFilePath, zai);
    ASSERT_EQ(doc.m_MatData.m_Items.size(), 1u);
    EXPECT_EQ(doc.m_MatData.m_Items[0]->m_Material, "A5052");
    EXPECT_EQ(doc.m_MatData.m_ShortForm, 0);
    // The material table is kept apart from the document's own contents, so loading another one
    // does not call for saving.
    EXPECT_FALSE(doc.IsDocModified());

    // A path that no longer reads gives an empty table at the next opening.
    doc.m_MatFilePath = broken;
    // Unlike LoadMaterialFile, this does not keep the earlier table: entries from the alloys file
    // must not stand beside a path they did not come from.
    doc.ReadMaterialTable();
    EXPECT_TRUE(doc.m_MatData.m_Items.empty());
    fs::remove_all(root);
}
