// The CAN setting dialogs without their windows: the signal databases of the
// CAN cards of one recorder (CAN-P: CDBCData; CAN-Q and CAN FD: CDBCData_Q),
// up to five DBC files as pages, a DCD file, and what the user does with them.
//
// The presenter holds the dialog's state (source, pages and their tab strip,
// the shown list in its sort order, totals with the 128-channel limit, the
// DB-changed and XCP-sent flags) and runs the card sequences against an
// ICanDevice. Messages and questions go through the UI services; file prompts
// stay with the dialog, which hands the chosen path in.
//
// Texts: signal texts are narrow bytes; paths (and the tab texts and path
// texts made from them) are file-name bytes.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "model/CDBCData.h"
#include "model/Helpers.h"

class CDevice;

namespace canset {

enum class Source : int { Slot = 0, DbcFile = 1, DcdFile = 2 };

inline constexpr int kMaxPages = 5;
inline constexpr const char* kEmptyTab = " ( Empty ) ";
inline constexpr int kColumnCount = 14;
inline constexpr int kNameColumn = 11;   // "SN", the column the search looks at

enum class Align { Left, Centre, Right };
struct SColumn {
    const char* header;
    int width;   // in widths of the character "0"
    Align align;
};
// The list columns; column 4 is "SByte" for CAN-P and "SBit" for CAN-Q.
const std::array<SColumn, kColumnCount>& Columns(bool canQ);

// The bit rates a card offers, in list order.
const std::vector<std::string>& BitRates(bool canFd);

// The dialog's profile section.
class IProfile {
public:
    virtual ~IProfile() = default;
    virtual bool Read(const std::string& key, std::string& value) = 0;
    virtual void Write(const std::string& key, const std::string& value) = 0;
};

// The recorder calls of the dialogs. Each shows its own progress and refusals.
template <class Data>
class ICanDevice {
public:
    virtual ~ICanDevice() = default;
    virtual bool WriteDb(int slot, std::span<Data* const> pages) = 0;
    virtual bool WriteDcd(int slot, const StringArray& cro, const StringArray& dto, const Data& dcd) = 0;
    virtual bool ReadDb(int slot, Data& db) = 0;
    virtual bool ClearDb(int slot) = 0;
    virtual bool WriteXcp(int slot, const StringArray& lines) = 0;
    virtual bool SetAck(int slot, bool ack, const std::string& rate, bool term) = 0;
    // Database writes and clears started so far (see CDevice::CanDbWriteCount).
    virtual int DbWriteCount() const = 0;
};

// ICanDevice over a recorder object.
template <class Data>
class CDeviceCan : public ICanDevice<Data> {
public:
    explicit CDeviceCan(CDevice& device) : m_Device(device) {}
    bool WriteDb(int slot, std::span<Data* const> pages) override;
    bool WriteDcd(int slot, const StringArray& cro, const StringArray& dto, const Data& dcd) override;
    bool ReadDb(int slot, Data& db) override;
    bool ClearDb(int slot) override;
    bool WriteXcp(int slot, const StringArray& lines) override;
    bool SetAck(int slot, bool ack, const std::string& rate, bool term) override;
    int DbWriteCount() const override;

private:
    CDevice& m_Device;
};

// Enabled (and, for the page controls, shown) state of the dialog's controls.
struct SControls {
    bool slotRadio = false;    // "Module Slot No:"
    bool slotList = false;
    bool dbcFile = false;      // DBC path and its "..."
    bool dcdFile = false;      // DCD path and its "..."
    bool xcpCheck = false;     // "XCP Procedure File"
    bool xcpFile = false;      // XCP path and its "..."
    bool busSettings = false;  // "ACK ON", bit rate, "TERM ON"
    bool pageControls = false; // tabs, Delete, Check/Uncheck All, selected totals: shown
    bool sendDb = false;
    bool clearDb = false;
    bool sendXcp = false;
    bool saveDcd = false;
    bool deletePage = false;
    bool checkAll = false;
    bool uncheckAll = false;
};

class ICanSetPresenter {
public:
    virtual ~ICanSetPresenter() = default;

    // ---- what the dialog shows ----
    virtual std::string Caption() const = 0;
    virtual bool IsCanQ() const = 0;
    virtual bool HasDevice() const = 0;
    // Slot numbers of the device's databases, in list order.
    virtual std::vector<int> SlotNumbers() const = 0;
    virtual int SelectedSlot() const = 0;   // index into SlotNumbers, -1: none
    virtual Source GetSource() const = 0;
    // One tab per page (its file's name), then " ( Empty ) " while fewer than 5.
    virtual std::vector<std::string> TabTexts() const = 0;
    virtual int CurrentTab() const = 0;
    virtual bool IsPageTab(int tab) const = 0;
    // " " + the path.
    virtual std::string DbcPathText() const = 0;
    virtual std::string DcdPathText() const = 0;
    virtual std::string XcpPathText() const = 0;
    virtual std::string CurrentDbcPath() const = 0;
    virtual std::string DcdPath() const = 0;
    virtual std::string XcpPath() const = 0;
    virtual bool XcpChecked() const = 0;

