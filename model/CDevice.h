// One connected recorder: its address, the device-link handle, the memory-card
// status, the CAN signal databases of its CAN cards and the card information
// of slots 1-18, with the inventory, condition, balance, clock and card
// parameter commands.
//
// Every call runs on the user-interface thread inside a recorder command
// (model/RecorderCommand.h); each library call in it that waits for the recorder
// runs on a thread of its own while the command waits behind its window (see
// KbtApi.h). A recorder that stops answering costs the command one open time-out
// (60 s by default, see SetOpenTimeout) and is not asked again within it. Long
// operations report through the command's window; refused commands are reported
// through the UI services' message boxes, on the calling thread and in order (a
// failure a silent recorder caused is told as that, ShowRecorderFailure).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "devlink/qv580dll.h"
#include "model/CDBCData.h"
#include "model/CSlotInfo.h"

class CRecCnd;
class CChCnd;

class CDevice {
public:
    static constexpr int kSlotCount = 18;
    // Longest command text the card-parameter commands send.
    static constexpr std::size_t kMaxCommandLength = 51;

    // The per-byte reply time-out, in seconds, that Open passes to the library
    // (60 unless changed; tests of silent recorders shorten it).
    static void SetOpenTimeout(uint32_t seconds);
    static uint32_t GetOpenTimeout();

    explicit CDevice(std::string address = {});
    ~CDevice();
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;
    CDevice(CDevice&& other) noexcept;
    CDevice& operator=(CDevice&& other) noexcept;

    // ---- link ------------------------------------------------------------------
    // Opens the link to the stored address (or to `address`, which is stored);
    // an open link is closed first.
    bool Open();
    bool Open(const std::string& address);
    void Close();
    bool IsOpen() const { return m_Handle != 0; }
    // Closes a link whose exchange a recorder command gave up (a recorder that did not
    // answer, Cancel); the next command that uses the recorder opens it again (EnsureLink).
    void AbandonLink();
    // The link is open, or was given up and opens again now.
    bool EnsureLink();

    // ---- inventory and conditions ------------------------------------------------
    bool GetScInfo();
    bool LoadCondition(CRecCnd& cnd);
    bool WriteCondition(CRecCnd& cnd);
    // Refreshes the card status; `parent` is the window the progress belongs to.
    void ScanCard(void* parent = nullptr);
    static std::string GetStatusName(int status);

    // ---- balance, clock, card parameters ---------------------------------------
    bool ReadBalanceValues(CRecCnd& cnd);
    // selection: one flag per channel-list index (non-zero: selected), or null.
    bool DoBalance(CRecCnd& cnd, const std::vector<int>* selection = nullptr);
    bool ParseBalanceValues(const std::string& reply, CRecCnd& cnd,
                            const std::vector<int>* selection = nullptr);
    bool GetRtc(std::string& date, std::string& time);
    bool SetRtc();
    bool GetAck(int slot, bool& ack, std::string& rate, bool& term);
    bool SetAck(int slot, bool ack, const std::string& rate, bool term);
    bool GetBbInfo(int slot, std::string& blocks, std::string& mode);
    bool SetBbInfo(int slot, const std::string& blocks, const std::string& mode);

    // ---- CAN databases of the cards --------------------------------------------
    // Longest command the library passes to a recorder.
    static constexpr std::size_t kMaxCardCommandLength = 1022;
    // Highest record (channel) number a CAN card takes.
    static constexpr int kMaxCanChannels = 128;

