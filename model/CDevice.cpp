/*
 * Drives one recorder through the library behind Kbt(): it opens and closes the link, takes stock
 * of the card slots, loads and writes measuring conditions, balances channels, sets the clock and
 * reads CAN databases. GetScInfo fills m_Slots and the CAN database lists; LoadCondition builds
 * its channels from them, so the inventory has to come first. WriteCondition sends a condition
 * back as one group per run of channels of a slot, stepping through the library's channel entries
 * the same way loading does. Commands get their handle from Link(), which reopens a link that was
 * given up but not one that was closed or not yet opened; EnsureOpen opens those too.
 */
#include "model/CDevice.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

#include "model/CChCnd.h"
#include "model/CRecCnd.h"
#include "model/Helpers.h"
#include "model/IUiServices.h"
#include "model/KbtApi.h"
#include "model/NumText.h"
#include "model/RecorderCommand.h"

namespace {

// One value for all CDevice objects, read at the moment a link is opened, so a change applies from
// the next Open on. Atomic, so it can be set while another thread opens a link.
std::atomic<uint32_t> g_OpenTimeout{60};

constexpr int kInqBufferSize = 256;
constexpr int kBalanceBufferSize = 3000;
constexpr int kShortReplySize = 50;
constexpr int kLongReplySize = 500;
// A card database larger than this is not a database the recorder can hold.
constexpr int kMaxDbRecords = 1024;

// Text of a fixed-size record field (it may lack its NUL, and a text cut to
// the field's size may end in part of a character, which is dropped).
template <std::size_t N>
std::string FieldText(const char (&field)[N])
{
    const std::string_view text(field, strnlen(field, N));
    return std::string(text.substr(0, MbWholeLength(text)));
}

// Copies a text that was checked to fit (the rest of the field stays zero);
// a longer one is cut at a character boundary.
template <std::size_t N>
void SetField(char (&field)[N], const std::string& text)
{
    const std::size_t n = MbBoundaryAtOrBefore(text, N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

std::string LeftTrimmed(std::string_view s) { return std::string(TrimLeft(s)); }

// Items of an inquiry reply: the text up to its NUL split at the byte 0x01.
StringArray InquiryItems(const char* buffer)
{
    // The buffer must have kInqBufferSize bytes, because the search for the NUL may run that far.
    StringArray items;
    SplitByChar(items, '\x01', std::string_view(buffer, strnlen(buffer, kInqBufferSize)));
    return items;
}

// "10" -> "10V", "100m" -> "100mV"; a value with anything after its leading
// run of "0123456789.kKmM" stays as it is.
std::string VoltText(const std::string& value)
{
    // "5V" stops at its "V" and is left alone, as is a word such as "OFF". An empty value contains
    // no other character either, so it becomes "V".
    const std::size_t run = value.find_first_not_of("0123456789.kKmM");
    return run == std::string::npos ? value + "V" : value;
}

// Appends the range and filter choices of one inquiry item to the slot.
void ApplyRangeItem(const std::string& item, CSlotInfo& slot)
{
    // keyLength counts the key with its blank, so "RV 1,2,5" with length 3 gives "1", "2" and "5",
    // which the branch below appends as "1V", "2V" and "5V".
    auto values = [&item](std::size_t keyLength) {
        StringArray v;
        SplitByChar(v, ',', std::string_view(item).substr(keyLength));
        return v;
    };
    // The first entry decides for the whole list: if it does not read as a number above 0, nothing
    // of the item is appended.
    auto firstPositive = [](const StringArray& v) { return !v.empty() && AtoF(v[0]) > 0.0; };

    // The blank belongs to the key: without it "RV" would also match the "RV1" and "RV2" items,
    // which need their own prefixes.
    if (StartsWith(item, "RV ")) {
        const StringArray v = values(3);
        if (firstPositive(v))
            for (const auto& x : v) slot.m_RangeList.push_back(VoltText(x));
    } else if (StartsWith(item, "RV1 ")) {
        const StringArray v = values(4);
        if (firstPositive(v))
            for (const auto& x : v) slot.m_RangeList.push_back("ICP_" + VoltText(x));
    } else if (StartsWith(item, "RV2 ")) {
        const StringArray v = values(4);
        if (firstPositive(v))
            for (const auto& x : v) slot.m_RangeList.push_back("DC_" + VoltText(x));
    } else if (StartsWith(item, "RS ")) {
        // These values are multiplied by 1000 and rounded to a whole number, so "2" becomes
        // "2000uST".
        const StringArray v = values(3);
        if (firstPositive(v))
            for (const auto& x : v) slot.m_RangeList.push_back(FormatC("%2.0fuST", AtoF(x) * 1000.0));
    } else if (StartsWith(item, "RG ")) {
        const StringArray v = values(3);
        if (firstPositive(v))
            for (const auto& x : v) slot.m_RangeList.push_back(x + "DEG");
    } else if (StartsWith(item, "CF ")) {
        const StringArray v = values(3);
        if (firstPositive(v))
            for (const auto& x : v) slot.m_FilterList.push_back(x);
    } else if (StartsWith(item, "RF ")) {
        // The entries at index 0 and 3 go in as they are and the others get "Hz": "10,20,30,40"
        // gives "10", "20Hz", "30Hz" and "40".
        const StringArray v = values(3);
        if (!v.empty() && AtoI(v[0]) > 0)
            for (std::size_t i = 0; i < v.size(); ++i)
                slot.m_RangeList.push_back((i == 0 || i == 3) ? v[i] : v[i] + "Hz");
    } else if (StartsWith(item, "BOF ")) {
        // Replaces the list, where the branches above append to theirs.
        const StringArray v = values(4);
        if (!v.empty()) slot.m_BofList = v;
    }
}

// The range and filter items a card type is asked for.
const char* RangeInquiry(int type)
{
    // No entry asks for more than three items, which is as many as GetScInfo takes from the reply;
    // a longer inquiry needs that limit raised too. Types not listed here, the CAN types 10 to 12
    // among them, are asked for "RV".
    switch (type) {
    case 1: return "RV,CF";
    case 3: return "RS,CF";
    case 4: return "RG";
    case 5: return "RF";
    case 7: return "RV,CF,BOF";
    case 9:
    case 19: return "RV,RS,CF";
    case 18: return "RV1,RV2,CF";
    default: return "RV";
    }
}

// Index of text in names (letter case ignored), or -1.
int IndexNoCase(const std::string& text, std::initializer_list<const char*> names)
{
    // The callers store the index as the channel's code, so the order of the names passed in is
    // part of the meaning and must not change.
    int i = 0;
    for (const char* n : names) {
        if (MbEqualsNoCase(text, n)) return i;
        ++i;
    }
    return -1;
}

// Low 16 bits, as the library reads a trigger level.
int32_t LowWord(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu)); }

// Whether a text can go into a comma-separated command: no ',' and no
// control characters.
bool IsSendableText(const std::string& text)
{
    // Read as unsigned char, because the bytes of multibyte characters are negative in a signed
    // char and would count as control characters.
    for (unsigned char c : text)
        if (c == ',' || c < 0x20 || c == 0x7F) return false;
    return true;
}

// The text as a message shows it: control characters as '?'.
std::string Printable(const std::string& text)
{
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

// Shows the message itself, so callers just return false. The length is counted in bytes and
// checked first; a text with both faults is reported as too long.
bool CheckText(const std::string& where, const std::string& text, std::size_t maxLength)
{
    if (text.size() > maxLength) {
        Ui().MessageBox(FormatC("%s text \"%s\" is longer than %d characters!", where.c_str(),
                                Printable(text).c_str(), static_cast<int>(maxLength)),
                        MsgIcon::Error);
        return false;
    }
    if (!IsSendableText(text)) {
        Ui().MessageBox(FormatC("%s text \"%s\" contains ',' or a control character!", where.c_str(),
                                Printable(text).c_str()),
                        MsgIcon::Error);
        return false;
    }
    return true;
}

std::string ChannelField(const CChCnd& ch, const char* field)
{
    // m_Ch counts from 0 but is shown from 1: slot 3 with m_Ch 0 and "RANGE" gives "CH 3-1 RANGE".
    return FormatC("CH %d-%d %s", ch.m_Slot, ch.m_Ch + 1, field);
}

// The range text a channel sends: "X" for a frequency-to-voltage channel in a
// counting mode.
std::string SentRange(const CChCnd& ch) { return (ch.AMP_CODE == 5 && ch.FV_FME != 0) ? "X" : ch.GetRangeText(); }

} // namespace

// ---- construction -------------------------------------------------------------

void CDevice::SetOpenTimeout(uint32_t seconds) { g_OpenTimeout = seconds; }
uint32_t CDevice::GetOpenTimeout() { return g_OpenTimeout; }

// Takes the address and nothing more; the link is opened by Open or by the first command that
// calls EnsureOpen.
CDevice::CDevice(std::string address) : m_Address(std::move(address)) {}

CDevice::~CDevice()
{
    // The device owns its link, so destroying it closes the link too. A moved-from device has
    // handle 0, and Close then leaves the library alone.
    ClearDatabases();
    ResetSlots();
    Close();
}

CDevice::CDevice(CDevice&& other) noexcept
    : m_Address(std::move(other.m_Address)),
      m_Handle(other.m_Handle),
      m_CardStatus(other.m_CardStatus),
      m_CanPDB(std::move(other.m_CanPDB)),
      m_CanQDB(std::move(other.m_CanQDB)),
      m_CanQ12DB(std::move(other.m_CanQ12DB)),
      m_Slots(std::move(other.m_Slots)),
      m_LibChCount(other.m_LibChCount),
      m_CanDbWrites(other.m_CanDbWrites),
      m_bReopen(other.m_bReopen)
{
    // The handle now belongs to this object. Left in the source, it would be closed by the
    // source's destructor while still in use here; the status is emptied as well, so that its
    // directory pointer has a single holder.
    other.m_Handle = 0;
    other.m_CardStatus = SDataInfo{};
    // The link was noted with the source's address as its device, so it is noted again with this
    // one.
    CRecorderCommand::NoteLink(m_Handle, m_Address, this);
}

CDevice& CDevice::operator=(CDevice&& other) noexcept
{
    if (this != &other) {
        // The present link has to go first: once m_Handle is overwritten nothing could close it.
        // The test for self-assignment keeps this from closing the very link that is being moved.
        Close();
        m_Address = std::move(other.m_Address);
        m_Handle = other.m_Handle;
        m_CardStatus = other.m_CardStatus;
        m_CanPDB = std::move(other.m_CanPDB);
        m_CanQDB = std::move(other.m_CanQDB);
        m_CanQ12DB = std::move(other.m_CanQ12DB);
        m_Slots = std::move(other.m_Slots);
        m_LibChCount = other.m_LibChCount;
        m_CanDbWrites = other.m_CanDbWrites;
        m_bReopen = other.m_bReopen;
        other.m_Handle = 0;
        other.m_CardStatus = SDataInfo{};
        CRecorderCommand::NoteLink(m_Handle, m_Address, this);
    }
    return *this;
}

// ---- link ---------------------------------------------------------------------

bool CDevice::Open(const std::string& address)
{
    // The new address stays even when opening fails, so a later Open without an argument tries it
    // again.
    m_Address = address;
    return Open();
}

bool CDevice::Open()
{
    // A link given up stays to be opened again until it is.
    const bool reopen = m_bReopen;
    // Close also resets m_bReopen, which is why the flag was saved first. It is put back after a
    // failed open, so that the next command tries again.
    Close();
    m_Handle = Kbt().OpenQv580(m_Address.c_str(), g_OpenTimeout.load());
    if (m_Handle == 0) {
        m_bReopen = reopen;
        return false;
    }
    m_bReopen = false;
    CRecorderCommand::NoteLink(m_Handle, m_Address, this);
    return true;
}

void CDevice::Close()
{
    if (m_Handle != 0) {
        // Forgotten before it is closed, so that the link is not still noted under a handle the
        // library has already released.
        CRecorderCommand::ForgetLink(m_Handle);
        Kbt().CloseQv580(m_Handle);
        m_Handle = 0;
    }
    m_bReopen = false;
    // The directory arrays were the link's.
    m_CardStatus.dir_count = 0;
    // Cleared together with the count, so that nothing walks the directory array after the link
    // that supplied it is gone.
    m_CardStatus.dirs = nullptr;
    // A count of 0 means not known, which makes WriteCondition ask the recorder again over the
    // next link.
    m_LibChCount.fill(0);
}

void CDevice::AbandonLink()
{
    // Read before Close, which sets the handle to 0. A link that was open is then marked, so that
    // EnsureLink opens it again at its next use.
    const bool open = m_Handle != 0;
    Close();
    m_bReopen = open || m_bReopen;
}

bool CDevice::EnsureOpen()
{
    // Opens a closed link whatever the reason it is closed, and reports a failure to the user.
    // Commands that may be the first to use the device start with this.
    if (m_Handle != 0 || Open()) return true;
    // A link the command gave up on a recorder that did not answer: said as that.
    ShowRecorderFailure(m_Address, {});
    return false;
}

// Opens again just a link that was given up, and without a message. A device that was closed or
// not yet opened stays closed.
bool CDevice::EnsureLink() { return m_Handle != 0 || (m_bReopen && Open()); }

// The handle may be 0 when there is no link. It can also differ from the one before, so fetch it
// anew for each command instead of keeping it.
QvHandle CDevice::Link() { return EnsureLink() ? m_Handle : 0; }

void CDevice::ResetSlots()
{
    for (auto& s : m_Slots) s.Reset();
}

void CDevice::ClearDatabases()
{
    m_CanPDB.clear();
    m_CanQDB.clear();
    m_CanQ12DB.clear();
}

CSlotInfo* CDevice::GetSlot(int slot)
{
    // Slots count from 1 while the array counts from 0: slot 1 is m_Slots[0]. Other numbers give
    // nullptr, which callers must check for.
    return (slot >= 1 && slot <= kSlotCount) ? &m_Slots[static_cast<std::size_t>(slot - 1)] : nullptr;
}

const CSlotInfo* CDevice::GetSlot(int slot) const
{
    return (slot >= 1 && slot <= kSlotCount) ? &m_Slots[static_cast<std::size_t>(slot - 1)] : nullptr;
}

const CDBCData* CDevice::FindCanPDB(int slot) const
{
    // The pointer belongs to the list and ends with the next ClearDatabases, which GetScInfo also
    // calls. A card without signals or one whose database could not be read may differ here: the
    // first has an empty entry, the second gives nullptr.
    for (const auto& db : m_CanPDB)
        if (db->m_Slot == slot) return db.get();
    return nullptr;
}

const CDBCData_Q* CDevice::FindCanQDB(int slot, int cardType) const
{
    // Type 12 cards have a list of their own; any other type is looked up in the type 10 list.
    const auto& list = cardType == 12 ? m_CanQ12DB : m_CanQDB;
    for (const auto& db : list)
        if (db->m_Slot == slot) return db.get();
    return nullptr;
}

std::string CDevice::GetStatusName(int status)
{
    switch (status) {
    case 0: return "IDLE";
    case 1: return "ARMED";
    case 2: return "ACQ";
    case 10: return "BALANCE";
    case 20: return "CARDOP";
    case -100: return "MZBUSY";
    case -99: return "MZERROR";
    // An unlisted code stays visible by its number, for example "Unknown STS(7)!".
    default: return FormatC("Unknown STS(%d)!", status);
    }
}

// ---- inventory ------------------------------------------------------------------

bool CDevice::GetScInfo()
{
    if (!EnsureOpen()) return false;
    auto progress = CommandProgress();
    progress->ShowCancel(false);
    progress->SetMessage("Getting SC information from QV580 ... ");

    // One flag per slot, with slot 1 at index 0; the value 1 marks a slot that holds a card.
    char flags[kInqBufferSize] = {};
    const int count = Kbt().Qv580Exist(Link(), flags);
    if (count < 1) {
        // Take the progress display down before the failure message comes up.
        progress.reset();
        ShowRecorderFailure(m_Address, ProgramText(u8"関数：KbtQv580Exist に失敗しました！"));
        return false;
    }

    // The old inventory goes once the recorder has answered, so a failed query above leaves it as
    // it was. Slots skipped below keep their reset state.
    ResetSlots();
    ClearDatabases();
    for (int s = 1; s <= kSlotCount; ++s) {
        progress->SetPos(s * 100 / kSlotCount);
        if (flags[s - 1] != 1) continue;
        CSlotInfo& slot = m_Slots[static_cast<std::size_t>(s - 1)];

        char buffer[kInqBufferSize] = {};
        if (Kbt().GetINQ(Link(), s, "PN,TY,NCH", buffer) == 1) {
            // Guarantees an end to the text even if the library filled the whole buffer.
            buffer[kInqBufferSize - 1] = '\0';
            const StringArray items = InquiryItems(buffer);
            for (std::size_t i = 0; i < items.size() && i < 3; ++i) {
                const std::string item = LeftTrimmed(items[i]);
                if (StartsWith(item, "PN ")) {
                    slot.m_PartNo = item.substr(3);
                } else if (StartsWith(item, "TY ")) {
                    // The type is sent in hexadecimal: "TY 0B" is type 11 and "TY 12" is type 18.
                    // The type numbers in this code are the decimal values.
                    slot.m_Type = ParseHex(std::string_view(item).substr(3));
                } else if (StartsWith(item, "NCH ")) {
                    const long long n = AtoI64(std::string_view(item).substr(4));
                    // A count that does not fit 16 bits becomes 0 instead of being cut: 65537
                    // would otherwise turn into 1.
                    slot.m_ChCount = (n >= 0 && n <= 0xFFFF) ? static_cast<uint16_t>(n) : 0;
                }
            }
        }
        // A failed inquiry leaves both fields reset and ends here as well, so later code can tell
        // a usable slot by these two fields.
        if (slot.m_PartNo.empty() || slot.m_Type == 0) continue;

        if (slot.m_Type == 11) {
            auto db = std::make_unique<CDBCData>();
            // A database is kept just when it was read to the end. Otherwise the slot has none,
            // and LoadSlotChannels creates no channels for it.
            if (ReadCanPDB(s, *db)) m_CanPDB.push_back(std::move(db));
        } else if (slot.m_Type == 10 || slot.m_Type == 12) {
            auto db = std::make_unique<CDBCData_Q>();
            if (ReadCanQDB(s, *db)) (slot.m_Type == 10 ? m_CanQDB : m_CanQ12DB).push_back(std::move(db));
        }

        char ranges[kInqBufferSize] = {};
        // A failure here leaves the choice lists empty but keeps the card in the inventory.
        if (Kbt().GetINQ(Link(), s, RangeInquiry(slot.m_Type), ranges) == 1) {
            ranges[kInqBufferSize - 1] = '\0';
            const StringArray items = InquiryItems(ranges);
            for (std::size_t i = 0; i < items.size() && i < 3; ++i)
                ApplyRangeItem(LeftTrimmed(items[i]), slot);
        }
    }
    return true;
}

// ---- condition load ------------------------------------------------------------------

bool CDevice::LoadCondition(CRecCnd& cnd)
{
    if (!EnsureOpen()) return false;
    // From here on the former content of cnd is gone, also when a later query fails and the
    // function returns false.
    cnd.Reset();
    auto progress = CommandProgress();
    progress->ShowCancel(false);
    progress->SetMessage("Loading condition from QV580 ... ");

    SAcqInfo acq{};
    int rc = Kbt().GetAcqCondition(Link(), &acq);
    if (rc != 1) {
        progress.reset();
        ShowRecorderFailure(m_Address, FormatC("KbtGetAcqCondition failed! ( Error = %d )", rc));
        return false;
    }
    cnd.BASE_FILE_NAME = FieldText(acq.base_file_name);
    cnd.PRE_TIME = acq.pre_time;
    cnd.POST_TIME = acq.post_time;
    cnd.RATE = FieldText(acq.rate);

    int mode = 0;
    rc = Kbt().GetSyncMode(Link(), mode);
    if (rc != 1) {
        progress.reset();
        ShowRecorderFailure(m_Address, FormatC("KbtGetSyncMode failed! ( Error = %d )", rc));
        return false;
    }
    cnd.SYNC = mode;

    for (int s = 1; s <= kSlotCount; ++s) {
        progress->SetPos(s * 100 / kSlotCount);
        CSlotInfo& dev = m_Slots[static_cast<std::size_t>(s - 1)];
        // Copies the whole slot, so the condition carries the part number, type and channel count
        // that WriteCondition later reads from it.
        cnd.m_Slots[static_cast<std::size_t>(s - 1)] = dev;
        if (dev.m_PartNo.empty() || dev.m_Type == 0) continue;

        SSigConInfo info{};
        if (Kbt().GetScCondition(Link(), s, &info) != 1) return false;
        dev.m_SlotId = static_cast<uint16_t>(info.slot_id);
        // The copy above was made before the id was known, so the id goes into both.
        cnd.m_Slots[static_cast<std::size_t>(s - 1)].m_SlotId = static_cast<uint16_t>(info.slot_id);
        // Kept for WriteCondition, which sizes its channel array by it and so saves a query.
        m_LibChCount[static_cast<std::size_t>(s - 1)] = info.channel_count;
        LoadSlotChannels(s, info, cnd);
    }

    progress->SetMessage("Reading Card Info ...");
    ReadCardStatus();

    // CAN channels, codes 10 to 12, already have the unit from their database. The others take it
    // from the range text, which is complete at this point.
    for (auto& ch : cnd.m_Channels)
        if (ch->AMP_CODE < 10 || ch->AMP_CODE > 12) ch->PHYUNIT = ch->GetRangeUnit();
    return true;
}

namespace {

// A CAN channel's display range: the larger limit, or 1000 when the limits
// give no range.
void SetCanRange(CChCnd& ch, double minimum, double maximum, const std::string& unit)
{
    // Limits of -50 and 20 give "50.0" plus the unit. Databases read from a card do not set the
    // limits, so their items keep the defaults of -10 and 10 and give "10.0" plus the unit.
    double m = 1000.0;
    if (maximum > minimum) m = std::max(std::fabs(minimum), std::fabs(maximum));
    ch.SetRange(FormatC("%2.1f%s", m, unit.c_str()));
}

// Serves both item types by using just the members they share. Factor and offset are left to the
// caller, because one type holds them as numbers and the other as texts.
template <class Item>
std::unique_ptr<CChCnd> NewCanChannel(int code, int slot, int channel, const SSigConChInfo& item, const Item& rec)
{
    auto ch = std::make_unique<CChCnd>();
    ch->AMP_CODE = code;
    ch->m_Slot = static_cast<int16_t>(slot);
    ch->m_Ch = static_cast<int16_t>(channel);
    ch->ON = item.on;
    ch->NAME = rec.m_Name;
    ch->PHYUNIT = rec.m_Unit;
    ch->DataType = rec.m_DataType;
    // Data types 2 to 4 are 32 bits wide and take two 16-bit channel entries of the card; the
    // callers advance by this number.
    ch->m_Words = (rec.m_DataType >= 2 && rec.m_DataType <= 4) ? 2 : 1;
    SetCanRange(*ch, rec.m_Min, rec.m_Max, rec.m_Unit);
    return ch;
}

} // namespace

bool CDevice::LoadSlotChannels(int s, const SSigConInfo& info, CRecCnd& cnd)
{
    const int type = m_Slots[static_cast<std::size_t>(s - 1)].m_Type;
    // Without a channel array the count is 0, so the loops below add nothing and do not touch the
    // null pointer.
    const int count = info.channels ? info.channel_count : 0;

    if (type == 11) {
        const CDBCData* db = FindCanPDB(s);
        if (!db) return true;
        // c numbers the channels and i the card's entries; they part after a 32-bit signal.
        // Signals of data types 0, 3 and 1 get channels 0, 1 and 2 but start at entries 0, 1 and
        // 3.
        int c = 0;
        int i = 0;
        for (const auto& rec : db->m_Items) {
            // The database may list more signals than the card reports entries; the surplus gets
            // no channel, as it would have no on state to read.
            if (i >= count) break;
            auto ch = NewCanChannel(11, s, c, info.channels[i], *rec);
            ch->m_Coeff = rec->m_Factor;
            ch->m_Offset = rec->m_Offset;
            // Read before the move below, after which ch is null.
            const int words = ch->m_Words;
            cnd.m_Channels.push_back(std::move(ch));
            ++c;
            i += words;
        }
        return true;
    }
    if (type == 10 || type == 12) {
        const CDBCData_Q* db = FindCanQDB(s, type);
        if (!db) return true;
        int c = 0;
        int i = 0;
        for (const auto& rec : db->m_Items) {
            if (i >= count) break;
            auto ch = NewCanChannel(type, s, c, info.channels[i], *rec);
            // These databases keep factor and offset as written, so they become numbers here for
            // the channel alone; the database item keeps its texts.
            ch->m_Coeff = AtoF(rec->m_Factor);
            ch->m_Offset = AtoF(rec->m_Offset);
            const int words = ch->m_Words;
            cnd.m_Channels.push_back(std::move(ch));
            ++c;
            i += words;
        }
        return true;
    }

    int c = 0;
    for (int i = 0; i < count; ++i) {
        const SSigConChInfo& item = info.channels[i];
        // On this card type the entries 3, 5, 7 and 9 are passed over and c does not advance. With
        // ten entries, 0, 1, 2, 4, 6 and 8 become channels 0 to 5; WriteCondition must step the
        // same way.
        if (info.card_type == 5 && (i == 3 || i == 5 || i == 7 || i == 9)) continue;
        auto ch = std::make_unique<CChCnd>();
        ch->AMP_CODE = info.card_type;
        ch->m_Slot = static_cast<int16_t>(s);
        ch->m_Ch = static_cast<int16_t>(c);
        ch->ON = item.on;
        if (info.card_type == 8) {
            // Name, range, factor and offset of this card type come from a fixed table by entry
            // index; the recorder supplies the on state.
            const CChCnd::SSignalRow& row = CChCnd::SignalRow(i);
            ch->NAME = row.name;
            ch->SetRange(row.range);
            ch->m_Coeff = row.coeff;
            ch->m_Offset = row.offset;
        } else {
            ch->SetRange(FieldText(item.range));
            ch->FILTER = FieldText(item.filter);
            ch->LVL_ST_TRG = item.trigger_type;
            // The level is a signed 16-bit number in the low word: 0x0000FFFF reads as -1.
            const int level = LowWord(item.trigger_level);
            if (info.card_type == 6) {
                // For this type the condition holds the level as a percentage of the range: a
                // level of 50 with a range of 200 is 25. A range of 0 gives 0 instead of a
                // division by zero.
                const double range = ch->GetRangeValue();
                ch->LVL_ST_TRG_VAL = range != 0.0 ? level * 100.0 / range : 0.0;
            } else {
                ch->LVL_ST_TRG_VAL = level;
            }
            switch (info.card_type) {
            case 5: {
                // The position in each list is the stored code. An unknown text gives -1, and the
                // channel then keeps its default.
                const int fin = IndexNoCase(FieldText(item.param1), {"MG", "TTL", "AC"});
                const int fme = IndexNoCase(FieldText(item.param2), {"FR", "PW", "PL"});
                if (fin >= 0) ch->FV_FIN = fin;
                if (fme >= 0) ch->FV_FME = fme;
                ch->FV_FDV = static_cast<int16_t>(item.param3);
                ch->FV_FSM = static_cast<int16_t>(item.param4);
                // The mode sets the width of the samples: "PL" is an unsigned 32-bit value in two
                // words, "PW" an unsigned and "FR" a signed 16-bit value in one. An unknown mode
                // leaves both members at their defaults.
                if (fme == 2) {
                    ch->m_Words = 2;
                    ch->DataType = 3;
                } else if (fme == 1) {
                    ch->m_Words = 1;
                    ch->DataType = 1;
                } else if (fme == 0) {
                    ch->m_Words = 1;
                    ch->DataType = 0;
                }
                break;
            }
            case 6: ch->DIMASK = static_cast<uint16_t>(item.di_mask); break;
            // param1 to param4 carry different things depending on the card type. WriteCondition
            // fills them in its own switch, so a change here needs its counterpart there.
            case 18: ch->m_Icp = item.param3; break;
            case 7:
                ch->m_BofText = FieldText(item.param1);
                ch->m_BisIndex = item.param3;
                ch->m_ExvIndex = item.param4;
                break;
            default: break;
            }
        }
        cnd.m_Channels.push_back(std::move(ch));
        ++c;
    }
    return true;
}

void CDevice::ReadCardStatus()
{
    // Emptied before the query, so that no directory data from the previous read shows while the
    // library works.
    m_CardStatus = SDataInfo{};
    m_UnlistedCardEntries.clear();
    // Filled off to the side: the windows may paint from the status while the library waits.
    SDataInfo status{};
    const int rc = Kbt().GetDataStatus(Link(), &status);
    m_CardStatus = status;
    if (rc != 1) {
        // -1 marks a status that could not be read, as distinct from a card of size 0.
        m_CardStatus.card_size_kb = -1;
        return;
    }
    // The entry function may be absent from the loaded library, so it is tested before each call.
    // The list ends at the first index that does not return 1. It takes m_Handle directly, which
    // does not reopen a link lost during the status query.
    char text[512];
    for (int i = 0; Kbt().GetUnlistedCardEntry && Kbt().GetUnlistedCardEntry(m_Handle, i, text, sizeof text) == 1; ++i)
        m_UnlistedCardEntries.emplace_back(text);
}

void CDevice::ScanCard(void* parent)
{
    auto progress = CommandProgress({}, parent);
    progress->ShowCancel(false);
    progress->ShowBar(false);
    progress->SetMessage("Scaning card ... ");
    ReadCardStatus();
}

// ---- condition write ---------------------------------------------------------------------

bool CDevice::CheckConditionTexts(const CRecCnd& cnd) const
{
    // The -1 leaves room for the NUL. SetField would cut a longer text without a word, so it is
    // refused here, before anything is sent.
    if (!CheckText("BASE_FILE_NAME", cnd.BASE_FILE_NAME, sizeof(SAcqInfo::base_file_name) - 1)) return false;
    if (!CheckText("RATE", cnd.RATE, sizeof(SAcqInfo::rate) - 1)) return false;
    for (const auto& p : cnd.m_Channels) {
        const CChCnd& ch = *p;
        // The slot number serves as an index into m_Slots below and again in WriteCondition, so it
        // has to be proved valid first.
        if (ch.m_Slot < 1 || ch.m_Slot > kSlotCount) {
            Ui().MessageBox(FormatC("CH %d-%d: slot %d is not a recorder slot!", ch.m_Slot, ch.m_Ch + 1, ch.m_Slot),
                            MsgIcon::Error);
            return false;
        }
        constexpr std::size_t kRange = sizeof(SSigConChInfo::range) - 1;
        constexpr std::size_t kParam = sizeof(SSigConChInfo::param1) - 1;
        // Checks the text that is really sent, which for a type 5 channel in a counting mode is
        // "X" and not its range.
        if (!CheckText(ChannelField(ch, "RANGE"), SentRange(ch), kRange)) return false;
        if (!CheckText(ChannelField(ch, "FILTER"), ch.FILTER, kRange)) return false;
        // Just type 7 cards are sent this text, so on other cards its content does not matter.
        if (cnd.m_Slots[static_cast<std::size_t>(ch.m_Slot - 1)].m_Type == 7 &&
            !CheckText(ChannelField(ch, "BOF"), ch.m_BofText, kParam))
            return false;
    }
    return true;
}

bool CDevice::WriteCondition(CRecCnd& cnd)
{
    // The checks that need no recorder come first, so that a faulty condition neither opens the
    // link nor leaves the recorder half written.
    if (!cnd.CheckMemory(0)) return false;
    if (!CheckConditionTexts(cnd)) return false;
    if (!EnsureOpen()) return false;
    // This changes the caller's condition, not a copy.
    if (cnd.HDD_LVL_TRG) cnd.ClearDeviceTriggers();

    auto progress = CommandProgress();
    progress->ShowCancel(false);
    progress->SetMessage("Writing condition to QV580 ... ");

    SAcqInfo acq{};
    SetField(acq.base_file_name, cnd.BASE_FILE_NAME);
    SetField(acq.rate, cnd.RATE);
    acq.cond_param4 = 3;
    acq.pre_time = cnd.PRE_TIME;
    acq.post_time = cnd.POST_TIME;
    int rc = Kbt().SetAcqCondition(Link(), &acq);
    if (rc != 1) {
        progress.reset();
        ShowRecorderFailure(m_Address, FormatC("KbtSetAcqCondition failed! ( Error = %d )", rc));
        return false;
    }
    rc = Kbt().SetSyncMode(Link(), cnd.SYNC);
    if (rc != 1) {
        progress.reset();
        ShowRecorderFailure(m_Address, FormatC("KbtSetSyncMode failed! ( Error = %d )", rc));
        return false;
    }

    // One group per run of channels of one slot.
    int groupSlot = 0;
    // One entry per library channel of the current slot. Entries without a channel in the
    // condition stay zero and so are sent as off.
    std::vector<SSigConChInfo> items;
    int f = 0;
    auto sendGroup = [&]() -> bool {
        // Slot 0 means that no group has been started, so the first change of slot has nothing to
        // send.
        if (groupSlot == 0) return true;
        const CSlotInfo& slot = cnd.m_Slots[static_cast<std::size_t>(groupSlot - 1)];
        SSigConInfo info{};
        info.slot_id = 0;
        info.valid = 1;
        info.card_type = static_cast<int16_t>(slot.m_Type);
        // f can end one past the array when a two-word channel sits on the last entry, so the
        // count is limited to the entries that exist.
        info.channel_count = static_cast<uint16_t>(std::min<std::size_t>(static_cast<std::size_t>(f), items.size()));
        // Points into items, which must not be resized or reassigned until the library call has
        // returned.
        info.channels = items.empty() ? nullptr : items.data();
        return Kbt().SetScCondition(Link(), groupSlot, &info) == 1;
    };

    const int total = static_cast<int>(cnd.m_Channels.size());
    for (int k = 0; k < total; ++k) {
        const CChCnd& ch = *cnd.m_Channels[static_cast<std::size_t>(k)];
        // The channels of a slot must stand together in m_Channels. A slot that came up again
        // later would start from a zeroed array and be sent a second time with just its later
        // channels set.
        if (ch.m_Slot != groupSlot) {
            if (!sendGroup()) return false;
            groupSlot = ch.m_Slot;
            const std::size_t idx = static_cast<std::size_t>(groupSlot - 1);
            std::size_t size = cnd.m_Slots[idx].m_ChCount;
            uint16_t lib = m_LibChCount[idx];
            // 0 means the count was not read over this link. It is asked for once and kept; if
            // that fails, the count from the inventory has to do.
            if (lib == 0) {
                SSigConInfo probe{};
                if (Kbt().GetScCondition(Link(), groupSlot, &probe) == 1) lib = m_LibChCount[idx] = probe.channel_count;
            }
            // The larger of the two counts wins, so that neither source cuts channels off.
            size = std::max<std::size_t>(size, lib);
            items.assign(size, SSigConChInfo{});
            f = 0;
        }
        const int slotType = cnd.m_Slots[static_cast<std::size_t>(groupSlot - 1)].m_Type;
        // A channel past the end of the array is left out, but f still advances below.
        if (f >= 0 && static_cast<std::size_t>(f) < items.size()) {
            SSigConChInfo& item = items[static_cast<std::size_t>(f)];
            item.on = static_cast<int16_t>(ch.ON);
            SetField(item.range, SentRange(ch));
            if (!ch.FILTER.empty()) SetField(item.filter, ch.FILTER);
            item.trigger_type = ch.LVL_ST_TRG;
            double level = ch.LVL_ST_TRG_VAL;
            // Reverses the percentage made by LoadSlotChannels: 25 percent of a range of 200 is
            // 50, which then goes through AmpToPhysical.
            if (slotType == 6) level = ch.AmpToPhysical(ch.GetRangeValue() * ch.LVL_ST_TRG_VAL * 0.01);
            // Limited to the range of int first, as converting a larger double would be undefined;
            // the low 16 bits are then kept with their sign.
            item.trigger_level = LowWord(ClampToInt(level));
            switch (slotType) {
            case 5:
                SetField(item.param1, ch.GetFinName());
                SetField(item.param2, ch.GetFmeName());
                item.param3 = static_cast<uint16_t>(ch.FV_FDV);
                item.param4 = static_cast<uint16_t>(ch.FV_FSM);
                break;
            case 7:
                SetField(item.param1, ch.m_BofText);
                item.param3 = ch.m_BisIndex;
                item.param4 = ch.m_ExvIndex;
                break;
            case 6: item.di_mask = static_cast<int16_t>(ch.DIMASK); break;
            case 18: item.param3 = static_cast<uint16_t>(ch.m_Icp); break;
            case 10:
            case 11:
            case 12:
                // A 32-bit signal fills two entries, and both must carry the same on state. The
                // test keeps the second one inside the array.
                if (ch.m_Words == 2 && static_cast<std::size_t>(f) + 1 < items.size())
                    items[static_cast<std::size_t>(f) + 1].on = static_cast<int16_t>(ch.ON);
                break;
            default: break;
            }
        }
        // Moves to the entry of the next channel. On type 5, channels 0 to 5 lie at entries 0, 1,
        // 2, 4, 6 and 8, which matches the entries LoadSlotChannels skips. Elsewhere the step is
        // the word count, and at least 1 so that two channels do not share an entry.
        f += (slotType == 5 && ch.m_Ch >= 2) ? 2 : std::max<int>(1, ch.m_Words);
        progress->SetPos(100 * (k + 1) / total);
    }
    // Groups go out when the slot changes, so the last one is still waiting here. With no channels
    // at all this sends nothing.
    if (!sendGroup()) return false;

    if (Kbt().CardExist(Link()) == 1) {
        progress->SetMessage("Reading Card Info ...");
        ReadCardStatus();
    }
    return true;
}

// ---- balance ------------------------------------------------------------------------------

bool CDevice::ReadBalanceValues(CRecCnd& cnd)
{
    std::string buffer(kBalanceBufferSize, '\0');
    auto progress = CommandProgress();
    progress->ShowCancel(false);
    progress->ShowBar(false);
    progress->SetMessage("Reading Balance Residual value ...");
    if (Kbt().GetBalanceAll(Link(), buffer.data(), kBalanceBufferSize) != 1) return false;
    progress->SetMessage("Extracting Balance Value ...");
    // Cuts the buffer at the NUL, so that the parser does not take the zero bytes behind the reply
    // for another item.
    buffer.resize(strnlen(buffer.data(), kBalanceBufferSize));
    return ParseBalanceValues(buffer, cnd, nullptr);
}

bool CDevice::DoBalance(CRecCnd& cnd, const std::vector<int>* selection)
{
    if (!EnsureOpen()) return false;
    std::string buffer(kBalanceBufferSize, '\0');
    std::string list;
    // The selection runs parallel to m_Channels by index, and any value other than 0 selects the
    // channel. Lists of different length are used up to the shorter one.
    if (selection && !cnd.m_Channels.empty()) {
        const std::size_t n = std::min(selection->size(), cnd.m_Channels.size());
        for (std::size_t i = 0; i < n; ++i) {
            if ((*selection)[i] == 0) continue;
            const CChCnd& ch = *cnd.m_Channels[i];
            if (!list.empty()) list += ',';
            // Channels are named as the recorder counts them, from 1: the first and third channel
            // of slot 1 give "1-1,1-3".
            list += FormatC("%d-%d", ch.m_Slot, ch.m_Ch + 1);
        }
    }
    auto progress = CommandProgress();
    progress->ShowCancel(false);
    progress->ShowBar(false);
    progress->SetMessage("Balance ... ");
    // An empty list, from no selection or from one with nothing set, means balancing all channels.
    const int rc = list.empty() ? Kbt().DoBalanceAll(Link(), buffer.data(), kBalanceBufferSize)
                                : Kbt().DoBalanceSpecifyCh(Link(), list.c_str(), buffer.data(), kBalanceBufferSize);
    if (rc != 1) return false;
    buffer.resize(strnlen(buffer.data(), kBalanceBufferSize));
    return ParseBalanceValues(buffer, cnd, selection);
}

bool CDevice::ParseBalanceValues(const std::string& reply, CRecCnd& cnd, const std::vector<int>* selection)
{
    // The selected channels lose their old value first, so one that is missing from the reply
    // shows no balance instead of a stale result. Channels not selected keep theirs unless the
    // reply names them.
    for (std::size_t i = 0; i < cnd.m_Channels.size(); ++i) {
        const bool selected = !selection || (i < selection->size() && (*selection)[i] != 0);
        if (selected) cnd.m_Channels[i]->m_BalResidual = CChCnd::kNoBalance;
    }
    StringArray items;
    SplitByChar(items, ',', reply);
    for (const std::string& item : items) {
        // An empty item, such as the one after a closing comma, ends the list.
        if (item.empty()) break;
        const std::size_t colon = item.find(':');
        const std::size_t dash = colon == std::string::npos ? std::string::npos : item.find('-');
        // The form is "slot-channel:hex" with at least one character in each part, so the
        // substrings taken below are not empty.
        const bool ok = colon != std::string::npos && colon > 0 && colon + 1 < item.size() &&
                        dash != std::string::npos && dash > 0 && dash < colon && dash + 1 < colon;
        if (!ok) {
            // Shows the whole reply and stops reading. Values stored up to here stay, and the
            // function still returns true.
            Ui().MessageBox(reply, MsgIcon::None, MsgButtons::Ok);
            break;
        }
        const int slot = AtoI(std::string_view(item).substr(0, dash));
        const int channel = AtoI(std::string_view(item).substr(dash + 1, colon - dash - 1));
        // "1-2:FFF6" is slot 1, channel index 1 and, read as a signed 16-bit number, -10. A
        // channel that the condition does not contain is passed over.
        if (CChCnd* ch = cnd.FindChannel(slot, channel - 1))
            ch->m_BalResidual = static_cast<int16_t>(static_cast<uint16_t>(ParseHex(std::string_view(item).substr(colon + 1))));
    }
    return true;
}

// ---- clock ----------------------------------------------------------------------------------

bool CDevice::GetRtc(std::string& date, std::string& time)
{
    struct tm t {};
    if (Kbt().GetRtc(Link(), &t) != 1) return false;
    // Printed without adding 1 or 1900, because the recorder's clock uses months from 1 and full
    // years in this struct, just as SetRtc sends them.
    date = FormatC("%02d-%02d-%04d", t.tm_mon, t.tm_mday, t.tm_year);
    time = FormatC("%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return true;
}

bool CDevice::SetRtc()
{
    const std::time_t now = std::time(nullptr);
    struct tm t {};
    if (!localtime_r(&now, &t)) return false;
    // localtime_r gives years since 1900 and months from 0. The recorder takes calendar values, so
    // month 2 of year 124 is sent as month 3 of year 2024.
    t.tm_year += 1900;
    t.tm_mon += 1;
    return Kbt().SetRtc(Link(), &t) == 1;
}

// ---- card parameters ----------------------------------------------------------------------

bool CDevice::CommandFits(const std::string& command) { return command.size() <= kMaxCommandLength; }

bool CDevice::GetAck(int slot, bool& ack, std::string& rate, bool& term)
{
    const std::string command = FormatC("%dACK", static_cast<int16_t>(slot));
    if (!CommandFits(command)) return false;
    char reply[kShortReplySize] = {};
    int size = kShortReplySize;
    if (Kbt().GetCommand(Link(), command.c_str(), static_cast<int>(command.size()), reply, size) != 1) return false;
    // Upper case makes the comparison independent of the recorder's spelling, but it also reaches
    // the rate: "on,500k,off" gives true, "500K" and false.
    const std::string text = MbToUpperAscii(TrimLeft(std::string_view(reply, strnlen(reply, kShortReplySize))));
    ack = StartsWith(text, "ON");
    StringArray fields;
    SplitByChar(fields, ',', text);
    // rate and term change just when the reply has those fields, so callers should pass in the
    // values they want to keep.
    if (fields.size() > 1) rate = LeftTrimmed(fields[1]);
    if (fields.size() > 2) term = MbEqualsNoCase(TrimLeft(fields[2]), "ON");
    return true;
}

bool CDevice::SetAck(int slot, bool ack, const std::string& rate, bool term)
{
    const std::string command =
        FormatC("%dACK %s,%s,%s", static_cast<int16_t>(slot), ack ? "ON" : "OFF", rate.c_str(), term ? "ON" : "OFF");
    if (!CommandFits(command)) return false;
    unsigned char reply = 0;
    if (Kbt().SetCommand(Link(), command.c_str(), static_cast<int>(command.size()), reply) != 1) return false;
    // A reply byte of 6 means that the command was accepted; any other is reported with the
    // command, for example "3ACK ON,500K,OFF:NAK!".
    if (reply == 6) return true;
    Ui().MessageBox(command + ":NAK!", MsgIcon::Error);
    return false;
}

bool CDevice::GetBbInfo(int slot, std::string& blocks, std::string& mode)
{
    const std::string command = FormatC("%dCAL", static_cast<int16_t>(slot));
    if (!CommandFits(command)) return false;
    char reply[kShortReplySize] = {};
    int size = kShortReplySize;
    if (Kbt().GetCommand(Link(), command.c_str(), static_cast<int>(command.size()), reply, size) != 1) return false;
    const std::string text = MbToUpperAscii(TrimLeft(std::string_view(reply, strnlen(reply, kShortReplySize))));
    StringArray words;
    SplitTokens(words, text);
    if (words.size() < 2) return false;
    StringArray parts;
    // The first word is passed over and the second holds both values: "X 8,A" gives blocks "8" and
    // mode "A". The two outputs stay untouched when anything is missing.
    SplitByChar(parts, ',', words[1]);
    if (parts.size() < 2) return false;
    blocks = parts[0];
    mode = parts[1];
    return true;
}

bool CDevice::SetBbInfo(int slot, const std::string& blocks, const std::string& mode)
{
    const std::string command = FormatC("%dCAL %s,%s", static_cast<int16_t>(slot), blocks.c_str(), mode.c_str());
    if (!CommandFits(command)) return false;
    unsigned char reply = 0;
    return Kbt().SetCommand(Link(), command.c_str(), static_cast<int>(command.size()), reply) == 1;
}

// ---- CAN databases ------------------------------------------------------------------------

namespace {

// Sends a query with a 500-byte reply buffer; the reply text, or false.
bool Query(QvHandle handle, const std::string& command, std::string& reply)
{
    std::string buffer(kLongReplySize, '\0');
    int size = kLongReplySize;
    if (Kbt().GetCommand(handle, command.c_str(), static_cast<int>(command.size()), buffer.data(), size) != 1)
        return false;
    // Cuts off the unused zero bytes; reply is assigned after success alone, so a failed query
    // leaves the caller's text as it was.
    buffer.resize(strnlen(buffer.data(), kLongReplySize));
    reply = std::move(buffer);
    return true;
}

// The record count of "<slot>CRD 0": its third field; -1 when there is none.
bool DatabaseCount(QvHandle handle, int slot, int& count)
{
    std::string reply;
    if (!Query(handle, FormatC("%dCRD 0", static_cast<int16_t>(slot)), reply)) return false;
    StringArray fields;
    SplitByChar(fields, ',', reply);
    // With fewer than three fields the result is false and count is not changed.
    if (fields.size() < 3) return false;
    count = AtoI(fields[2]);
    return true;
}

// Reads record n with one retry; fills fields (at least 14) or reports the failure.
bool ReadRecord(QvHandle handle, int slot, int n, StringArray& fields)
{
    const std::string command = FormatC("%dDBR %d", static_cast<int16_t>(slot), n);
    std::string reply;
    bool shortReply = false;
    // The second attempt covers a failed query as well as a reply with too few fields.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Reset for each attempt, so the flag speaks for the last one: the message below appears
        // when that attempt gave a short reply, not when its query failed.
        shortReply = false;
        if (!Query(handle, command, reply)) continue;
        fields.clear();
        SplitByChar(fields, ',', reply);
        // FillCommonFields reads up to index 13, so fewer fields must not get through.
        if (fields.size() >= 14) return true;
        shortReply = true;
    }
    if (shortReply) Ui().MessageBox(command + " Read DBC Error: " + reply, MsgIcon::Error);
    return false;
}

// Index 0 is not used, and 9 and 10, factor and offset, are left to the caller because the item
// types store them differently. Message name and limits are not part of a record and keep their
// defaults.
template <class Item>
void FillCommonFields(Item& item, const StringArray& f)
{
    item.m_Channel = AtoI(f[1]);
    item.m_MsgId = f[2];
    item.m_MuxId = f[3];
    item.m_MsgLength = AtoI(f[4]);
    item.m_Start = AtoI(f[5]);
    item.m_Sign = AtoI(f[6]);
    item.m_BitLength = AtoI(f[7]);
    item.m_ByteOrder = AtoI(f[8]);
    item.m_Name = f[11];
    item.m_Unit = f[12];
    item.m_DataType = AtoI(f[13]);
}

// Shared by both database types: asks for the record count, then reads the records one by one and
// lets fill turn the fields into an item. The result is either the complete database or false.
template <class Db, class Item, class Fill>
bool ReadDatabase(QvHandle handle, int slot, Db& db, const char* message, Fill fill)
{
    db.Clear();
    int count = 0;
    if (!DatabaseCount(handle, slot, count)) return false;
    db.m_Slot = slot;
    // A card without signals is a valid, empty database and not a failure.
    if (count <= 0) return true;
    if (count > kMaxDbRecords) {
        db.Clear();
        return false;
    }
    db.m_Items.clear();
    // The items are created in advance, so that record n, counted from 1, goes to index n - 1.
    for (int i = 0; i < count; ++i) db.m_Items.push_back(std::make_unique<Item>());
    auto progress = CommandProgress();
    progress->ShowCancel(false);
    progress->SetMessage(message);
    for (int n = 1; n <= count; ++n) {
        StringArray fields;
        if (!ReadRecord(handle, slot, n, fields)) {
            // One unreadable record discards the whole database: with a gap, the signals after it
            // would be matched to the wrong channel entries.
            db.Clear();
            return false;
        }
        fill(*db.m_Items[static_cast<std::size_t>(n - 1)], fields);
        progress->SetPos(100 * n / count);
    }
    return true;
}

} // namespace

bool CDevice::ReadCanPDB(int slot, CDBCData& db)
{
    return ReadDatabase<CDBCData, CDBCItem>(Link(), slot, db, "Reading CAN_P DB from QV580 ... ",
                                            [](CDBCItem& item, const StringArray& f) {
                                                FillCommonFields(item, f);
                                                item.m_Factor = AtoF(f[9]);
                                                item.m_Offset = AtoF(f[10]);
                                            });
}

bool CDevice::ReadCanQDB(int slot, CDBCData_Q& db)
{
    const bool ok = ReadDatabase<CDBCData_Q, CDBCItem_Q>(Link(), slot, db, "Reading CAN_Q DB from QV580 ... ",
                                                         [](CDBCItem_Q& item, const StringArray& f) {
                                                             FillCommonFields(item, f);
                                                             // Kept as text, so that the digits the card reports
                                                             // are not altered by a conversion to a number and
                                                             // back.
                                                             item.m_Factor = f[9];
                                                             item.m_Offset = f[10];
                                                         });
    // The bus settings are asked for just when the card has signals to go with them.
    if (ok && !db.m_Items.empty()) {
        // Starts from the present values, because GetAck leaves what the reply lacks unchanged.
        // Its result is not needed: after a failure the same values are written back, and the
        // database still counts as read.
        bool ack = db.m_Ack != 0;
        bool term = db.m_Term != 0;
        GetAck(slot, ack, db.m_BitRate, term);
        db.m_Ack = ack ? 1 : 0;
        db.m_Term = term ? 1 : 0;
    }
    return ok;
}
