/*
 * Checks how the program settings are read from a key and value store, repaired where a value is
 * unusable, and written back. Most tests go through ReadFrom, which passes a fixed program folder
 * and two callbacks that count into a Probe. Reading also passes the balance warning limit on to a
 * static value in CChCnd. That value outlives a test, so the tests that look at it set the default
 * again at their end. The remaining tests cover the text forms of the grid value and the chart
 * widths.
 */
#include "app/logic/AppSettings.h"
#include "model/CChCnd.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

// Stands in for the library check and the message box: loads is the answer to give, and the
// counters show how often the callbacks were called.
struct Probe {
    bool loads = false;
    int probes = 0;
    int messages = 0;
};

AppSettings ReadFrom(CMemorySettingsStore& store, Probe& probe)
{
    AppSettings s;
    s.Read(store, "/opt/qv/", [&] { ++probe.probes; return probe.loads; },
           [&] { ++probe.messages; });
    return s;
}

} // namespace

TEST(AppSettings, EmptyProfileGivesDefaults)
{
    CMemorySettingsStore store;
    Probe probe;
    AppSettings s = ReadFrom(store, probe);
    EXPECT_EQ(s.ProgramFolder, "/opt/qv/");
    // Viewer_Pgm is the program folder with the file name appended, which is why the folder is
    // passed with its trailing slash.
    EXPECT_EQ(s.Viewer_Pgm, "/opt/qv/dudodavi.exe");
    EXPECT_EQ(s.View_Folder, "/opt/qv/");
    EXPECT_EQ(s.Multi_MZ640, 0);
    EXPECT_EQ(s.CalRef, 0);
    EXPECT_EQ(s.CalFileRef, "");
    EXPECT_EQ(s.BalWarnPercent, 100);
    EXPECT_EQ(s.ChartType, 0);
    EXPECT_EQ(s.YGridCnt, 25);
    EXPECT_EQ(s.XWidth, 10);
    EXPECT_DOUBLE_EQ(s.XGrid, 2.0);
    EXPECT_EQ(s.Decimal_Digit, 3);
    EXPECT_EQ(s.External_Signal, 0);
    EXPECT_EQ(s.RealTimeMark, 0);
    EXPECT_EQ(s.CTRL_Input, 0);
    EXPECT_EQ(s.RTM_START_CODE, "70");
    EXPECT_EQ(s.RTM_STOP_CODE, "71");
    EXPECT_EQ(s.RTM_PAUSE_CODE, "80");
    EXPECT_EQ(s.RegPhyUnits, (std::vector<std::string>{"V", "mV", "uST", "Hz", "C", "G"}));
    EXPECT_EQ(s.AutoSave, 0);
    EXPECT_EQ(s.AS_FilePath, "");
    EXPECT_EQ(s.AS_Mode, 0);
    EXPECT_EQ(s.NI6525_Enabled, 0);
    EXPECT_EQ(s.NI6525_DeviceName, "");
    // External_Signal defaults to 0, and with it off the library is not probed at all.
    EXPECT_EQ(probe.probes, 0);
    EXPECT_EQ(s.GetXWidthText(), "10 sec");
}

TEST(AppSettings, ViewFolderDefaultsToTheHddFolder)
{
    CMemorySettingsStore store;
    AppSettings s;
    // The optional last argument is the data folder. It replaces the program folder as the default
    // of View_Folder, while the viewer program is still looked for beside the program.
    s.Read(store, "/opt/qv/", [] { return false; }, [] {}, "/home/u/.local/share/QV580CTL/");
    EXPECT_EQ(s.View_Folder, "/home/u/.local/share/QV580CTL/");
    EXPECT_EQ(s.Viewer_Pgm, "/opt/qv/dudodavi.exe");
}

TEST(AppSettings, WritesTheTwentyOneKeys)
{
    CMemorySettingsStore in, out;
    Probe probe;
    AppSettings s = ReadFrom(in, probe);
    s.Write(out);
    // The comparison covers order as well as text, so moving a key in Write fails here. Empty
    // values are written too, and the unit list is joined with commas into one string. The NI6525
    // fields and the program folder are not among the keys.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"View_Folder", "/opt/qv/"}, {"Viewer_Pgm", "/opt/qv/dudodavi.exe"},
        {"Multi_MZ640", "0"}, {"CalRef", "0"}, {"CalFileRef", ""}, {"ChartType", "0"},
        {"YGridCnt", "25"}, {"BalWarnPercent", "100"}, {"XWidth", "10"},
        {"XGridStr", "2.000000e+00"}, {"Decimal_Digit", "3"}, {"External_Signal", "0"},
        {"RealTimeMark", "0"}, {"CTRL_Input", "0"}, {"RTM_START_CODE", "70"},
        {"RTM_STOP_CODE", "71"}, {"RTM_PAUSE_CODE", "80"}, {"AutoSave", "0"},
        {"AS_FilePath", ""}, {"AS_Mode", "0"}, {"RegPhyUnits", "V,mV,uST,Hz,C,G"},
    };
    EXPECT_EQ(out.entries, expected);
}

