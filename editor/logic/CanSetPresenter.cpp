/*
 * Keeps the state and carries out the actions behind a CAN setting dialog, for two database
 * variants picked by the template argument. One of three sources (a recorder slot, the DBC file
 * pages or a DCD file) supplies the shown database, and m_Order maps displayed rows to its items,
 * so sorting never moves the items. Code that replaces a shown database must rebuild that order
 * through ShowDatabase, and code that changes ticks must recount through UpdateSelectedTotals.
 * Sending runs as confirm, write, compare the write counter, then read back into the selected
 * slot's database. A thin adapter passes the device calls on, each exchange inside its own
 * recorder command.
 */
#include "editor/logic/CanSetPresenter.h"

#include <algorithm>
#include <numeric>
#include <type_traits>

#include "datafiles/DcdFile.h"
#include "model/CDevice.h"
#include "model/CTextFile.h"
#include "model/IUiServices.h"
#include "model/NumText.h"
#include "model/RecorderCommand.h"

namespace canset {

namespace {

// Limit on the channels ticked over all DBC pages. Ticks beyond it are still counted, but Controls
// then disables sending and saving from the pages.
constexpr int kMaxChannels = CDevice::kMaxCanChannels;
// Texts that differ only after this length compare equal in the sort and keep their previous
// order.
constexpr std::size_t kSortTextLength = 200;

// Used with "if constexpr" in the templates below: the branch not taken is not instantiated, so it
// may hold code that does not fit the other data type.
template <class Data>
constexpr bool kIsQ = std::is_same_v<Data, CDBCData_Q>;

std::string Num(int v) { return std::to_string(v); }

// A numeric factor is rounded to three decimals for display, so 0.0004 shows as 0.000. The Q items
// hold the factor and offset as text, which is shown unchanged.
std::string FactorText(const CDBCItem& item) { return FormatC("%5.3f", item.m_Factor); }
std::string FactorText(const CDBCItem_Q& item) { return item.m_Factor; }
std::string OffsetText(const CDBCItem& item) { return FormatC("%5.3f", item.m_Offset); }
std::string OffsetText(const CDBCItem_Q& item) { return item.m_Offset; }

// The case numbers must stay in step with the header table in Columns(). SortByColumn and
// FindSignal work on these same texts, so a change of format here also changes sorting and
// searching.
template <class Item>
std::string ItemCell(const Item& item, int column)
{
    switch (column) {
    case 0: return "Ch" + Num(item.m_Channel);
    case 1: return item.m_MsgId;
    case 2: return item.m_MuxId;
    case 3: return Num(item.m_MsgLength);
    case 4: return Num(item.m_Start);
    case 5: return Num(item.m_Sign);
    case 6: return Num(item.m_BitLength);
    case 7: return Num(item.m_ByteOrder);
    case 8: return FactorText(item);
    case 9: return OffsetText(item);
    case 10: return item.m_MsgName;
    case 11: return item.m_Name;
    case 12: return item.m_Unit;
    case 13: return GetDbcValueTypeName(item.m_DataType);
    default: return {};
    }
}

// The start of a text the sort compares, cut at a character boundary.
std::string_view SortKey(const std::string& text)
{
    // Cutting inside a multibyte character would hand the comparison a broken one. The result is a
    // view into the text, so the text must outlive it.
    return std::string_view(text).substr(0, MbBoundaryAtOrBefore(text, kSortTextLength));
}

// Sort directions of the columns, one set per variant, for the program's life.
template <class Data>
std::array<bool, kColumnCount>& SortUp()
{
    // Each data type gets its own array, shared by all presenters of that variant, so the
    // directions outlast a single dialog until ResetSortDirections clears them.
    static std::array<bool, kColumnCount> up{};
    return up;
}

} // namespace

// ---- tables -----------------------------------------------------------------------

const std::array<SColumn, kColumnCount>& Columns(bool canQ)
{
    static const std::array<SColumn, kColumnCount> p = {{
        {"Ch", 6, Align::Left},     {"MID", 15, Align::Centre},  {"PID", 4, Align::Centre},
        {"ML", 4, Align::Centre},   {"SByte", 6, Align::Centre}, {"DS", 4, Align::Centre},
        {"DL", 4, Align::Centre},   {"BO", 4, Align::Centre},    {"SV", 12, Align::Right},
        {"OV", 12, Align::Right},   {"BO_", 6, Align::Left},     {"SN", 15, Align::Left},
        {"DU", 8, Align::Left},     {"DT", 8, Align::Left},
    }};
    // Built once as a copy of the first table with only column 4 renamed, so a change to a width
    // or alignment above reaches both variants.
    static const std::array<SColumn, kColumnCount> q = [] {
        auto c = p;
        c[4].header = "SBit";
        return c;
    }();
    return canQ ? q : p;
}

// The position in the list is the index that RateIndex returns and SetRateIndex takes. The text
// itself is stored in the slot database and handed to SetAck, so respelling an entry changes what
// is sent and stops stored rates from matching.
const std::vector<std::string>& BitRates(bool canFd)
{
    static const std::vector<std::string> fd = {"125K",      "250K",    "500K",    "1M",    "500K-500K", "500K-1M",
                                                "500K-2M",   "500K-4M", "1M-1M",   "1M-2M", "1M-4M"};
    static const std::vector<std::string> q = {"AUTO", "1M", "500K", "250K", "125K"};
    return canFd ? fd : q;
}

// Page 0 has no number in its key: the pages use DBC_File, DBC_File1, DBC_File2 and so on, and the
// selection keys follow the same pattern.
std::string DbcFileKey(int page) { return page == 0 ? "DBC_File" : "DBC_File" + Num(page); }
std::string DbcSelKey(int page) { return page == 0 ? "DBC_Sel" : "DBC_Sel" + Num(page); }

// ---- the device adapter -----------------------------------------------------------

namespace {

// Each exchange group of the dialog is a recorder command of its own.
class CCanCommand : public CRecorderCommand {
public:
    explicit CCanCommand(const std::string& address) : CRecorderCommand("CAN setting")
    {
        AddRecorders({address});
    }
};

} // namespace

template <class Data>
bool CDeviceCan<Data>::WriteDb(int slot, std::span<Data* const> pages)
{
    // Declared before the device call so that it lives until the function returns and the whole
    // exchange falls within its lifetime. The other exchanges below do the same.
    const CCanCommand command(m_Device.m_Address);
    if constexpr (kIsQ<Data>)
        return m_Device.WriteCanQDB(slot, pages);
    else
        return m_Device.WriteCanPDB(slot, pages);
}

template <class Data>
bool CDeviceCan<Data>::WriteDcd(int slot, const StringArray& cro, const StringArray& dto, const Data& dcd)
{
    const CCanCommand command(m_Device.m_Address);
    if constexpr (kIsQ<Data>)
        return m_Device.WriteCanQDCD(slot, cro, dto, dcd);
    else
        return m_Device.WriteCanPDCD(slot, cro, dto, dcd);
}

template <class Data>
bool CDeviceCan<Data>::ReadDb(int slot, Data& db)
{
    const CCanCommand command(m_Device.m_Address);
    if constexpr (kIsQ<Data>)
        return m_Device.ReadCanQDB(slot, db);
    else
        return m_Device.ReadCanPDB(slot, db);
}

template <class Data>
bool CDeviceCan<Data>::ClearDb(int slot)
{
    const CCanCommand command(m_Device.m_Address);
    return m_Device.ClearCanDB(slot);
}

template <class Data>
bool CDeviceCan<Data>::WriteXcp(int slot, const StringArray& lines)
{
    const CCanCommand command(m_Device.m_Address);
    return m_Device.WriteXcp(slot, lines);
}

template <class Data>
bool CDeviceCan<Data>::SetAck(int slot, bool ack, const std::string& rate, bool term)
{
    const CCanCommand command(m_Device.m_Address);
    return m_Device.SetAck(slot, ack, rate, term);
}

// Only a counter is read, without a recorder command. Callers compare its value before and after
// an operation to learn whether the card was written to.
template <class Data>
int CDeviceCan<Data>::DbWriteCount() const
{
    return m_Device.CanDbWriteCount();
}

// ---- construction and profile -------------------------------------------------------

template <class Data>
CCanSetPresenter<Data>::CCanSetPresenter(ICanDevice<Data>* device, std::vector<Data*> slotDbs, IProfile* profile,
                                         bool canFd)
    : m_Device(device), m_SlotDbs(std::move(slotDbs)), m_CanFd(canFd && kIsQ<Data>)
{
    // Read before the start state is chosen, so the restored pages are there for the first list
    // and the first totals. Without a profile the dialog starts with no pages.
    if (profile) ReadProfile(*profile);
    // The dialog's start.
    if (HasSlots()) {
        m_SelSlot = 0;
        m_Source = Source::Slot;
    } else {
        m_SelSlot = -1;
        m_Source = Source::DbcFile;
    }
    m_Tab = 0;
    ShowForSource();
    UpdateSelectedTotals();
}

// Restores the pages, their ticks and the DCD file. Unreadable files leave no gap: if keys 0, 1
// and 2 are set and file 1 fails, file 2 becomes page 1, while its ticks are still read under key
// 2, where they were saved.
template <class Data>
void CCanSetPresenter<Data>::ReadProfile(IProfile& profile)
{
    StringArray skipped;
    for (int i = 0; i < kMaxPages; ++i) {
        std::string path;
        // A missing or empty entry is an unused page, not an error, so it is not listed in the
        // message.
        if (!profile.Read(DbcFileKey(i), path) || path.empty()) continue;
        auto data = std::make_unique<Data>();
        if (!data->Read(path).empty()) {
            skipped.push_back(PathText(path));
            continue;
        }
        std::string sel;
        if (profile.Read(DbcSelKey(i), sel)) {
            StringArray flags;
            SplitByChar(flags, ',', sel);
            // Ticks belong to signals by position, not by name. The shorter length wins: flags
            // "1,0,1" for a file with two signals set the first to 1 and the second to 0, and the
            // third flag is ignored.
            const std::size_t n = std::min(flags.size(), data->m_Items.size());
            for (std::size_t k = 0; k < n; ++k) data->m_Items[k]->m_Selected = AtoI(flags[k]);
        }
        m_Pages.push_back({path, std::move(data)});
    }
    // The failures are collected so that the user gets one message instead of one per file.
    if (!skipped.empty())
        Ui().MessageBox("DBC file(s) can not be read, pages moved up:\n" + JoinStringArray(skipped, "\n"),
                        MsgIcon::Exclamation);

    std::string dcd;
    // The path is kept only when the file could be read. Otherwise it becomes empty, and the next
    // WriteProfile stores it that way.
    if (profile.Read("DCD_File", dcd) && !dcd.empty()) m_DcdPath = ReadDCDFile(dcd) ? dcd : std::string();
    if constexpr (!kIsQ<Data>) profile.Read("XCP_File", m_XcpPath);
}

template <class Data>
void CCanSetPresenter<Data>::WriteProfile(IProfile& profile) const
{
    for (int i = 0; i < kMaxPages; ++i) {
        // Unused page keys are overwritten with an empty path, otherwise a deleted page would come
        // back at the next start. Their old selection keys may remain, because ReadProfile skips
        // an empty path before looking at them.
        if (i >= static_cast<int>(m_Pages.size())) {
            profile.Write(DbcFileKey(i), "");
            continue;
        }
        const SPage& page = m_Pages[static_cast<std::size_t>(i)];
        profile.Write(DbcFileKey(i), page.path);
        std::string sel;
        // Writes one number per signal in file order, such as "1,0,1", the form ReadProfile splits
        // at the commas.
        for (std::size_t k = 0; k < page.data->m_Items.size(); ++k) {
            if (k) sel += ',';
            sel += Num(page.data->m_Items[k]->m_Selected);
        }
        profile.Write(DbcSelKey(i), sel);
    }
    profile.Write("DCD_File", m_DcdPath);
    if constexpr (!kIsQ<Data>) profile.Write("XCP_File", m_XcpPath);
}

// ---- what the dialog shows -------------------------------------------------------------

template <class Data>
std::string CCanSetPresenter<Data>::Caption() const
{
    if constexpr (kIsQ<Data>)
        return m_CanFd ? "BW-45CAN-FD Setting" : "BW-45CAN-Q Setting";
    else
        return "BW-45CAN-P Setting";
}

template <class Data>
bool CCanSetPresenter<Data>::IsCanQ() const
{
    return kIsQ<Data>;
}

template <class Data>
std::vector<int> CCanSetPresenter<Data>::SlotNumbers() const
{
    std::vector<int> out;
    // Without a device the list is empty even if slot databases were passed in.
    if (!m_Device) return out;
    for (const Data* db : m_SlotDbs) out.push_back(db->m_Slot);
    return out;
}

// Returns null when there is no valid slot, which the callers use as their test for a missing
// target. The database is not owned here, and the setters for acknowledge, termination and rate
// change it through this pointer.
template <class Data>
Data* CCanSetPresenter<Data>::SelectedSlotDb() const
{
    if (!HasSlots() || m_SelSlot < 0 || m_SelSlot >= static_cast<int>(m_SlotDbs.size())) return nullptr;
    return m_SlotDbs[static_cast<std::size_t>(m_SelSlot)];
}

template <class Data>
int CCanSetPresenter<Data>::SelectedSlotNumber() const
{
    const Data* db = SelectedSlotDb();
    return db ? db->m_Slot : -1;
}

template <class Data>
std::vector<std::string> CCanSetPresenter<Data>::TabTexts() const
{
    std::vector<std::string> tabs;
    for (const SPage& p : m_Pages) tabs.push_back(GetFileTitleExt(p.path));
    // The empty tab exists only while another page fits, and its index equals the number of pages.
    // With two pages the tabs are 0, 1 and the empty 2, which is where LoadDbc appends.
    if (m_Pages.size() < static_cast<std::size_t>(kMaxPages)) tabs.emplace_back(kEmptyTab);
    return tabs;
}

template <class Data>
std::string CCanSetPresenter<Data>::CurrentDbcPath() const
{
    return IsPageTab(m_Tab) ? m_Pages[static_cast<std::size_t>(m_Tab)].path : std::string();
}

template <class Data>
int CCanSetPresenter<Data>::RowCount() const
{
    return static_cast<int>(m_Order.size());
}

// Goes from the displayed row through m_Order to the item: with an order of 2, 0, 1, row 0 shows
// item 2. The order must match the current items, so it has to be rebuilt whenever they are
// replaced.
template <class Data>
auto CCanSetPresenter<Data>::RowItem(int row) const -> const Item*
{
    if (!m_Shown || row < 0 || row >= RowCount()) return nullptr;
    return m_Shown->m_Items[static_cast<std::size_t>(m_Order[static_cast<std::size_t>(row)])].get();
}

template <class Data>
std::string CCanSetPresenter<Data>::CellText(int row, int column) const
{
    const Item* item = RowItem(row);
    return item ? ItemCell(*item, column) : std::string();
}

// Gives direct access to the tick of a row, or null for a row that does not exist. Writing through
// the pointer does not update the totals; they stay as they were until UpdateSelectedTotals runs.
// The pointer ends with its item, for instance when the page is reloaded.
template <class Data>
int* CCanSetPresenter<Data>::RowFlag(int row)
{
    const Item* item = RowItem(row);
    // The const comes only from RowItem's return type; the items themselves are not const, so the
    // cast is allowed.
    return item ? &const_cast<Item*>(item)->m_Selected : nullptr;
}

template <class Data>
std::string CCanSetPresenter<Data>::SignalTotalText() const
{
    return Num(RowCount());
}

template <class Data>
std::string CCanSetPresenter<Data>::ChTotalText() const
{
    int channels = 0;
    if (m_Shown)
        for (const auto& item : m_Shown->m_Items) channels += DbcChannelStep(item->m_DataType);
    return Num(channels);
}

template <class Data>
std::string CCanSetPresenter<Data>::SelectedCountText() const
{
    return Num(m_SelCount);
}

template <class Data>
std::string CCanSetPresenter<Data>::SelectedChText() const
{
    // The asterisk marks a selection over the limit; a count exactly at the limit is shown plain.
    return m_SelCh > kMaxChannels ? " * " + Num(m_SelCh) + " " : Num(m_SelCh);
}

template <class Data>
std::string CCanSetPresenter<Data>::DbInfoText() const
{
    if (!m_Shown) return {};
    if (m_Source == Source::Slot) return "DB Data at SlotNo_" + Num(m_Shown->m_Slot);
    return "CRO: " + m_Shown->m_CroId + "  DTO: " + m_Shown->m_DtoId;
}

template <class Data>
SControls CCanSetPresenter<Data>::Controls() const
{
    SControls c;
    const bool rows = RowCount() > 0;
    const bool slot = SelectedSlotDb() != nullptr;
    const bool withinLimit = m_SelCh <= kMaxChannels;
    c.slotRadio = HasSlots();
    c.slotList = HasSlots() && m_Source == Source::Slot;
    c.dbcFile = m_Source == Source::DbcFile;
    c.dcdFile = m_Source == Source::DcdFile;
    c.xcpCheck = !kIsQ<Data>;
    c.xcpFile = m_XcpCheck;
    c.busSettings = kIsQ<Data> && HasSlots();
    c.pageControls = m_Source == Source::DbcFile;
    // Sending needs a target slot and rows in the shown list. The channel limit is checked for DBC
    // pages only, because m_SelCh counts the ticks on those pages and says nothing about the DCD
    // file's signals.
    c.sendDb = m_Device && m_Source != Source::Slot && rows && slot &&
               (m_Source != Source::DbcFile || withinLimit);
    c.clearDb = m_Device && m_Source == Source::Slot && rows;
    c.sendXcp = m_Device && m_XcpCheck && !m_XcpPath.empty() && slot;
    c.saveDcd = m_Source == Source::DbcFile && rows && withinLimit;
    c.deletePage = m_Source == Source::DbcFile && IsPageTab(m_Tab);
    // With mixed ticks both buttons are enabled, with all signals ticked only uncheck, and on a
    // page without signals neither.
    if (c.deletePage) {
        for (const auto& item : m_Pages[static_cast<std::size_t>(m_Tab)].data->m_Items) {
            if (item->m_Selected)
                c.uncheckAll = true;
            else
                c.checkAll = true;
        }
    }
    return c;
}

template <class Data>
std::vector<std::string> CCanSetPresenter<Data>::RateChoices() const
{
    if (!kIsQ<Data> || !HasSlots()) return {};
    return BitRates(m_CanFd);
}

template <class Data>
int CCanSetPresenter<Data>::RateIndex() const
{
    if constexpr (kIsQ<Data>) {
        const Data* db = SelectedSlotDb();
        if (!db) return -1;
        // RateChoices returns by value, so the copy is kept in a local and both iterators come
        // from it. A stored rate that is not in the list gives -1: "AUTO" is index 0 in the plain
        // list but has no match in the FD list.
        const auto choices = RateChoices();
        const auto it = std::find(choices.begin(), choices.end(), db->m_BitRate);
        return it == choices.end() ? -1 : static_cast<int>(it - choices.begin());
    } else {
        return -1;
    }
}

template <class Data>
bool CCanSetPresenter<Data>::AckOn() const
{
    if constexpr (kIsQ<Data>) {
        const Data* db = SelectedSlotDb();
        return db && db->m_Ack != 0;
    } else {
        return false;
    }
}

template <class Data>
bool CCanSetPresenter<Data>::TermOn() const
{
    if constexpr (kIsQ<Data>) {
        const Data* db = SelectedSlotDb();
        return db && db->m_Term != 0;
    } else {
        return false;
    }
}

// ---- the shown list and totals -----------------------------------------------------------

template <class Data>
void CCanSetPresenter<Data>::ShowDatabase(Data* db)
{
    // Starts again from file order, dropping any sort. It must also be called with the same
    // pointer after that database's items were replaced, because the old order could then point
    // past the end of the new items.
    m_Shown = db;
    m_Order.resize(db ? db->m_Items.size() : 0);
    std::iota(m_Order.begin(), m_Order.end(), 0);
    ++m_ListVersion;
}

template <class Data>
void CCanSetPresenter<Data>::ShowForSource()
{
    switch (m_Source) {
    case Source::Slot: ShowDatabase(SelectedSlotDb()); break;
    case Source::DbcFile:
        // The empty tab has no page, so it shows null, which means an empty list.
        ShowDatabase(IsPageTab(m_Tab) ? m_Pages[static_cast<std::size_t>(m_Tab)].data.get() : nullptr);
        break;
    case Source::DcdFile: ShowDatabase(&m_Dcd); break;
    }
}

// Recounts from scratch over all DBC pages, not just the shown one. Slot and DCD signals are not
// included.
template <class Data>
void CCanSetPresenter<Data>::UpdateSelectedTotals()
{
    m_SelCount = 0;
    m_SelCh = 0;
    for (const SPage& page : m_Pages)
        for (const auto& item : page.data->m_Items)
            if (item->m_Selected) {
                ++m_SelCount;
                m_SelCh += DbcChannelStep(item->m_DataType);
            }
}

// The pointers are borrowed from the pages in tab order and end when a page is replaced or
// deleted, so they are fetched anew for each use.
template <class Data>
std::vector<Data*> CCanSetPresenter<Data>::PagePointers() const
{
    std::vector<Data*> out;
    for (const SPage& p : m_Pages) out.push_back(p.data.get());
    return out;
}

// ---- what the user does -----------------------------------------------------------------

template <class Data>
void CCanSetPresenter<Data>::SelectSlot(int index)
{
    if (!HasSlots() || index < 0 || index >= static_cast<int>(m_SlotDbs.size())) return;
    m_SelSlot = index;
    // With another source the list stays, but the choice still counts: the selected slot is the
    // target of SendDb and SendXcp.
    if (m_Source == Source::Slot) ShowForSource();
}

template <class Data>
void CCanSetPresenter<Data>::SetSource(Source source)
{
    if (source == Source::Slot && !HasSlots()) return;
    m_Source = source;
    ShowForSource();
}

template <class Data>
void CCanSetPresenter<Data>::SelectTab(int tab)
{
    // The tab texts include the empty tab, so that one can be selected too.
    if (tab < 0 || tab >= static_cast<int>(TabTexts().size())) return;
    m_Tab = tab;
    if (m_Source == Source::DbcFile) ShowForSource();
}

template <class Data>
void CCanSetPresenter<Data>::SortByColumn(int column)
{
    if (column < 0 || column >= kColumnCount || !m_Shown) return;
    bool& up = SortUp<Data>()[static_cast<std::size_t>(column)];
    // Flipped before use: the directions start as false, so the first sort of a column is
    // ascending and the second descending.
    up = !up;
    const bool ascending = up;
    const auto& items = m_Shown->m_Items;
    // Sorts the current order and not the file order, so an earlier sort decides between equal
    // rows: sorting by column 11 and then by 10 leaves the column 11 texts in order within each
    // column 10 text.
    std::stable_sort(m_Order.begin(), m_Order.end(), [&](int a, int b) {
        const Item& x = *items[static_cast<std::size_t>(a)];
        const Item& y = *items[static_cast<std::size_t>(b)];
        int cmp;
        // Compared as numbers, since as text "Ch10" would come before "Ch2".
        if (column == 0) {
            cmp = x.m_Channel < y.m_Channel ? -1 : (x.m_Channel > y.m_Channel ? 1 : 0);
        } else {
            const std::string tx = ItemCell(x, column), ty = ItemCell(y, column);
            cmp = MbCompareNoCase(SortKey(tx), SortKey(ty));
        }
        // The comparison must be strict in both directions, because std::stable_sort requires that
        // equal rows are not reported as less. Negating the ascending result for descending would
        // break this.
        return ascending ? cmp < 0 : cmp > 0;
    });
    ++m_ListVersion;
}

template <class Data>
void CCanSetPresenter<Data>::ResetSortDirections()
{
    SortUp<Data>().fill(false);
}

// Searches the displayed order without wrapping round, leaving out the start row: from selected
// row 3, next tries row 4 onwards and previous tries 2, 1 and 0. Returns -1 when nothing matches.
template <class Data>
int CCanSetPresenter<Data>::FindSignal(const std::string& text, bool next, int selectedRow) const
{
    if (text.empty()) return -1;
    const int rows = RowCount();
    const int start = selectedRow >= 0 && selectedRow < rows ? selectedRow : 0;
    const auto matches = [&](int row) {
        return MbFind(CellText(row, kNameColumn), text) != std::string::npos;
    };
    if (next) {
        for (int r = start + 1; r < rows; ++r)
            if (matches(r)) return r;
    } else {
        for (int r = start - 1; r >= 0; --r)
            if (matches(r)) return r;
    }
    return -1;
}

template <class Data>
bool CCanSetPresenter<Data>::LoadDbc(const std::string& path)
{
    // Read into a new object, so a file that fails leaves the current page and its ticks
    // untouched.
    auto fresh = std::make_unique<Data>();
    const std::string error = fresh->Read(path);
    if (!error.empty()) {
        Ui().MessageBox(error, MsgIcon::Error);
        return false;
    }
    // Invalid entries are only reported; the rest of the file is still loaded.
    if (!fresh->m_Invalid.empty())
        Ui().MessageBox(path + ":\n" + JoinStringArray(fresh->m_Invalid, "\n"), MsgIcon::Exclamation);
    // On a page tab the file replaces that page. On the empty tab it is appended and m_Tab is set
    // to the new page's index.
    if (IsPageTab(m_Tab)) {
        SPage& page = m_Pages[static_cast<std::size_t>(m_Tab)];
        page.data = std::move(fresh);
        page.path = path;
    } else {
        if (m_Pages.size() >= static_cast<std::size_t>(kMaxPages)) return false;
        m_Pages.push_back({path, std::move(fresh)});
        m_Tab = static_cast<int>(m_Pages.size()) - 1;
    }
    // Needed before any row is read again: if the replaced page was on show, m_Shown still points
    // to its destroyed database.
    ShowForSource();
    UpdateSelectedTotals();
    return true;
}

template <class Data>
void CCanSetPresenter<Data>::DeletePage()
{
    if (!IsPageTab(m_Tab)) return;
    if (Ui().MessageBox("Delete this page ?", MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes) return;
    // This destroys the page's database, which m_Shown may still point to until ShowForSource sets
    // it anew.
    m_Pages.erase(m_Pages.begin() + m_Tab);
    // The same tab index: the next page, or the " ( Empty ) " tab.
    ShowForSource();
    UpdateSelectedTotals();
}

template <class Data>
void CCanSetPresenter<Data>::CheckAll(bool on)
{
    if (!IsPageTab(m_Tab)) return;
    for (auto& item : m_Pages[static_cast<std::size_t>(m_Tab)].data->m_Items) item->m_Selected = on ? 1 : 0;
    // The order is unchanged, but the ticks in the list are not, so the version is raised here as
    // well.
    ++m_ListVersion;
    UpdateSelectedTotals();
}

// Asks once, naming all signals whose factor would be lost in rounding, and returns true without
// asking when there are none. Q factors are kept as text, so that variant never asks.
template <class Data>
bool CCanSetPresenter<Data>::ConfirmFactors(const std::vector<const Item*>& items, bool toCard) const
{
    if constexpr (kIsQ<Data>) {
        return true;
    } else {
        StringArray names;
        for (const Item* item : items)
            if (item->FactorRoundsToZero()) names.push_back(item->m_Name);
        if (names.empty()) return true;
        const std::string question = toCard ? " becomes 0.000 on the card. Send anyway?"
                                            : " becomes 0.000 in the DCD file. Save anyway?";
        return Ui().MessageBox("Factor of " + JoinStringArray(names, ", ") + question, MsgIcon::Question,
                               MsgButtons::YesNo) == MsgResult::Yes;
    }
}

// Reads the card into the selected slot's database, so the slot passed in must be that slot's
// number. The callers have already checked that a device is present.
template <class Data>
bool CCanSetPresenter<Data>::ReadBack(int slot)
{
    Data* db = SelectedSlotDb();
    const bool ok = db && m_Device->ReadDb(slot, *db);
    // Done even when the read failed, since the items may have changed by then and the old order
    // may no longer fit them.
    if (db && m_Shown == db) ShowDatabase(db); // its items were replaced
    if (!ok) Ui().MessageBox("Reading CAN DB failed!", MsgIcon::Error);
    return ok;
}

template <class Data>
void CCanSetPresenter<Data>::SendDb()
{
    if (!m_Device || !SelectedSlotDb() || m_Source == Source::Slot) return;
    const int slot = SelectedSlotNumber();
    // Collected only for the factor question; the write below gets the whole pages or the whole
    // DCD database. For a DCD file every signal counts, whatever its tick.
    std::vector<const Item*> outgoing;
    if (m_Source == Source::DbcFile) {
        for (const SPage& page : m_Pages)
            for (const auto& item : page.data->m_Items)
                if (item->m_Selected) outgoing.push_back(item.get());
    } else {
        for (const auto& item : m_Dcd.m_Items) outgoing.push_back(item.get());
    }
    if (!ConfirmFactors(outgoing, true)) return;

    // Taken before the write and compared before the result is looked at, so that a write that
    // failed part way also sets m_DbChanged.
    const int before = m_Device->DbWriteCount();
    bool ok;
    if (m_Source == Source::DbcFile) {
        const std::vector<Data*> pages = PagePointers();
        ok = m_Device->WriteDb(slot, pages);
    } else {
        ok = m_Device->WriteDcd(slot, m_CroIds, m_DtoIds, m_Dcd);
    }
    // The card was written to (maybe half): the recorder must be scanned again.
    if (m_Device->DbWriteCount() != before) m_DbChanged = true;
    if (!ok) {
        Ui().MessageBox("Writing CAN DB failed!", MsgIcon::Error);
        return;
    }
    if constexpr (kIsQ<Data>) {
        // Cannot be null here, as the slot was checked on entry. The settings go out only after
        // the database was written, and a failure ends the action before the read back.
        const Data* db = SelectedSlotDb();
        if (!m_Device->SetAck(slot, db->m_Ack != 0, db->m_BitRate, db->m_Term != 0)) {
            Ui().MessageBox("Sending ACKON failed!", MsgIcon::Error);
            return;
        }
    }
    Ui().MessageBox("Writing CAN DB OK!", MsgIcon::Information);
    ReadBack(slot);
}

template <class Data>
void CCanSetPresenter<Data>::ClearDb()
{
    if (!m_Device || !SelectedSlotDb()) return;
    if (Ui().MessageBox("Clear CAN DB ?", MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes) return;
    const int slot = SelectedSlotNumber();
    const int before = m_Device->DbWriteCount();
    const bool ok = m_Device->ClearDb(slot);
    if (m_Device->DbWriteCount() != before) m_DbChanged = true;
    if (!ok) {
        Ui().MessageBox("Clear CAN DB failed!", MsgIcon::Error);
        return;
    }
    ReadBack(slot);
    ShowForSource();
}

template <class Data>
void CCanSetPresenter<Data>::SendXcp()
{
    if (!m_Device || !SelectedSlotDb() || kIsQ<Data>) return;
    StringArray lines;
    // The file is read at the moment of sending, so edits made since it was chosen are included.
    const std::string error = CTextFile::ReadLines(m_XcpPath, lines);
    if (!error.empty()) {
        Ui().MessageBox(error, MsgIcon::Error);
        return;
    }
    if (m_Device->WriteXcp(SelectedSlotNumber(), lines)) {
        Ui().MessageBox("Writing XCP OK!", MsgIcon::Information);
        // Set only after a successful write; it lets Quit close without asking.
        m_XcpSent = true;
    } else {
        Ui().MessageBox("Writing CAN XCP failed!", MsgIcon::Error);
    }
}

template <class Data>
int CCanSetPresenter<Data>::ReadDCDFile(const std::string& path)
{
    std::string error;
    const DcdReadResult r = ::ReadDcdFile(path, m_Dcd, m_CroIds, m_DtoIds, error);
    // Only a file error is reported here. Any other result except Ok returns 0 without a message
    // from this method.
    if (r == DcdReadResult::FileError) Ui().MessageBox(error, MsgIcon::Error);
    if (r != DcdReadResult::Ok) return 0;
    // The items were replaced, so the row order must be rebuilt if they are on show.
    if (m_Shown == &m_Dcd) ShowDatabase(&m_Dcd);
    return 1;
}

template <class Data>
void CCanSetPresenter<Data>::SaveDcd(const std::string& path)
{
    std::vector<const Item*> ticked;
    for (const SPage& page : m_Pages)
        for (const auto& item : page.data->m_Items)
            if (item->m_Selected) ticked.push_back(item.get());
    if (!ConfirmFactors(ticked, false)) return;

    const std::vector<Data*> pages = PagePointers();
    const std::string error = SaveDcdFile(path, std::span<Data* const>(pages));
    ++m_ListVersion; // the signals carry their new channel numbers
    if (!error.empty()) {
        Ui().MessageBox(error, MsgIcon::Error);
        return;
    }
    Ui().MessageBox("DCD File saved !", MsgIcon::Information);
    // When the open DCD file was overwritten, the copy in memory is out of date, hence the offer
    // to read it again. The paths are compared as text, so another spelling of the same file
    // counts as a different file.
    if (path != m_DcdPath) return;
    if (Ui().MessageBox("The DCD File has been updated. Read again ?", MsgIcon::Question, MsgButtons::YesNo) !=
        MsgResult::Yes)
        return;
    ReadDCDFile(path);
    m_Source = Source::DcdFile;
    ShowForSource();
}

template <class Data>
bool CCanSetPresenter<Data>::OpenDcd(const std::string& path)
{
    if (!ReadDCDFile(path)) return false;
    // Stored only after a successful read, so a failed one keeps the previous path.
    m_DcdPath = path;
    if (m_Source == Source::DcdFile) ShowForSource();
    return true;
}

// Returns whether the dialog may close. The Q variant sends each slot's acknowledge, rate and
// termination settings, stops at the first failure and still closes. The other variant asks for
// confirmation unless the XCP data has been sent.
template <class Data>
bool CCanSetPresenter<Data>::Quit()
{
    if (!m_Device) return true;
    if constexpr (kIsQ<Data>) {
        for (const Data* db : m_SlotDbs) {
            if (!m_Device->SetAck(db->m_Slot, db->m_Ack != 0, db->m_BitRate, db->m_Term != 0)) {
                Ui().MessageBox("Sending ACKON failed!", MsgIcon::Error);
                break;
            }
        }
        return true;
    } else {
        if (m_XcpSent) return true;
        return Ui().MessageBox("XCP has not been sent.  Quit OK?", MsgIcon::Question, MsgButtons::OkCancel) ==
               MsgResult::Ok;
    }
}

// Changes only the slot database in memory; the recorder gets the value with the next SendDb or at
// Quit. The same holds for the termination and the rate, and the other variant ignores all three.
template <class Data>
void CCanSetPresenter<Data>::SetAckOn(bool on)
{
    if constexpr (kIsQ<Data>)
        if (Data* db = SelectedSlotDb()) db->m_Ack = on ? 1 : 0;
}

template <class Data>
void CCanSetPresenter<Data>::SetTermOn(bool on)
{
    if constexpr (kIsQ<Data>)
        if (Data* db = SelectedSlotDb()) db->m_Term = on ? 1 : 0;
}

template <class Data>
void CCanSetPresenter<Data>::SetRateIndex(int index)
{
    if constexpr (kIsQ<Data>) {
        Data* db = SelectedSlotDb();
        const auto choices = RateChoices();
        // An index outside the list, such as the -1 that RateIndex gives for an unknown rate,
        // leaves the stored rate as it is.
        if (db && index >= 0 && index < static_cast<int>(choices.size()))
            db->m_BitRate = choices[static_cast<std::size_t>(index)];
    }
}

// The member templates are defined in this source file, so other files can link only to the
// variants instantiated here. A further data type needs its own two lines.
template class CCanSetPresenter<CDBCData>;
template class CCanSetPresenter<CDBCData_Q>;
template class CDeviceCan<CDBCData>;
template class CDeviceCan<CDBCData_Q>;

} // namespace canset
