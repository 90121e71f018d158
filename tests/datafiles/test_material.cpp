// Material tables: the 25-column rows, the full form (".zai") read and
// written, the short form (".csv") read, copies, and loading by extension.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "datafiles/CMaterialData.h"
#include "datafiles/CMyMatData.h"
#include "model/CTextFile.h"
#include "tests/datafiles/DatafilesTestSupport.h"
#include "tests/support/TestLocale.h"

using dftest::Fixture;
using dftest::ReadBytes;
using dftest::WriteBytes;
namespace fs = std::filesystem;

namespace {

// Turns material rows into items and back, then does the same for whole tables in memory and on
// disk. ParseLines fills a table from lines, and Write prints it in the full form or refuses with
// CheckWritable's message; CMyMatData adds a second, shorter input form, which m_ShortForm selects
// and Load sets from the file name. The two ways in differ on failure: ParseLines empties the list
// of items, while Load keeps the old title, items and flag. The text must be the same under a
// locale with a decimal comma.
class MaterialFileTest : public dftest::ScratchTest {};

// Puts the three lines a full form starts with before the rows: the tag, the title and the column
// heading. A test can pass another first line to spoil the tag.
std::vector<std::string> FullForm(std::vector<std::string> rows, const std::string& first = "Material Parameter File")
{
    std::vector<std::string> lines{first, "Title", CMaterialItem::kHeading};
    lines.insert(lines.end(), rows.begin(), rows.end());
    return lines;
}

// A material with a distinct value in every column.
CMaterialItem Distinct()
{
    CMaterialItem m;
    m.m_Material = "SUS304";
    m.m_Id = "M-7";
    m.m_Unit = "MPa";
    m.m_Max = "205.5";
    m.m_Min = "-205.5";
    m.m_Damage = "0.25";
    m.m_Life = "1e6";
    m.m_CalChk = 0;
    m.m_CalValue = 2.5;
    m.m_CalUnit = "min";
    m.m_Line = 3;
    m.m_SValue = 0.125;
    m.m_Slope = -5;
    for (int k = 0; k < 4; ++k) {
        m.m_S[k] = 100.0 * (k + 1) + 0.5;
        m.m_N[k] = 1.0e5 * (k + 2);
    }
    m.m_S2Chk = 1;
    m.m_S3Chk = 0;
    m.m_InvalidChk = 1;
    m.m_InvalidCnt = 42;
    return m;
}

void ExpectSame(const CMaterialItem& a, const CMaterialItem& b)
{
    // Equal row text covers all columns, but just to the printed digits; the checks after it
    // compare stored values directly.
    EXPECT_EQ(a.Format(), b.Format());
    EXPECT_EQ(a.m_Material, b.m_Material);
    EXPECT_EQ(a.m_CalChk, b.m_CalChk);
    EXPECT_DOUBLE_EQ(a.m_CalValue, b.m_CalValue);
    EXPECT_EQ(a.m_InvalidCnt, b.m_InvalidCnt);
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(a.m_S[k], b.m_S[k]);
        EXPECT_DOUBLE_EQ(a.m_N[k], b.m_N[k]);
    }
}

} // namespace

TEST(MaterialItem, DefaultsAndRowText)
{
    CMaterialItem m;
    // Exponents have three digits, as in e+000, where printf commonly gives two. The seven leading
    // texts are empty by default, but several of the numbers are not zero.
    EXPECT_EQ(m.Format(),
              ",,,,,,,1,1.000000e+000,h,1,1.000000e+000,-3,0.000000e+000,0.000000e+000,0.000000e+000,"
              "0.000000e+000,0.000000e+000,0.000000e+000,0.000000e+000,0.000000e+000,0,0,0,0");
    EXPECT_EQ(Distinct().Format(),
              "SUS304,M-7,MPa,205.5,-205.5,0.25,1e6,0,2.500000e+000,min,3,1.250000e-001,-5,"
              "1.005000e+002,2.000000e+005,2.005000e+002,3.000000e+005,3.005000e+002,4.000000e+005,"
              "4.005000e+002,5.000000e+005,1,0,1,42");
    EXPECT_EQ(Distinct().Format(";").substr(0, 15), "SUS304;M-7;MPa;");
}