TEST(AppSettings, OutOfRangeValuesFallBackToDefaults)
{
    struct Case {
        const char* key;
        const char* text;
    };
    // XWidth must be one of the listed chart widths, so 15 is refused although it lies between
    // valid ones. 32768 is one above the largest limit accepted. "nan" needs care because
    // comparisons such as v <= 0 are false for it, so a simple lower bound test would let it
    // through.
    const Case cases[] = {
        {"XWidth", "15"}, {"XWidth", "0"}, {"XGridStr", "0"}, {"XGridStr", "-1"},
        {"XGridStr", "abc"}, {"XGridStr", "nan"}, {"YGridCnt", "0"}, {"Decimal_Digit", "5"},
        {"Decimal_Digit", "-1"}, {"BalWarnPercent", "-1"}, {"BalWarnPercent", "32768"},
    };
    for (const Case& c : cases) {
        CMemorySettingsStore store;
        store.WriteString(c.key, c.text);
        Probe probe;
        AppSettings s = ReadFrom(store, probe);
        // A default-constructed object supplies the expected values. Comparing five fields for
        // every row also shows that a bad key does not disturb the other four.
        AppSettings d;
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        EXPECT_EQ(s.XWidth, d.XWidth);
        EXPECT_DOUBLE_EQ(s.XGrid, d.XGrid);
        EXPECT_EQ(s.YGridCnt, d.YGridCnt);
        EXPECT_EQ(s.Decimal_Digit, d.Decimal_Digit);
        EXPECT_EQ(s.BalWarnPercent, d.BalWarnPercent);
    }
}

TEST(AppSettings, ValidValuesAreKept)
{
    CMemorySettingsStore store;
    store.WriteString("XWidth", "60");
    store.WriteString("XGridStr", "1.000000e+01");
    store.WriteString("YGridCnt", "8");
    store.WriteString("Decimal_Digit", "0");
    store.WriteString("BalWarnPercent", "32767");
    // Empty items between and after the commas are dropped, so this text gives two units and not
    // four.
    store.WriteString("RegPhyUnits", "V,,mV,");
    Probe probe;
    AppSettings s = ReadFrom(store, probe);
    EXPECT_EQ(s.XWidth, 60);
    EXPECT_EQ(s.GetXWidthText(), " 1 min");
    EXPECT_DOUBLE_EQ(s.XGrid, 10.0);
    EXPECT_EQ(s.YGridCnt, 8);
    EXPECT_EQ(s.Decimal_Digit, 0);
    EXPECT_EQ(s.BalWarnPercent, 32767);
    EXPECT_EQ(s.RegPhyUnits, (std::vector<std::string>{"V", "mV"}));
}

// The option sheet offers 0 to 100: a threshold of 0 survives a restart.
TEST(AppSettings, ZeroBalanceWarningIsKept)
{
    CMemorySettingsStore store;
    store.WriteString("BalWarnPercent", "0");
    Probe probe;
    AppSettings s = ReadFrom(store, probe);
    EXPECT_EQ(s.BalWarnPercent, 0);
    EXPECT_EQ(CChCnd::GetBalWarnPercent(), 0);
    // The limit is static, so without this line later tests in the same process would start with
    // 0.
    CChCnd::SetBalWarnPercent(AppSettings::kDefBalWarnPercent);
}

TEST(AppSettings, MissingUsbLibraryTurnsExternalSignalOff)
{
    CMemorySettingsStore store, out;
    store.WriteInt("External_Signal", 1);
    Probe probe;
    // The probe answers false here. That gives one message and switches the setting off in memory,
    // and the write below then stores the 0, so the setting stays off at the next start.
    AppSettings s = ReadFrom(store, probe);
    EXPECT_EQ(probe.probes, 1);
    EXPECT_EQ(probe.messages, 1);
    EXPECT_EQ(s.External_Signal, 0);
    s.Write(out);
    EXPECT_EQ(*out.Find("External_Signal"), "0");

    // Sets loads to true and leaves the counters at 0. The input store still holds 1, because
    // reading does not change it.
    Probe present{true};
    AppSettings t = ReadFrom(store, present);
    EXPECT_EQ(present.messages, 0);
    EXPECT_EQ(t.External_Signal, 1);
}

TEST(AppSettings, XGridIsLocaleIndependent)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The text is copied because a later setlocale call may overwrite the storage behind the
    // returned pointer.
    std::string saved = old ? old : "C";
    // German uses a decimal comma, so parsing or formatting that followed the locale would stumble
    // over "2.5". A failed call leaves the locale as it was, so the skip has nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 not available";
    double v = 0;
    EXPECT_TRUE(ParseXGrid("2.5", v));
    EXPECT_DOUBLE_EQ(v, 2.5);
    EXPECT_TRUE(ParseXGrid(" 2", v));
    EXPECT_DOUBLE_EQ(v, 2.0);
    EXPECT_EQ(FormatXGrid(0.1), "1.000000e-01");
    EXPECT_EQ(FormatXGrid(2.0), "2.000000e+00");
    // The locale belongs to the whole process and would otherwise affect later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(AppSettings, ChartWidthLabels)
{
    // The blanks inside and before the labels are part of the text. A width that is not in the
    // table, such as 15, has an empty label.
    EXPECT_EQ(ChartWidthLabel(1), "1  sec");
    EXPECT_EQ(ChartWidthLabel(600), " 10 min");
    EXPECT_EQ(ChartWidthLabel(18000), " 5 Hour");
    EXPECT_EQ(ChartWidthLabel(15), "");
    EXPECT_EQ(ChartWidthTable().size(), 14u);
}

TEST(AppSettings, BalanceWarningLimitReachesTheChannelModel)
{
    CMemorySettingsStore store;
    store.WriteString("BalWarnPercent", "10");
    Probe probe;
    AppSettings s = ReadFrom(store, probe);
    EXPECT_EQ(CChCnd::GetBalWarnPercent(), 10);
    CChCnd::SetBalWarnPercent(AppSettings::kDefBalWarnPercent);
}