    // The shown list, rows in sort order. Its version changes whenever the
    // rows (or their ticks) change as a whole.
    virtual int RowCount() const = 0;
    virtual std::string CellText(int row, int column) const = 0;
    // The row's signal's check flag (nullptr outside the rows).
    virtual int* RowFlag(int row) = 0;
    // Ticks are shown only for the DBC pages.
    virtual bool RowsCheckable() const = 0;
    virtual unsigned ListVersion() const = 0;

    virtual std::string SignalTotalText() const = 0;     // rows
    virtual std::string ChTotalText() const = 0;         // their channels
    virtual std::string SelectedCountText() const = 0;   // ticked signals of all pages
    virtual std::string SelectedChText() const = 0;      // their channels, " * %d " above 128
    virtual std::string DbInfoText() const = 0;          // slot or CRO/DTO of the shown database
    virtual int SelectedChannelTotal() const = 0;
    virtual SControls Controls() const = 0;

    // Bus settings of the selected slot (CAN-Q / CAN FD with a device).
    virtual std::vector<std::string> RateChoices() const = 0;
    virtual int RateIndex() const = 0;   // -1: the card's rate is not in the list
    virtual bool AckOn() const = 0;
    virtual bool TermOn() const = 0;

    virtual bool DbChanged() const = 0;
    virtual bool XcpSent() const = 0;

    // ---- what the user does ----
    virtual void SelectSlot(int index) = 0;
    virtual void SetSource(Source source) = 0;
    virtual void SelectTab(int tab) = 0;
    virtual void SetXcpChecked(bool on) = 0;
    // After the row's flag was toggled: recounts.
    virtual void RowToggled() = 0;
    // Toggles the column's direction (kept for the program's life) and sorts.
    virtual void SortByColumn(int column) = 0;
    // The row "Next" or "Prev" finds from the selected row (-1: none); -1: none.
    virtual int FindSignal(const std::string& text, bool next, int selectedRow) const = 0;
    // A DBC file for the current tab; false (with the reader's error) when it
    // cannot be read.
    virtual bool LoadDbc(const std::string& path) = 0;
    virtual void DeletePage() = 0;          // asks first
    virtual void CheckAll(bool on) = 0;     // the current page
    virtual void SendDb() = 0;
    virtual void ClearDb() = 0;             // asks first
    virtual void SendXcp() = 0;
    virtual void SetXcpPath(const std::string& path) = 0;
    // Saves the ticked signals of the pages to path (the dialog asked for it).
    virtual void SaveDcd(const std::string& path) = 0;
    // "..." of the DCD file; true when path was read and became the DCD path.
    virtual bool OpenDcd(const std::string& path) = 0;
    // The Quit button: true when the dialog may close.
    virtual bool Quit() = 0;
    virtual void SetAckOn(bool on) = 0;
    virtual void SetTermOn(bool on) = 0;
    virtual void SetRateIndex(int index) = 0;

    // The profile keys, written however the dialog closed.
    virtual void WriteProfile(IProfile& profile) const = 0;
};

// The presenter of one variant: CDBCData (CAN-P) or CDBCData_Q (CAN-Q, CAN FD).
// device may be null (no recorder: the file functions only); slotDbs are the
// device's databases of the variant, owned by the device. The constructor
// reads the profile (may be null) and sets up the dialog's start state.
template <class Data>
class CCanSetPresenter : public ICanSetPresenter {
public:
    using Item = typename Data::Item;

    CCanSetPresenter(ICanDevice<Data>* device, std::vector<Data*> slotDbs, IProfile* profile, bool canFd = false);

    std::string Caption() const override;
    bool IsCanQ() const override;
    bool HasDevice() const override { return m_Device != nullptr; }
    std::vector<int> SlotNumbers() const override;
    int SelectedSlot() const override { return m_SelSlot; }
    Source GetSource() const override { return m_Source; }
    std::vector<std::string> TabTexts() const override;
    int CurrentTab() const override { return m_Tab; }
    bool IsPageTab(int tab) const override { return tab >= 0 && tab < static_cast<int>(m_Pages.size()); }
    std::string DbcPathText() const override { return " " + CurrentDbcPath(); }
    std::string DcdPathText() const override { return " " + m_DcdPath; }
    std::string XcpPathText() const override { return " " + m_XcpPath; }
    std::string CurrentDbcPath() const override;
    std::string DcdPath() const override { return m_DcdPath; }
    std::string XcpPath() const override { return m_XcpPath; }
    bool XcpChecked() const override { return m_XcpCheck; }