TEST(MaterialItem, ParseTakesExactlyTwentyFiveFields)
{
    CMaterialItem m;
    ASSERT_TRUE(m.Parse(Distinct().Format()));
    ExpectSame(m, Distinct());

    // Two-digit exponents and plain numbers are read too.
    ASSERT_TRUE(m.Parse("A,B,C,1,-1,,,1,3.5e+02,h,2,1.5,-4,1e-3,2,3,4,5,6,7,8,0,1,0,9"));
    EXPECT_DOUBLE_EQ(m.m_CalValue, 350.0);
    EXPECT_DOUBLE_EQ(m.m_SValue, 1.5);
    EXPECT_DOUBLE_EQ(m.m_S[0], 0.001);
    // The S and N columns alternate, so the eight values 1e-3 and 2 to 8 end with N[3] = 8.
    EXPECT_DOUBLE_EQ(m.m_N[3], 8.0);
    EXPECT_EQ(m.m_Line, 2);
    EXPECT_EQ(m.m_Slope, -4);
    EXPECT_EQ(m.m_S3Chk, 1);
    EXPECT_EQ(m.m_InvalidCnt, 9);

    const std::string good = Distinct().Format();
    // The four rows have too many or too few fields: a trailing comma already makes a 26th, empty
    // one. A failed parse must leave the item as it was.
    for (const std::string& row : {good + ",", good.substr(0, good.rfind(',')), std::string(), std::string(",")}) {
        CMaterialItem keep = Distinct();
        keep.m_Material = "kept";
        EXPECT_FALSE(keep.Parse(row)) << row;
        EXPECT_EQ(keep.m_Material, "kept");
    }
}

TEST(MaterialItem, FlagsAreWrittenAsZeroOrOne)
{
    CMaterialItem m;
    // Any non-zero flag, negative ones too, is written as 1, so after a trip through text the
    // original 5, -1 and 2 are gone.
    m.m_CalChk = 5;
    m.m_S2Chk = -1;
    m.m_S3Chk = 2;
    m.m_InvalidChk = 0;
    m.m_InvalidCnt = 7; // a count, not a flag
    const std::string row = m.Format();
    CMaterialItem back;
    ASSERT_TRUE(back.Parse(row));
    EXPECT_EQ(back.m_CalChk, 1);
    EXPECT_EQ(back.m_S2Chk, 1);
    EXPECT_EQ(back.m_S3Chk, 1);
    EXPECT_EQ(back.m_InvalidChk, 0);
    EXPECT_EQ(back.m_InvalidCnt, 7);
}

TEST(MaterialData, HeadingMustBeExact)
{
    struct SCase {
        std::vector<std::string> lines;
        bool ok;
    };
    const SCase cases[] = {
        {FullForm({}), true},
        {FullForm({}, "Material Parameter File "), false},
        {FullForm({}, " Material Parameter File"), false},
        {FullForm({}, "material parameter file"), false},
        {{"Material Parameter File", "Title"}, false},
        {{"Material Parameter File"}, false},
        {{}, false},
        {{"Material Parameter File", "", ""}, true}, // the heading line is not read
    };
    for (const SCase& c : cases) {
        CMaterialData d;
        // An old item shows that the list is emptied even when the lines are refused.
        d.m_Items.push_back(std::make_unique<CMaterialItem>());
        auto lines = c.lines;
        EXPECT_EQ(d.ParseLines(lines), c.ok) << (c.lines.empty() ? "(none)" : c.lines[0]);
        EXPECT_TRUE(d.m_Items.empty());
    }
}

TEST(MaterialData, RowsWithoutTwentyFiveFieldsAreSkipped)
{
    CMaterialItem a = Distinct(), b = Distinct();
    a.m_Material = "A";
    b.m_Material = "B";
    const std::string row25 = a.Format();
    const std::string row24 = row25.substr(0, row25.rfind(','));
    const std::string row26 = row25 + ",x";
    // Bad rows stand before, between and after the good ones, so one of them must neither end the
    // reading nor take up a slot.
    auto lines = FullForm({row24, a.Format(), row26, "", b.Format(), row24});
    CMaterialData d;
    ASSERT_TRUE(d.ParseLines(lines));
    EXPECT_EQ(d.m_Title, "Title");
    ASSERT_EQ(d.m_Items.size(), 2u);
    EXPECT_EQ(d.m_Items[0]->m_Material, "A");
    EXPECT_EQ(d.m_Items[1]->m_Material, "B");
}

