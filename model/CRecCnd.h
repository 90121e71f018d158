// The recording condition of one recorder and its condition file
// (first line "QV580_CND_FILE"), plus the memory-card script.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/CCalcChCnd.h"
#include "model/CChCnd.h"
#include "model/CMonitorCh.h"
#include "model/CSlotInfo.h"
#include "model/CTextFile.h"
#include "model/CTrgCh.h"

class CRecCnd : public CTextFile {
public:
    static constexpr int kSlotCount = 18;
    static constexpr int kCalcCount = 4;
    enum Sync : int { SyncSingle = 10, SyncMaster = 11, SyncSlave = 12 };

    using ChannelList = std::vector<std::unique_ptr<CChCnd>>;
    using MonitorList = std::vector<std::unique_ptr<CMonitorCh>>;
    using TrgList = std::vector<std::unique_ptr<CTrgCh>>;

    // Folder that a reset condition records to (the program's data folder).
    static void SetProgramFolder(const std::string& folder);
    static std::string GetProgramFolder();

    CRecCnd();
    ~CRecCnd() override = default;
    CRecCnd(const CRecCnd&) = delete;
    CRecCnd& operator=(const CRecCnd&) = delete;
    CRecCnd(CRecCnd&&) noexcept = default;
    CRecCnd& operator=(CRecCnd&&) noexcept = default;

    void Reset();

    // ---- copies ----------------------------------------------------------------
    // Everything but the level triggers and the pseudo-slot; modified flag 1.
    void Copy(const CRecCnd& other);
    // The same values into a condition with the same channel list, without
    // Reset. Channels of codes 10-12 take only scales and name; the others
    // every field but the balance residual, which stays the recorder's.
    void Assign(const CRecCnd& other);
    // Takes what the recorder decides, keeps the PC-side display settings.
    void CopyDeviceSettings(const CRecCnd& other);
    bool IsSameLayout(const CRecCnd& other) const;

    // ---- lookups (slot 1-based, channel 0-based) ---------------------------------
    CChCnd* FindChannel(int slot, int channel) const;
    // {ordinal among ON channels, list index}; {-1, list length} when no ON channel matches.
    std::pair<int, int> FindOnChannel(int slot, int channel) const;
    // Ordinal among ON channels of the first ON channel whose displayed number
    // equals number (compared as 16-bit values); -1 when none.
    int FindOnChannelByNumber(int number) const;
    // 16-bit words before that ON channel in a sample frame; -1 when not an ON channel.
    int GetChannelWordOffset(int slot, int channel) const;
    int CountOnChannels(bool withCalc) const;
    int GetFrameWords(bool withCalc) const;
    bool HasOnChannel() const;
    bool HasBalanceChannel() const;
    bool IsSlotRecorded(int slot) const;
    bool IsSlotMonitored(int slot) const;
    void SetSlotMonitored(int slot, int value);
    std::string GetSyncName() const;
    bool SetSyncName(std::string_view name);
    double GetRateHz() const;
    // The card information of a slot; the calculated-channel pseudo-slot for
    // numbers outside 1-18.
    const CSlotInfo& GetSlot(int slot) const;
    CSlotInfo& GetSlot(int slot);

    // ---- checks ----------------------------------------------------------------
    // selection: one flag per channel-list index, or null for all channels.
    bool CheckBalanceResidual(int limit, const std::vector<int>* selection = nullptr) const;
    bool CheckMemory(int flag) const;
    void ClearDeviceTriggers();
    bool CheckTrgStart(const double* values, int count);
    bool CheckTrgStop(const double* values, int count);

    // Appends one value per ON calculated channel after values[0..count) and
    // its 16-bit raw word to raw (CALC on and count < capacity only).
    void CalcChannels(double* values, int count, int capacity, std::int16_t* raw) const;

    // Conversions of the ON channels in list order, prepared for one acquisition.
    std::vector<CRawConverter> PrepareRawToPhysical() const;

    // Replaces lines with the memory-card script.
    void BuildCardScript(std::vector<std::string>& lines) const;

    // ---- channel numbers -------------------------------------------------------
    // Gives every channel its number by the condition grid's rule, starting
    // at first; returns the first number of the next condition (first plus the
    // channel count, plus 4 when CALC is on).
    int AssignChannelNumbers(int first);
    // The same over a document's conditions in list order (from 1).
    static void AssignChannelNumbers(std::vector<CRecCnd>& conds);
    static void AssignChannelNumbers(const std::vector<CRecCnd*>& conds);

    // ---- file ------------------------------------------------------------------
    bool ParseLines(std::vector<std::string>& lines) override;
    void BuildLines(std::vector<std::string>& lines) const override;

    // ---- fields ----------------------------------------------------------------
    std::string BASE_FILE_NAME;
    int PRE_TIME = 0;
    int POST_TIME = 0;
    std::string RATE = "1Hz";
    ChannelList m_Channels;
    std::array<CSlotInfo, kSlotCount> m_Slots; // slots 1-18
    std::string MEMO, MEMO2, TESTINFO1, TESTINFO2, TESTINFO3;
    int HDD_RecFile_Ext = 0;
    std::string HDD_Rec_Folder;
    int HDD_LVL_TRG = 0;
    int HDD_PRE_TIME = 0;
    int HDD_POST_TIME = 0;
    int CALC = 0;
    std::array<CCalcChCnd, kCalcCount> m_CalcCh;
    int SUB_SAMP = 0;
    std::array<int, 3> DOG_TIMER{6000, 0, 10};
    MonitorList m_MonitorList;
    MonitorList m_AdvStartList;
    MonitorList m_AdvStopList;
    int SYNC = SyncSingle;
    CSlotInfo m_CalcSlot; // pseudo-slot of the calculated channels
    int m_Modified = 1;
    TrgList m_TrgList;    // HDD level triggers of the running acquisition

private:
    void CopyTimesAndRate(const CRecCnd& other);
    void CopySlotsMemosAndTriggers(const CRecCnd& other);
};
