// Application-wide settings of the profile section "QV580CTL_SECTION".
//
// Read once at start-up, written once at exit; in between the option sheet and the
// setting dialogs change them in memory and the rest of the program reads them here.
// Numbers are written and read the same way whatever the locale says.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/logic/CNI6525Ctrl.h"

// Where the settings are kept (the program's profile, or a map in tests). Keys are
// relative to the settings section.
class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    virtual bool ReadString(const std::string& key, std::string& value) = 0;
    virtual bool ReadInt(const std::string& key, long& value) = 0;
    virtual void WriteString(const std::string& key, const std::string& value) = 0;
    virtual void WriteInt(const std::string& key, long value) = 0;
    // PC paths (file-name bytes, not narrow text); stored as they are unless the
    // store has a form of its own for them.
    virtual bool ReadPath(const std::string& key, std::string& path) { return ReadString(key, path); }
    virtual void WritePath(const std::string& key, const std::string& path) { WriteString(key, path); }
};

// One row of the chart-width table: label, width in seconds, grid step in seconds.
struct ChartWidthEntry {
    const char* label;
    int width;
    double grid;
};

// The fixed chart-width table, in the order the option sheet offers it.
const std::vector<ChartWidthEntry>& ChartWidthTable();

// The label of the row whose width equals `width`; empty when no row matches.
std::string ChartWidthLabel(int width);

// "%e" in the "C" locale ("2.000000e+00").
std::string FormatXGrid(double value);
// Reads a number as the C library's text-to-double conversion would, in the "C"
// locale; false when the text holds no number.
bool ParseXGrid(const std::string& text, double& value);

struct AppSettings {
    static constexpr const char* kSection = "QV580CTL_SECTION";
    static constexpr const char* kVendor = "Local AppWizard-Generated Applications";
    static constexpr const char* kAppName = "QV580CTL";

    // Defaults.
    static constexpr int kDefBalWarnPercent = 100;
    static constexpr int kDefYGridCnt = 25;
    static constexpr int kDefXWidth = 10;
    static constexpr double kDefXGrid = 2.0;
    static constexpr int kDefDecimalDigit = 3;
    static constexpr int kMaxDecimalDigit = 4;
    static constexpr const char* kDefRegPhyUnits = "V,mV,uST,Hz,C,G";

    // Program folder: the executable's folder with a trailing separator (not stored).
    std::string ProgramFolder;

    std::string Viewer_Pgm;        // program folder + "dudodavi.exe"
    std::string View_Folder;       // program folder
    int Multi_MZ640 = 0;
    int CalRef = 0;
    std::string CalFileRef;
    int BalWarnPercent = kDefBalWarnPercent;
    int ChartType = 0;
    int YGridCnt = kDefYGridCnt;
    int XWidth = kDefXWidth;
    double XGrid = kDefXGrid;      // key "XGridStr"
    int Decimal_Digit = kDefDecimalDigit;
    int External_Signal = 0;
    int RealTimeMark = 0;
    int CTRL_Input = 0;
    std::string RTM_START_CODE = "70";
    std::string RTM_STOP_CODE = "71";
    std::string RTM_PAUSE_CODE = "80";
    std::vector<std::string> RegPhyUnits;   // key "RegPhyUnits", joined by ","
    int AutoSave = 0;
    std::string AS_FilePath;
    int AS_Mode = 0;

    // NI-6525 relay: set in the option sheet each run, never stored.
    int NI6525_Enabled = 0;
    std::string NI6525_DeviceName;
    // The relay object; an acquisition attaches it at arming (tests put a spy here).
    std::shared_ptr<CNI6525Ctrl> NI6525 = std::make_shared<CNI6525Ctrl>();

    // The chart-width label of XWidth (empty when XWidth is not in the table).
    std::string GetXWidthText() const { return ChartWidthLabel(XWidth); }

    // Reads every setting with its default; values outside their valid set fall back to
    // the default. When External_Signal is on, probeUsbLibrary is asked whether the USB
    // input library loads; when it does not, showNotFound is called and External_Signal
    // is turned off. View_Folder defaults to hddFolder (the default HDD folder of the
    // conditions), or to the program folder when that is empty.
    void Read(ISettingsStore& store, const std::string& programFolder,
              const std::function<bool()>& probeUsbLibrary,
              const std::function<void()>& showNotFound, const std::string& hddFolder = {});

    // Writes the 21 stored settings.
    void Write(ISettingsStore& store) const;

    // Splits a units text at "," (empty items dropped) / joins with ",".
    static std::vector<std::string> SplitUnits(const std::string& text);
    static std::string JoinUnits(const std::vector<std::string>& units);
};

// The settings the program runs with. Installed by the application object; until then
// (and in headless tests) a default-constructed instance.
AppSettings& Settings();
// Installs `settings` as the current settings (nullptr restores the built-in instance).
void SetSettings(AppSettings* settings);

// An in-memory store (tests, and a fallback when no profile can be opened).
class CMemorySettingsStore : public ISettingsStore {
public:
    bool ReadString(const std::string& key, std::string& value) override;
    bool ReadInt(const std::string& key, long& value) override;
    void WriteString(const std::string& key, const std::string& value) override;
    void WriteInt(const std::string& key, long value) override;

    std::vector<std::pair<std::string, std::string>> entries;   // key, text in order
    const std::string* Find(const std::string& key) const;
};