TEST_F(MaterialFileTest, FullFormRoundTrip)
{
    CMaterialData d;
    d.m_Title = "Table \x83\x65\x83\x58\x83\x67"; // code-page bytes stay bytes
    for (int i = 0; i < 3; ++i) {
        auto m = std::make_unique<CMaterialItem>(Distinct());
        m->m_Material += std::to_string(i);
        // 1/3 does not fit the six printed decimals, so the value read back differs slightly from
        // this one; the test therefore compares row texts, not doubles.
        m->m_CalValue = 1.0 / (i + 3);
        m->m_N[2] = 1.0e-300 * (i + 1); // three-digit exponents
        d.m_Items.push_back(std::move(m));
    }
    const std::string path = Path("t.zai");
    ASSERT_EQ(d.Write(path), "");
    const std::string bytes = ReadBytes(path);
    EXPECT_EQ(bytes.substr(0, 25), "Material Parameter File\r\n");
    EXPECT_NE(bytes.find("e-300,"), std::string::npos);
    // With a decimal comma, 1/3 would be printed as 3,333333e-001, and after the field separator
    // that gives the text searched for.
    EXPECT_EQ(bytes.find(",3,3333"), std::string::npos); // no decimal comma anywhere

    CMaterialData back;
    ASSERT_EQ(back.Read(path), "");
    EXPECT_EQ(back.m_Title, d.m_Title);
    ASSERT_EQ(back.m_Items.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(back.m_Items[i]->Format(), d.m_Items[i]->Format());
    ASSERT_EQ(back.Write(Path("u.zai")), "");
    EXPECT_EQ(ReadBytes(Path("u.zai")), bytes);
}

TEST_F(MaterialFileTest, ShortFormSavesAsTheExpectedFullForm)
{
    CMyMatData d;
    ASSERT_EQ(d.Load(Fixture("materials_short.csv")), "");
    EXPECT_EQ(d.m_ShortForm, 1);
    EXPECT_EQ(d.m_Title, "Test materials");
    ASSERT_EQ(d.m_Items.size(), 3u);
    const CMaterialItem& steel = *d.m_Items[0];
    EXPECT_EQ(steel.m_Material, "Steel");
    EXPECT_EQ(steel.m_Id, "S1");
    EXPECT_EQ(steel.m_Unit, "MPa");
    EXPECT_EQ(steel.m_Max, "500");
    EXPECT_EQ(steel.m_Min, "-500");
    // The short form supplies just the five texts above; what follows are the defaults of a new
    // item.
    EXPECT_EQ(steel.m_CalChk, 1);
    EXPECT_DOUBLE_EQ(steel.m_CalValue, 1.0);
    EXPECT_EQ(steel.m_CalUnit, "h");
    EXPECT_EQ(steel.m_Line, 1);
    EXPECT_DOUBLE_EQ(steel.m_SValue, 1.0);
    EXPECT_EQ(steel.m_Slope, -3);

    ASSERT_EQ(d.Write(Path("out.zai")), "");
    EXPECT_EQ(ReadBytes(Path("out.zai")), ReadBytes(Fixture("materials_short.zai")));

    // The full form written reads back through the same table type by extension.
    CMyMatData full;
    ASSERT_EQ(full.Load(Path("out.zai")), "");
    EXPECT_EQ(full.m_ShortForm, 0);
    ASSERT_EQ(full.m_Items.size(), 3u);
    EXPECT_EQ(full.m_Items[1]->Format(), d.m_Items[1]->Format());
}

TEST(MyMatData, ShortFormRows)
{
    struct SCase {
        std::vector<std::string> lines;
        bool ok;
        std::vector<std::string> materials;
    };
    // A row needs six fields: one that is ignored, then material, id, unit, max and min; more are
    // ignored. The title line alone is a valid table without rows, but no lines at all is a
    // failure.
    const SCase cases[] = {
        {{"T", "0,Skipped,S,U,1,2", "9,Steel,S1,MPa,500,-500"}, true, {"Steel"}}, // line 2 never read
        {{"T", "", "1,Alu,A1,MPa,250"}, true, {}},                                 // five fields
        {{"T", "", " x ,A, B ,C,D,E,F,G"}, true, {"A"}},                           // field 1 ignored
        {{"T"}, true, {}},
        {{}, false, {}},
    };
    for (const SCase& c : cases) {
        CMyMatData d;
        d.m_ShortForm = 1;
        d.m_Items.push_back(std::make_unique<CMaterialItem>());
        auto lines = c.lines;
        EXPECT_EQ(d.ParseLines(lines), c.ok);
        std::vector<std::string> got;
        for (const auto& m : d.m_Items) got.push_back(m->m_Material);
        EXPECT_EQ(got, c.materials);
    }
    CMyMatData d;
    d.m_ShortForm = 1;
    std::vector<std::string> lines{"T", "", "x,A, B ,C,D,E"};
    ASSERT_TRUE(d.ParseLines(lines));
    EXPECT_EQ(d.m_Items[0]->m_Id, " B "); // no trimming
    // With the flag 0 the same class reads the full form.
    d.m_ShortForm = 0;
    // Read as the full form, the same lines fail because T is not the tag.
    EXPECT_FALSE(d.ParseLines(lines));
}

TEST(MaterialData, CopyIsDeep)
{
    CMaterialData a;
    a.m_Title = "Original";
    a.m_Items.push_back(std::make_unique<CMaterialItem>(Distinct()));
    CMaterialData b;
    b.m_Items.push_back(std::make_unique<CMaterialItem>());
    b.m_Items.push_back(std::make_unique<CMaterialItem>());
    b.Copy(a);
    EXPECT_EQ(b.m_Title, "Original");
    ASSERT_EQ(b.m_Items.size(), 1u);
    ExpectSame(*b.m_Items[0], Distinct());
    b.m_Items[0]->m_Material = "changed";
    b.m_Items[0]->m_S[3] = -1.0;
    EXPECT_EQ(a.m_Items[0]->m_Material, "SUS304");
    EXPECT_DOUBLE_EQ(a.m_Items[0]->m_S[3], 400.5);
    // Copying onto itself must not clear the list before reading from it.
    b.Copy(b);
    EXPECT_EQ(b.m_Items.size(), 1u);
    b.RemoveAll();
    EXPECT_TRUE(b.m_Items.empty());
    EXPECT_EQ(a.m_Items.size(), 1u);
}

// Texts that would not read back are refused with the material's name, and
// the file on disk stays as it was.
TEST_F(MaterialFileTest, WriterRefusesTextsThatWouldNotReadBack)
{
    const std::string path = Path("t.zai");
    WriteBytes(path, "previous");
    struct SCase {
        const char* field;
        std::string CMaterialItem::*member;
        const char* text;
    };
    // A comma in a field would add a column: "Steel, hardened" makes 26 fields, and the reader
    // skips such a row. A line break would cut the row in two.
    const SCase cases[] = {
        {"MATERIAL", &CMaterialItem::m_Material, "Steel, hardened"},
        {"UNIT", &CMaterialItem::m_Unit, "N,mm"},
        {"MAX", &CMaterialItem::m_Max, "1\r\n2"},
        {"CALUNIT", &CMaterialItem::m_CalUnit, "h\n"},
        {"LIFE", &CMaterialItem::m_Life, "1,000"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.field);
        CMaterialData d;
        // A good item comes first, so the whole table has to be checked before the old file is
        // touched.
        d.m_Items.push_back(std::make_unique<CMaterialItem>(Distinct()));
        auto bad = std::make_unique<CMaterialItem>(Distinct());
        // When the material itself is the bad text it is set two lines further down, and the
        // message must then quote that text as the name.
        bad->m_Material = c.member == &CMaterialItem::m_Material ? "" : "Bad1";
        bad->m_Id = "ID-9";
        (*bad).*c.member = c.text;
        d.m_Items.push_back(std::move(bad));
        const std::string err = d.Write(path);
        const std::string name = c.member == &CMaterialItem::m_Material ? c.text : "Bad1";
        EXPECT_NE(err.find("\"" + name + "\""), std::string::npos) << err;
        EXPECT_EQ(err, d.CheckWritable());
        EXPECT_EQ(ReadBytes(path), "previous");
    }
    CMaterialData t;
    t.m_Title = "two\nlines";
    EXPECT_NE(t.Write(path), "");
    EXPECT_EQ(ReadBytes(path), "previous");
    // The title has a line to itself, so a comma does no harm there, while a line break would.
    t.m_Title = "a, b";
    EXPECT_EQ(t.CheckWritable(), "");
}

TEST(MyMatData, ShortFormIsChosenByTheFileNameExtension)
{
    struct SCase {
        const char* path;
        bool shortForm;
    };
    // The extension starts at the last dot of the last path component, and letter case does not
    // matter. A dot in a folder name does not count, and a name that is nothing but .csv has no
    // extension.
    const SCase cases[] = {
        {"X.CSV", true},
        {"/data/mat.csv", true},
        {"/data/v1.2/mat.Csv", true},
        {"/data/v1.2/mat", false},
        {"/data/a.csv/mat.zai", false},
        {"/data/a.csv/mat", false},
        {"mat.csv.zai", false},
        {"mat.csvx", false},
        {".csv", false},
        {"/data/.csv", false},
        {"", false},
    };
    for (const SCase& c : cases) EXPECT_EQ(CMyMatData::IsShortFormPath(c.path), c.shortForm) << c.path;
}

TEST_F(MaterialFileTest, LoadKeepsTheTableWhenTheFileFails)
{
    fs::create_directories(m_Dir / "v1.2");
    const std::string dotted = (m_Dir / "v1.2" / "MAT.CSV").string();
    fs::copy_file(Fixture("materials_short.csv"), dotted);
    CMyMatData d;
    ASSERT_EQ(d.Load(dotted), "");
    ASSERT_EQ(d.m_Items.size(), 3u);
    EXPECT_EQ(d.m_ShortForm, 1);

    const std::string broken = Path("broken.zai");
    WriteBytes(broken, "Material Parameter File \r\nT\r\nH\r\n");
    // With no writer on the pipe, a blocking open would hang; Load must come back with an error.
    ASSERT_EQ(::mkfifo(Path("fifo.csv").c_str(), 0600), 0);
    struct SCase {
        std::string path;
        std::string error;
    };
    const SCase cases[] = {
        {broken, CTextFile::FullPath(broken) + ":Unexpected file format."},
        {Path("missing.zai"), ""},
        {m_Dir.string(), ""},
        {Path("fifo.csv"), CTextFile::FullPath(Path("fifo.csv")) + ":Unexpected file format."},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string err = d.Load(c.path);
        EXPECT_FALSE(err.empty());
        if (!c.error.empty()) {
            EXPECT_EQ(err, c.error);
        }
        EXPECT_EQ(d.m_Title, "Test materials");
        EXPECT_EQ(d.m_Items.size(), 3u);
        // The .zai paths select the full form, so a Load that set the flag before the reading
        // succeeded would leave 0 here.
        EXPECT_EQ(d.m_ShortForm, 1);
    }
    EXPECT_NE(d.Load(Path("missing.zai")).find("Cannot find this file."), std::string::npos);
}

// The suite runs a second time under LC_ALL=de_DE.UTF-8: that run proves something only
// while its decimal point is a comma; the other run needs the locale installed for it.
TEST(DatafilesLocale, DecimalCommaLocaleIsActiveWhenAsked)
{
    const char* lc = std::getenv("LC_ALL");
    std::optional<qvtest::DecimalCommaLocale> de;
    // In the de_DE run nothing is switched here: a C program starts in the plain C locale, so the
    // check below passes only if startup code applied the environment's locale.
    if (!lc || std::string(lc).rfind("de_DE", 0) != 0) {
        de.emplace();
        ASSERT_TRUE(de->active) << "de_DE.UTF-8 is not installed (./test.sh generates it)";
    }
    EXPECT_EQ(std::string(std::localeconv()->decimal_point), ",");
}
