/*
 * Loads the program's settings from a key-value store, replaces unusable values by defaults and
 * writes them back under the same keys. Read fills the fields through small helpers that return a
 * default for a missing key, and Write gives the fields a form that Read can parse again. In
 * between, callers reach the settings through Settings(), which follows the pointer that
 * SetSettings installed. CMemorySettingsStore is a store that keeps its values as text in a list.
 */
#include "app/logic/AppSettings.h"
#include "model/CChCnd.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

const std::vector<ChartWidthEntry>& ChartWidthTable()
{
    static const std::vector<ChartWidthEntry> table = {
        {"1  sec", 1, 0.1},      {"2  sec", 2, 0.2},     {"5  sec", 5, 1},
        {"10 sec", 10, 2},       {"30 sec", 30, 5},      {" 1 min", 60, 10},
        {" 2 min", 120, 30},     {" 5 min", 300, 60},    {" 10 min", 600, 120},
        {" 20 min", 1200, 300},  {" 30 min", 1800, 300}, {" 1 Hour", 3600, 600},
        {" 2 Hour", 7200, 1800}, {" 5 Hour", 18000, 3600},
    };
    return table;
}

// Read takes an empty result as "not a valid width", so a row of the table must not have an empty
// label.
std::string ChartWidthLabel(int width)
{
    for (const auto& e : ChartWidthTable())
        if (e.width == width)
            return e.label;
    return std::string();
}

// to_chars ignores the locale, so a decimal comma can't get into the stored text; 2.0 gives
// "2.000000e+00".
std::string FormatXGrid(double value)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 6);
    if (r.ec != std::errc())
        return "0.000000e+00";
    return std::string(buf, r.ptr);
}

// On failure the caller's value stays as it was. Text after the number is ignored, so "2.5 sec"
// gives 2.5.
bool ParseXGrid(const std::string& text, double& value)
{
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    // from_chars accepts no leading plus sign, so it is stepped over here.
    if (p < end && *p == '+')
        ++p;
    double v = 0;
    auto r = std::from_chars(p, end, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr == p)
        return false;
    value = v;
    return true;
}

namespace {

int ReadIntOr(ISettingsStore& s, const char* key, int def)
{
    long v = def;
    if (!s.ReadInt(key, v))
        return def;
    // Where long is wider than int, a plain cast would wrap: 4294967297 would become 1. Such a
    // value gives the default instead.
    if (v < -2147483647L - 1 || v > 2147483647L)
        return def;
    return static_cast<int>(v);
}

std::string ReadStringOr(ISettingsStore& s, const char* key, const std::string& def)
{
    std::string v;
    return s.ReadString(key, v) ? v : def;
}

std::string ReadPathOr(ISettingsStore& s, const char* key, const std::string& def)
{
    std::string v;
    return s.ReadPath(key, v) ? v : def;
}

AppSettings* g_current = nullptr;

} // namespace

std::vector<std::string> AppSettings::SplitUnits(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    // The bound includes text.size() so that the last item, which no comma follows, passes through
    // the same code. "V,,C" gives "V" and "C"; an empty text gives an empty list.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        if (comma > start)
            out.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

std::string AppSettings::JoinUnits(const std::vector<std::string>& units)
{
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        if (i)
            out += ',';
        out += units[i];
    }
    return out;
}

void AppSettings::Read(ISettingsStore& store, const std::string& programFolder,
                       const std::function<bool()>& probeUsbLibrary,
                       const std::function<void()>& showNotFound, const std::string& hddFolder)
{
    // Set first, because the defaults of the viewer and the view folder below are built from it.
    ProgramFolder = programFolder;

    Viewer_Pgm = ReadPathOr(store, "Viewer_Pgm", ProgramFolder + "dudodavi.exe");
    View_Folder = ReadPathOr(store, "View_Folder", hddFolder.empty() ? ProgramFolder : hddFolder);
    Multi_MZ640 = ReadIntOr(store, "Multi_MZ640", 0);
    CalRef = ReadIntOr(store, "CalRef", 0);
    CalFileRef = ReadPathOr(store, "CalFileRef", "");
    BalWarnPercent = ReadIntOr(store, "BalWarnPercent", kDefBalWarnPercent);
    // 0 is a threshold the option sheet offers; only values beyond a 16-bit percentage fall back.
    if (BalWarnPercent < 0 || BalWarnPercent > 32767)
        BalWarnPercent = kDefBalWarnPercent;
    // The channel model judges balance residuals against the same limit.
    CChCnd::SetBalWarnPercent(BalWarnPercent);
    ChartType = ReadIntOr(store, "ChartType", 0);
    YGridCnt = ReadIntOr(store, "YGridCnt", kDefYGridCnt);
    if (YGridCnt < 1)
        YGridCnt = kDefYGridCnt;
    // The width must be one of the table's rows: 10 is kept, while 15 has no label and falls back
    // to kDefXWidth.
    XWidth = ReadIntOr(store, "XWidth", kDefXWidth);
    if (ChartWidthLabel(XWidth).empty())
        XWidth = kDefXWidth;
    double grid = kDefXGrid;
    // The parser also accepts "inf" and "nan", so the finite check is needed besides the sign
    // check. A step of zero or less is refused too.
    if (!ParseXGrid(ReadStringOr(store, "XGridStr", "2"), grid) || !std::isfinite(grid) || grid <= 0)
        grid = kDefXGrid;
    XGrid = grid;
    Decimal_Digit = ReadIntOr(store, "Decimal_Digit", kDefDecimalDigit);
    if (Decimal_Digit < 0 || Decimal_Digit > kMaxDecimalDigit)
        Decimal_Digit = kDefDecimalDigit;
    External_Signal = ReadIntOr(store, "External_Signal", 0);
    RealTimeMark = ReadIntOr(store, "RealTimeMark", 0);
    CTRL_Input = ReadIntOr(store, "CTRL_Input", 0);
    RTM_START_CODE = ReadStringOr(store, "RTM_START_CODE", "70");
    RTM_STOP_CODE = ReadStringOr(store, "RTM_STOP_CODE", "71");
    RTM_PAUSE_CODE = ReadStringOr(store, "RTM_PAUSE_CODE", "80");
    AutoSave = ReadIntOr(store, "AutoSave", 0);
    AS_FilePath = ReadPathOr(store, "AS_FilePath", "");
    AS_Mode = ReadIntOr(store, "AS_Mode", 0);
    // Reset at each Read, since Write stores neither relay field.
    NI6525_Enabled = 0;
    NI6525_DeviceName.clear();

    // The probe runs only when the setting is on; a missing probe counts as a library that does
    // not load. The 0 set here is also what a later Write stores, unless the setting is turned on
    // again before.
    if (External_Signal) {
        bool loads = probeUsbLibrary ? probeUsbLibrary() : false;
        if (!loads) {
            if (showNotFound)
                showNotFound();
            External_Signal = 0;
        }
    }

    // The default list stands in for a missing key; a key found with an empty text gives no units.
    RegPhyUnits = SplitUnits(ReadStringOr(store, "RegPhyUnits", kDefRegPhyUnits));
}

