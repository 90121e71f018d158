// The document's recorders and conditions without any window: opening a list
// of recorders or a condition file, the default-condition files, loading and
// writing conditions, the checks before arming, the next recording name and
// the members the acquisition and the views read.
//
// CMZ640SetDoc derives from it and routes the hooks (update hints, the
// operation log, the document's modified flag) to the toolkit. Messages and
// progress go through the UI services.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "model/CDevice.h"
#include "model/CMPObject.h"
#include "model/CRecCnd.h"

class CThreadInfo;
class CMonitorPeakRingBuf;


// One entry of the current-value table. The minimum starts at +infinity and
// the maximum at -infinity, so no value has been seen while min > max.
struct SCurValue {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    double cur = 0.0;
    bool HasMinMax() const { return min <= max; }
};

class CDocCore {
public:
    // Update hint sent after conditions changed.
    static constexpr int kHintCondChanged = 1;

    CDocCore();
    virtual ~CDocCore();
    CDocCore(const CDocCore&) = delete;
    CDocCore& operator=(const CDocCore&) = delete;

    // ---- hooks the document routes to its framework -------------------------------
    virtual void NotifyViews(int /*hint*/) {}
    virtual void LogLine(const std::string& /*text*/) {}
    virtual bool IsDocModified() const { return m_DocModified; }
    virtual void SetDocModified(bool modified) { m_DocModified = modified; }
    // Applies calibration lines to a condition (the CAL import); false when it
    // cannot. Not available yet: conditions stay as they are.
    virtual bool ImportCal(CRecCnd& /*cnd*/, const std::vector<std::string>& /*lines*/) { return false; }
    // Stores input the views hold back until a focus change (before a command sends,
    // saves or arms); false stops the command.
    [[nodiscard]] virtual bool CommitPendingEdits() { return true; }

    // ---- opening and closing --------------------------------------------------------
    // A condition file as an offline document; shows the read error.
    bool OpenConditionFile(const std::string& path);
    // Connects the recorders in order (dotted addresses). The first that cannot be
    // connected, inventoried or read ends the loop with its message; the ones
    // before it stay. False when none could be opened.
    bool OpenRecorders(const std::vector<std::string>& addresses);
    // Writes each condition to the default-condition file of its list position
    // (replacing it whole), creating the data folder first; a folder or file that
    // cannot be written goes to the operation log.
    void WriteDefaultConditions();
    // The log line for a data folder that cannot be created.
    static std::string DataFolderProblem(const std::string& folder, const std::string& reason);
    // Writes the current condition to path; shows the error.
    bool SaveCurrentCondition(const std::string& path);
    // Reads a condition file into the current condition when it has the same
    // slots and channels; shows why not otherwise.
    bool LoadConditionFile(const std::string& path);

    // ---- recorder commands ------------------------------------------------------------
    bool LoadCnd();
    bool WriteCnd();
    // Before arming (mode 0) or remote control (mode 1): the HDD folders must be
    // writable directories; modified conditions are sent after one question.
    bool CheckHddAndSendCnd(int mode);
    void MakeNextFileName();

    // ---- queries --------------------------------------------------------------------
    int GetDeviceCount() const { return static_cast<int>(m_Devices.size()); }
    int GetCondCount() const { return static_cast<int>(m_Conds.size()); }
    bool IsCurUnitValid() const { return m_nCurUnit >= 0 && m_nCurUnit < GetDeviceCount(); }
    CDevice* GetDevice(int i) const;
    CRecCnd* GetCond(int i) const;
    // The current condition, the first one when the index is not valid.
    CRecCnd* GetCurCond() const;
    CDevice* GetCurDevice() const;
    // The first MASTER condition, else the first; -1 without conditions.
    int GetMasterIndex() const;
    CRecCnd* GetMasterCond() const;
    int GetTotalChCount(bool withCalc) const;
    int GetTotalSampleWords(bool withCalc) const;
    bool IsAcquiring() const { return m_pThreadInfo != nullptr; }
    // Path of the default-condition file of list position i.
    std::string DefaultConditionPath(int i) const;
    // Starts a table of n entries with no value seen.
    void ResetCurrentValues(int n);

    // ---- rules used by the operations (public for their tests) ------------------------
    // Merges a condition read from a recorder into the document's condition:
    // with the same layout only the recorder's settings are taken, otherwise the
    // recorder's condition whole with default display settings.
    static void MergeRecorderCondition(CRecCnd& doc, const CRecCnd& loaded);
    // Colour 0xFF0000, grid number = list index, grid value from the range text
    // (25000 for a frequency channel in a counting mode).
    static void ApplyDefaultDisplay(CRecCnd& cnd);
    // The master's recording settings into the other conditions; a condition
    // whose base name, times or rate differed is marked modified.
    static void PropagateMaster(const std::vector<CRecCnd*>& conds, int master);

    // ---- members other parts read ----------------------------------------------------
    std::string m_RecBasePath;   // HDD folder + base name of the current recording
    std::string m_HdrPath;
    std::string m_DatPath;
    std::vector<std::unique_ptr<CDevice>> m_Devices;
    std::vector<std::unique_ptr<CRecCnd>> m_Conds;
    int m_nCurUnit = 0;
    CThreadInfo* m_pThreadInfo = nullptr;          // non-null while acquiring
    CMonitorPeakRingBuf* m_pMonitorBuf = nullptr;
    std::vector<SCurValue> m_CurValues;            // empty: no table
    int m_nRecorderState = -1;
    std::string m_NextBaseName;
    std::string m_MatFilePath;
    int m_MaxMinPending = 0;
    std::vector<std::shared_ptr<CMPObject>> m_Marks;
    std::vector<std::shared_ptr<CMPObject>> m_Pauses;
    int m_nPreTrgCount = 0;
    // Folder of the default-condition files (the program's data folder).
    std::string m_DataFolder;

private:
    std::vector<CRecCnd*> CondPointers() const;
    void NumberChannels();
    bool m_DocModified = false;
};