    bool ReadCanPDB(int slot, CDBCData& db);
    bool ReadCanQDB(int slot, CDBCData_Q& db);
    // "<slot>DBW 0": empties the card's database.
    [[nodiscard]] bool ClearCanDB(int slot);
    // Clears the card, then per database i (CAN channel i) its CRO and DTO ids
    // and its ticked signals as records 1, 2, ... (two numbers for 32-bit
    // types; a record that would pass channel 128 and all after it are left
    // out), then "<slot>XCR". Every command is built and checked first: a
    // text that would change a record's fields, a control character or an
    // over-long command is refused with a message naming the signal, and
    // nothing is sent.
    [[nodiscard]] bool WriteCanPDB(int slot, std::span<CDBCData* const> dbs);
    [[nodiscard]] bool WriteCanQDB(int slot, std::span<CDBCData_Q* const> dbs);
    // The same from a DCD file: CRO/DTO ids up to the first empty DTO id (a
    // missing one counts as empty), then the items with their own numbers
    // while they fit in 128 channels. Items left out are reported after
    // "<slot>XCR" (still true).
    [[nodiscard]] bool WriteCanPDCD(int slot, const std::vector<std::string>& cro,
                                    const std::vector<std::string>& dto, const CDBCData& dcd);
    [[nodiscard]] bool WriteCanQDCD(int slot, const std::vector<std::string>& cro,
                                    const std::vector<std::string>& dto, const CDBCData_Q& dcd);
    // "<slot>XCR", then one "<slot>XCP ..." command per line of an XCP
    // procedure file; every command also goes to the log (XcpLogPath). A line
    // of three blank-separated tokens or fewer fails the download before
    // anything is sent.
    [[nodiscard]] bool WriteXcp(int slot, const std::vector<std::string>& lines);
    // "<slot>XSN": starts the downloaded XCP procedure.
    [[nodiscard]] bool StartXcp(int slot);
    // Database writes and clears started so far ("<slot>DBW 0" passed to the
    // library, whatever came back): a change means the card's database may
    // have changed.
    int CanDbWriteCount() const { return m_CanDbWrites; }
    // The XCP download log "WriteXCPData.txt" in the program's data folder
    // (CRecCnd::GetProgramFolder); empty when no folder is set.
    static std::string XcpLogPath();

    // ---- lookups -----------------------------------------------------------------
    // Slot 1-18; nullptr outside.
    CSlotInfo* GetSlot(int slot);
    const CSlotInfo* GetSlot(int slot) const;
    // The database read from the card in `slot`, or nullptr.
    const CDBCData* FindCanPDB(int slot) const;
    const CDBCData_Q* FindCanQDB(int slot, int cardType) const;
    // Whether the last card status read succeeded.
    bool IsCardStatusValid() const { return m_CardStatus.card_size_kb != -1; }
    // Reads the card status (and the entries it could not list) without a progress window.
    void ReadCardStatus();

    // ---- fields ----------------------------------------------------------------
    std::string m_Address;
    QvHandle m_Handle = 0;
    // Arrays inside are the library's and valid while the link is open.
    SDataInfo m_CardStatus{};
    // Card entries the last card status read could not list, as far as they were named.
    std::vector<std::string> m_UnlistedCardEntries;
    std::vector<std::unique_ptr<CDBCData>> m_CanPDB;     // type-11 cards
    std::vector<std::unique_ptr<CDBCData_Q>> m_CanQDB;   // type-10 cards
    std::vector<std::unique_ptr<CDBCData_Q>> m_CanQ12DB; // type-12 cards
    std::array<CSlotInfo, kSlotCount> m_Slots;

private:
    bool EnsureOpen();
    // The handle to call the library with (0 when closed): a link a command gave up opens
    // again first.
    QvHandle Link();
    void ResetSlots();
    void ClearDatabases();
    // Runs a command built by a card-parameter operation; false (nothing sent)
    // when it is longer than kMaxCommandLength.
    static bool CommandFits(const std::string& command);
    bool LoadSlotChannels(int slot, const SSigConInfo& info, CRecCnd& cnd);
    // Checks every text WriteCondition would send; shows why one cannot go.
    bool CheckConditionTexts(const CRecCnd& cnd) const;

    // Sends a set command; false when the call failed. ack gets the
    // acknowledgement byte.
    bool SetCommand(const std::string& command, unsigned char& ack);
    // "<slot>DBW 0" with its failures (counted in m_CanDbWrites).
    bool ClearDatabase(int slot);
    // Sends prepared database commands after the clear (see CDeviceCan.cpp).
    template <class Plan>
    bool SendDatabase(int slot, const Plan& plan, const char* message);

    // The library's item count per slot, from the last condition load.
    std::array<uint16_t, kSlotCount> m_LibChCount{};
    int m_CanDbWrites = 0;
    // The link was given up by a command and opens again for the next one.
    bool m_bReopen = false;
};