// ProgramFolder and the relay fields are left out. A new stored setting needs the same key here
// and in Read, and the matching call: path with path, string with string.
void AppSettings::Write(ISettingsStore& store) const
{
    store.WritePath("View_Folder", View_Folder);
    store.WritePath("Viewer_Pgm", Viewer_Pgm);
    store.WriteInt("Multi_MZ640", Multi_MZ640);
    store.WriteInt("CalRef", CalRef);
    store.WritePath("CalFileRef", CalFileRef);
    store.WriteInt("ChartType", ChartType);
    store.WriteInt("YGridCnt", YGridCnt);
    store.WriteInt("BalWarnPercent", BalWarnPercent);
    store.WriteInt("XWidth", XWidth);
    // Stored as text with six decimals under the key that Read passes to ParseXGrid, so the step
    // keeps about seven significant digits.
    store.WriteString("XGridStr", FormatXGrid(XGrid));
    store.WriteInt("Decimal_Digit", Decimal_Digit);
    store.WriteInt("External_Signal", External_Signal);
    store.WriteInt("RealTimeMark", RealTimeMark);
    store.WriteInt("CTRL_Input", CTRL_Input);
    store.WriteString("RTM_START_CODE", RTM_START_CODE);
    store.WriteString("RTM_STOP_CODE", RTM_STOP_CODE);
    store.WriteString("RTM_PAUSE_CODE", RTM_PAUSE_CODE);
    store.WriteInt("AutoSave", AutoSave);
    store.WritePath("AS_FilePath", AS_FilePath);
    store.WriteInt("AS_Mode", AS_Mode);
    store.WriteString("RegPhyUnits", JoinUnits(RegPhyUnits));
}

AppSettings& Settings()
{
    static AppSettings builtIn;
    return g_current ? *g_current : builtIn;
}

// The pointer is kept without ownership: the object must outlive its use here, or be replaced by
// nullptr before it goes.
void SetSettings(AppSettings* settings)
{
    g_current = settings;
}

// The result points into entries, so it is valid only until an entry is added or removed.
const std::string* CMemorySettingsStore::Find(const std::string& key) const
{
    for (const auto& e : entries)
        if (e.first == key)
            return &e.second;
    return nullptr;
}

bool CMemorySettingsStore::ReadString(const std::string& key, std::string& value)
{
    if (const std::string* v = Find(key)) {
        value = *v;
        return true;
    }
    return false;
}

// Parses the stored text: leading blanks are skipped and trailing text is ignored. Text without a
// number, or one too large for long, returns false and leaves value alone, so ReadIntOr falls back
// to its default.
bool CMemorySettingsStore::ReadInt(const std::string& key, long& value)
{
    const std::string* v = Find(key);
    if (!v)
        return false;
    const char* p = v->c_str();
    const char* end = p + v->size();
    while (p < end && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    long out = 0;
    auto r = std::from_chars(p, end, out);
    if (r.ec != std::errc())
        return false;
    value = out;
    return true;
}

void CMemorySettingsStore::WriteString(const std::string& key, const std::string& value)
{
    // An existing key is overwritten in place, which keeps keys written through here unique and in
    // the order of their first writing.
    for (auto& e : entries)
        if (e.first == key) {
            e.second = value;
            return;
        }
    entries.emplace_back(key, value);
}

void CMemorySettingsStore::WriteInt(const std::string& key, long value)
{
    WriteString(key, std::to_string(value));
}