    int RowCount() const override;
    std::string CellText(int row, int column) const override;
    int* RowFlag(int row) override;
    bool RowsCheckable() const override { return m_Source == Source::DbcFile; }
    unsigned ListVersion() const override { return m_ListVersion; }
    std::string SignalTotalText() const override;
    std::string ChTotalText() const override;
    std::string SelectedCountText() const override;
    std::string SelectedChText() const override;
    std::string DbInfoText() const override;
    int SelectedChannelTotal() const override { return m_SelCh; }
    SControls Controls() const override;

    std::vector<std::string> RateChoices() const override;
    int RateIndex() const override;
    bool AckOn() const override;
    bool TermOn() const override;

    bool DbChanged() const override { return m_DbChanged; }
    bool XcpSent() const override { return m_XcpSent; }

    void SelectSlot(int index) override;
    void SetSource(Source source) override;
    void SelectTab(int tab) override;
    void SetXcpChecked(bool on) override { m_XcpCheck = on && !IsCanQ(); }
    void RowToggled() override { UpdateSelectedTotals(); }
    void SortByColumn(int column) override;
    int FindSignal(const std::string& text, bool next, int selectedRow) const override;
    bool LoadDbc(const std::string& path) override;
    void DeletePage() override;
    void CheckAll(bool on) override;
    void SendDb() override;
    void ClearDb() override;
    void SendXcp() override;
    void SetXcpPath(const std::string& path) override { m_XcpPath = path; }
    void SaveDcd(const std::string& path) override;
    bool OpenDcd(const std::string& path) override;
    bool Quit() override;
    void SetAckOn(bool on) override;
    void SetTermOn(bool on) override;
    void SetRateIndex(int index) override;
    void WriteProfile(IProfile& profile) const override;

    // ---- for tests and the dialog ----
    // The DBC pages (page i is CAN channel i of the card).
    int PageCount() const { return static_cast<int>(m_Pages.size()); }
    Data& Page(int i) { return *m_Pages[static_cast<std::size_t>(i)].data; }
    const std::string& PagePath(int i) const { return m_Pages[static_cast<std::size_t>(i)].path; }
    Data& DcdData() { return m_Dcd; }
    const StringArray& DcdCroIds() const { return m_CroIds; }
    const StringArray& DcdDtoIds() const { return m_DtoIds; }
    // The signal shown in a row.
    const Item* RowItem(int row) const;
    // Reads a DCD file into the DCD data: 1 on success, 0 otherwise (a file
    // error is shown; another variant's file or an empty one is not).
    int ReadDCDFile(const std::string& path);
    // Resets the process-wide sort directions (tests).
    static void ResetSortDirections();

private:
    struct SPage {
        std::string path;
        std::unique_ptr<Data> data;
    };

    bool HasSlots() const { return m_Device && !m_SlotDbs.empty(); }
    Data* SelectedSlotDb() const;
    int SelectedSlotNumber() const;
    void ReadProfile(IProfile& profile);
    void ShowDatabase(Data* db);
    void ShowForSource();
    void UpdateSelectedTotals();
    std::vector<Data*> PagePointers() const;
    // Non-zero factors that "%5.3f" writes as 0.000 among the items about to
    // go out; false when the user chose not to go on.
    bool ConfirmFactors(const std::vector<const Item*>& items, bool toCard) const;
    // The read-back after a database change; true when it succeeded.
    bool ReadBack(int slot);

    ICanDevice<Data>* m_Device;
    std::vector<Data*> m_SlotDbs;
    bool m_CanFd;
    std::vector<SPage> m_Pages;
    Data m_Dcd;
    StringArray m_CroIds, m_DtoIds;
    std::string m_DcdPath;
    std::string m_XcpPath;
    bool m_XcpCheck = false;
    Source m_Source = Source::DbcFile;
    int m_SelSlot = -1;
    int m_Tab = 0;
    Data* m_Shown = nullptr;
    std::vector<int> m_Order;
    unsigned m_ListVersion = 0;
    int m_SelCount = 0;
    int m_SelCh = 0;
    bool m_DbChanged = false;
    bool m_XcpSent = false;
};

extern template class CCanSetPresenter<CDBCData>;
extern template class CCanSetPresenter<CDBCData_Q>;
extern template class CDeviceCan<CDBCData>;
extern template class CDeviceCan<CDBCData_Q>;

// The profile keys of page i: "DBC_File"/"DBC_Sel" for page 0, "DBC_File1"/"DBC_Sel1" ... after.
std::string DbcFileKey(int page);
std::string DbcSelKey(int page);

} // namespace canset
