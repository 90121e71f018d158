// The CAN setting dialogs without windows: sources and their enabling, pages and
// the " ( Empty ) " tab, totals with the 128-channel limit, sorting, search, the
// profile, and the card sequences against a recording stand-in device.
#include "editor/logic/CanSetPresenter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "tests/support/CScriptedUi.h"
#include "tests/support/TestLocale.h"

namespace fs = std::filesystem;
// The tests sit in the namespace they test, so its names need no using-directive.
namespace canset {

namespace {

// A profile held in a map. A test can preset the keys the presenter's constructor reads, and can
// compare the complete set of keys it writes. A missing key returns false and leaves the caller's
// value as it was.
class CMemProfile : public IProfile {
public:
    bool Read(const std::string& key, std::string& value) override
    {
        auto it = values.find(key);
        if (it == values.end()) return false;
        value = it->second;
        return true;
    }
    void Write(const std::string& key, const std::string& value) override { values[key] = value; }
    std::map<std::string, std::string> values;
};

// Records the calls; answers as told. Writes and clears count as started unless
// refuse is set (a refusal before anything is sent).
template <class Data>
class CFakeDevice : public ICanDevice<Data> {
public:
    // The call is logged before the outcome is decided, so a refused write still appears in calls.
    // The counter goes up even when writeOk is false, which plays a write that began and then
    // failed.
    bool WriteDb(int slot, std::span<Data* const> pages) override
    {
        calls.push_back("WriteDb " + std::to_string(slot) + " pages " + std::to_string(pages.size()));
        if (!refuse) ++writes;
        return writeOk;
    }
    // Logs the sizes of the two id lists as "cro/dto", so a test sees when they differ in length.
    bool WriteDcd(int slot, const StringArray& cro, const StringArray& dto, const Data& dcd) override
    {
        calls.push_back("WriteDcd " + std::to_string(slot) + " " + std::to_string(cro.size()) + "/" +
                        std::to_string(dto.size()) + " items " + std::to_string(dcd.m_Items.size()));
        if (!refuse) ++writes;
        return writeOk;
    }
    // Plays a read-back by changing the caller's database itself. A failed read leaves the number
    // of items alone.
    bool ReadDb(int slot, Data& db) override
    {
        calls.push_back("ReadDb " + std::to_string(slot));
        // Growing the list adds null pointers, which the loop below turns into items so that the
        // presenter can read the rows. With readItems at 0 the database becomes empty, as after a
        // clear.
        if (readOk) db.m_Items.resize(readItems);
        for (auto& item : db.m_Items)
            if (!item) item = std::make_unique<typename Data::Item>();
        return readOk;
    }
    bool ClearDb(int slot) override
    {
        calls.push_back("ClearDb " + std::to_string(slot));
        ++writes;
        return clearOk;
    }
    bool WriteXcp(int slot, const StringArray& lines) override
    {
        calls.push_back("WriteXcp " + std::to_string(slot) + " lines " + std::to_string(lines.size()));
        return xcpOk;
    }
    // Logs the setting in the order acknowledge, rate, termination, for example "SetAck 3
    // ON,1M,ON".
    bool SetAck(int slot, bool ack, const std::string& rate, bool term) override
    {
        calls.push_back("SetAck " + std::to_string(slot) + " " + (ack ? "ON," : "OFF,") + rate + (term ? ",ON" : ",OFF"));
        // With no answers prepared the setting is accepted. Otherwise one answer is used up per
        // call.
        return ackResults.empty() ? true : TakeAck();
    }
    // Tells the presenter whether a write got as far as the card. A failed write with the count
    // unchanged leaves DbChanged false, while one that raised it sets DbChanged.
    int DbWriteCount() const override { return writes; }

    bool TakeAck()
    {
        // front() of a vector<bool> is a proxy into the vector, so the value is copied into a bool
        // before the erase moves the bits. The list must not be empty here, which SetAck checks
        // first.
        const bool r = ackResults.front();
        ackResults.erase(ackResults.begin());
        return r;
    }

    std::vector<std::string> calls;
    int writes = 0;
    bool writeOk = true, readOk = true, clearOk = true, xcpOk = true, refuse = false;
    std::size_t readItems = 3;
    // Answers for the coming SetAck calls, first one first.
    std::vector<bool> ackResults;
};

class CanSetPresenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Dir = fs::temp_directory_path() / ("qv_canset_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Dir);
        fs::create_directories(m_Dir);
        // The sort directions are shared by the presenters of a variant and outlive them. Without
        // the reset a test's first sort would depend on the tests that ran before it.
        CCanSetPresenter<CDBCData>::ResetSortDirections();
        CCanSetPresenter<CDBCData_Q>::ResetSortDirections();
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_Dir, ec);
    }

    // Written in binary so that line ends reach the reader exactly as given. The stream closes
    // before the path is returned.
    std::string Write(const std::string& name, const std::string& text)
    {
        const fs::path p = m_Dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // Binary mode keeps \r\n visible for comparison with the expected DCD text. A file that cannot
    // be opened reads as an empty string.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A DBC file of one message with the signals given as "name:bits[:float]".
    std::string Dbc(const std::string& name, const std::string& cro, const std::vector<std::string>& signals)
    {
        // The CRO id has to be a decimal number, as the DTO id is made from it by adding 1: "1234"
        // gives 1235.
        std::string text = "VERSION \"\"\nBO_ " + cro + " CRO: 8 ECU\nBO_ " + std::to_string(std::stoi(cro) + 1) +
                           " DTO: 8 ECU\nBO_ 100 Msg: 8 ECU\n";
        std::string valtypes;
        int start = 0;
        // Start bits step by 8 whatever the length, so 16-bit and 32-bit signals overlap. The
        // tests do not mind: they expect the start bytes 1, 2, 3 and so on in list order.
        for (const std::string& s : signals) {
            StringArray f;
            SplitByChar(f, ':', s);
            text += " SG_ " + f[0] + " : " + std::to_string(start) + "|" + f[1] + "@1+ (0.1,0) [0|100] \"u\" ECU\n";
            start += 8;
            // A third part marks the signal as a float, whatever its text is. These lines are
            // gathered apart because they go behind the complete message.
            if (f.size() > 2) valtypes += "SIG_VALTYPE_ 100 " + f[0] + " : 1;\n";
        }
        return Write(name, text + valtypes);
    }

    fs::path m_Dir;
};

using PresenterP = CCanSetPresenter<CDBCData>;
using PresenterQ = CCanSetPresenter<CDBCData_Q>;

// Goes through CellText, so the names come in the order shown on the screen, after sorting, and
// not in the order of the page's items.
std::vector<std::string> RowNames(const ICanSetPresenter& p)
{
    std::vector<std::string> names;
    for (int r = 0; r < p.RowCount(); ++r) names.push_back(p.CellText(r, kNameColumn));
    return names;
}

// Stands in for a database read from a card: channels numbered from 1 and names "Card0", "Card1"
// and so on. The caller keeps ownership, and the presenter gets the raw pointer.
std::unique_ptr<CDBCData> SlotDb(int slot, int items)
{
    auto db = std::make_unique<CDBCData>();
    db->m_Slot = slot;
    for (int i = 0; i < items; ++i) {
        auto item = std::make_unique<CDBCItem>();
        item->m_Channel = i + 1;
        item->m_Name = "Card" + std::to_string(i);
        db->m_Items.push_back(std::move(item));
    }
    return db;
}

} // namespace

TEST_F(CanSetPresenterTest, WithoutRecorderOnlyTheFileFunctionsWork)
{
    CScriptedUi ui;
    ui.SetStrict(true);
    // A null device and no databases mean that there is no recorder. The presenter then starts on
    // the DBC file source with no slot selected.
    PresenterP p(nullptr, {}, nullptr);
    EXPECT_EQ(p.Caption(), "BW-45CAN-P Setting");
    EXPECT_EQ(p.GetSource(), Source::DbcFile);
    EXPECT_EQ(p.SelectedSlot(), -1);
    EXPECT_TRUE(p.SlotNumbers().empty());
    EXPECT_EQ(p.TabTexts(), (std::vector<std::string>{kEmptyTab}));
    SControls c = p.Controls();
    EXPECT_FALSE(c.slotRadio);
    EXPECT_FALSE(c.slotList);
    EXPECT_FALSE(c.sendDb);
    EXPECT_FALSE(c.clearDb);
    EXPECT_FALSE(c.sendXcp);
    EXPECT_TRUE(c.dbcFile);
    EXPECT_TRUE(c.pageControls);
    EXPECT_FALSE(c.deletePage); // the " ( Empty ) " tab is current
    // With a loaded file, ticked signals and an XCP file chosen, the save becomes available. Both
    // send buttons stay off because there is no device to send to.
    ASSERT_TRUE(p.LoadDbc(Dbc("a.dbc", "1234", {"A:16", "B:8"})));
    p.CheckAll(true);
    p.SetXcpChecked(true);
    p.SetXcpPath(Write("x.txt", "1 FF CONNECT 1 00\n"));
    c = p.Controls();
    EXPECT_TRUE(c.saveDcd);
    EXPECT_FALSE(c.sendDb);
    EXPECT_FALSE(c.sendXcp);
    EXPECT_TRUE(c.xcpFile);
    EXPECT_TRUE(p.Quit()); // no question without a recorder
    EXPECT_EQ(ui.MessageCount(), 0u);

    // Both CAN-Q variants without a slot: there is no database to hold a bus setting and no XCP
    // part, so those setters have no effect.
    for (bool fd : {false, true}) {
        PresenterQ q(nullptr, {}, nullptr, fd);
        EXPECT_EQ(q.Caption(), fd ? "BW-45CAN-FD Setting" : "BW-45CAN-Q Setting");
        EXPECT_TRUE(q.RateChoices().empty());
        EXPECT_FALSE(q.Controls().busSettings);
        EXPECT_FALSE(q.Controls().xcpCheck);
        q.SetAckOn(true); // nothing to store into
        EXPECT_FALSE(q.AckOn());
        q.SetXcpChecked(true);
        EXPECT_FALSE(q.XcpChecked());
        EXPECT_TRUE(q.Quit());
    }
}

TEST_F(CanSetPresenterTest, PagesAndTheEmptyTab)
{
    CScriptedUi ui;
    PresenterP p(nullptr, {}, nullptr);
    // Loading into the empty tab turns it into a page and puts a new empty tab behind it, up to
    // five pages. After the fifth there is no empty tab left to select, hence the check on i.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(p.CurrentTab(), i);
        // The CRO ids are 10 apart, so a page's DTO id (CRO + 1) does not meet the next page's CRO
        // id.
        ASSERT_TRUE(p.LoadDbc(Dbc("p" + std::to_string(i) + ".dbc", std::to_string(1000 + 10 * i), {"S" + std::to_string(i) + ":16"})));
        if (i < 4) p.SelectTab(i + 1); // the " ( Empty ) " tab
    }
    EXPECT_EQ(p.TabTexts(), (std::vector<std::string>{"p0.dbc", "p1.dbc", "p2.dbc", "p3.dbc", "p4.dbc"}));
    EXPECT_EQ(p.DbcPathText(), " " + (m_Dir / "p4.dbc").string());

    // Replacing the data of a page keeps the tab.
    p.SelectTab(1);
    // Loading while a filled tab is current replaces that page in place. The other tabs keep their
    // position.
    ASSERT_TRUE(p.LoadDbc(Dbc("r.dbc", "2000", {"R1:16", "R2:16"})));
    EXPECT_EQ(p.TabTexts()[1], "r.dbc");
    EXPECT_EQ(RowNames(p), (std::vector<std::string>{"R1", "R2"}));
    EXPECT_EQ(p.DbInfoText(), "CRO: 2000  DTO: 2001");
    // A file that cannot be read changes nothing.
    EXPECT_FALSE(p.LoadDbc((m_Dir / "missing.dbc").string()));
    EXPECT_EQ(ui.MessageCount(), 1u);
    EXPECT_EQ(ui.Messages()[0].icon, MsgIcon::Error);
    EXPECT_EQ(p.TabTexts()[1], "r.dbc");

    // Delete answered No keeps the page; Yes brings the " ( Empty ) " tab back.
    ui.Answer("Delete this page ?", MsgResult::No);
    p.DeletePage();
    EXPECT_EQ(p.PageCount(), 5);
    ui.Answer("Delete this page ?", MsgResult::Yes);
    p.DeletePage();
    EXPECT_EQ(p.TabTexts(), (std::vector<std::string>{"p0.dbc", "p2.dbc", "p3.dbc", "p4.dbc", kEmptyTab}));
    // The tab number stays at 1, which now shows p2.dbc because the later pages moved up by one.
    EXPECT_EQ(p.CurrentTab(), 1);
    EXPECT_EQ(RowNames(p), (std::vector<std::string>{"S2"}));
    // Deleting the last page leaves the " ( Empty ) " tab current.
    p.SelectTab(3);
    ui.Answer("Delete this page ?", MsgResult::Yes);
    // Tab 3 held the last of four pages. With three left, the same number belongs to the empty
    // tab, so there are no rows, the path text is a single space and deleting is disabled.
    p.DeletePage();
    EXPECT_EQ(p.CurrentTab(), 3);
    EXPECT_FALSE(p.IsPageTab(3));
    EXPECT_EQ(p.RowCount(), 0);
    EXPECT_EQ(p.DbcPathText(), " ");
    EXPECT_FALSE(p.Controls().deletePage);
}

TEST_F(CanSetPresenterTest, TotalsSpanAllPagesWithTheChannelLimit)
{
    CScriptedUi ui;
    PresenterP p(nullptr, {}, nullptr);
    // Page 0: 63 FLOAT32 signals (126 channels); page 1: one INT16 and one UINT32 (3 channels).
    std::vector<std::string> floats;
    // 63 floats of two channels each make 126, two below the limit of 128, so the next page can
    // pass it with a few signals.
    for (int i = 0; i < 63; ++i) floats.push_back("F" + std::to_string(i) + ":32:f");
    ASSERT_TRUE(p.LoadDbc(Dbc("a.dbc", "1000", floats)));
    p.CheckAll(true);
    EXPECT_EQ(p.SelectedCountText(), "63");
    EXPECT_EQ(p.SelectedChText(), "126");
    EXPECT_EQ(p.SignalTotalText(), "63");
    EXPECT_EQ(p.ChTotalText(), "126");
    EXPECT_EQ(p.CellText(0, 13), "FLOAT32");
    p.SelectTab(1);
    ASSERT_TRUE(p.LoadDbc(Dbc("b.dbc", "2000", {"I:8", "U:32"})));
    // The plain total belongs to the current page, while the selected totals run over the pages
    // together. So 3 and 126 stand side by side here.
    EXPECT_EQ(p.ChTotalText(), "3");
    EXPECT_EQ(p.SelectedChText(), "126"); // nothing ticked on page 1 yet
    p.CheckAll(true);
    // 63 + 2 = 65 signals are ticked and take 126 + 1 + 2 = 129 channels. Above 128 the text gets
    // its " * " mark and saving is disabled, but the ticks stay, so the user can choose what to
    // drop.
    EXPECT_EQ(p.SelectedCountText(), "65");
    EXPECT_EQ(p.SelectedChText(), " * 129 ");
    EXPECT_EQ(p.SelectedChannelTotal(), 129);
    EXPECT_FALSE(p.Controls().saveDcd);
    EXPECT_TRUE(p.Controls().uncheckAll);
    EXPECT_FALSE(p.Controls().checkAll);
    // Unticking one FLOAT32 on the other page: 127, Save DCD enabled again.
    p.SelectTab(0);
    // RowFlag gives a pointer to the row's own tick, which a grid can write directly. RowToggled
    // has to follow such a write so that the totals are worked out again.
    int* flag = p.RowFlag(5);
    ASSERT_NE(flag, nullptr);
    *flag = 0;
    p.RowToggled();
    // One float less frees two channels: 129 - 2 = 127, within the limit again.
    EXPECT_EQ(p.SelectedChText(), "127");
    EXPECT_EQ(p.SelectedCountText(), "64");
    EXPECT_TRUE(p.Controls().saveDcd);
    EXPECT_TRUE(p.Controls().checkAll);
}

TEST_F(CanSetPresenterTest, CellTextsOfBothVariants)
{
    CScriptedUi ui;
    // One file shown by both variants. Speed is multiplexed ("m3"), big-endian ("@0") and 16 bits
    // long. Wide has 24 bits and no multiplexer.
    const std::string path = Write("c.dbc", "BO_ 291 Msg: 8 ECU\n"
                                            " SG_ Speed m3 : 7|16@0+ (0.1,-2.5) [0|100] \"km/h\" ECU\n"
                                            " SG_ Wide : 24|24@1- (0.00390625,0) [0|1] \"\" ECU\n");
    PresenterP p(nullptr, {}, nullptr);
    ASSERT_TRUE(p.LoadDbc(path));
    // CAN-P leaves the 24-bit Wide out, so there is one row. The multiplexer value 3 has its own
    // column, start bit 7 becomes byte 1, and factor and offset have three decimals.
    const std::vector<std::string> rowP = {"Ch1", "291", "3", "8", "1", "0", "16", "0", "0.100", "-2.500", "Msg", "Speed", "km/h", "UINT16"};
    ASSERT_EQ(p.RowCount(), 1);
    for (int c = 0; c < kColumnCount; ++c) EXPECT_EQ(p.CellText(0, c), rowP[static_cast<std::size_t>(c)]) << c;
    EXPECT_TRUE(p.RowsCheckable());
    PresenterQ q(nullptr, {}, nullptr);
    ASSERT_TRUE(q.LoadDbc(path));
    // CAN-Q takes both signals. Wide is channel 2 because the 16-bit Speed uses one channel. Its
    // -1 means no multiplexer, the start is the bit number 24 itself, and the factor keeps its
    // full digits.
    const std::vector<std::string> rowQ = {"Ch2", "291", "-1", "8", "24", "1", "24", "1", "0.00390625", "0", "Msg", "Wide", "", "INT32"};
    ASSERT_EQ(q.RowCount(), 2);
    for (int c = 0; c < kColumnCount; ++c) EXPECT_EQ(q.CellText(1, c), rowQ[static_cast<std::size_t>(c)]) << c;
    EXPECT_EQ(q.CellText(0, 8), "0.1");
    EXPECT_EQ(std::string(Columns(false)[4].header), "SByte");
    EXPECT_EQ(std::string(Columns(true)[4].header), "SBit");
    EXPECT_EQ(Columns(true)[8].align, Align::Right);
    EXPECT_EQ(Columns(true)[11].width, 15);
    // RateIndex is a position in these lists, so their order matters to the dialog. The CAN FD
    // list is a different one, and the same rate can stand at another position in it.
    EXPECT_EQ(BitRates(false), (std::vector<std::string>{"AUTO", "1M", "500K", "250K", "125K"}));
    EXPECT_EQ(BitRates(true).size(), 11u);
    EXPECT_EQ(BitRates(true)[4], "500K-500K");
}

TEST_F(CanSetPresenterTest, SortingKeepsRowsBoundToTheirSignals)
{
    CScriptedUi ui;
    PresenterP p(nullptr, {}, nullptr);
    // The names mix upper and lower case, and Alpha is a two-channel float, so file order, name
    // order and channel numbers can be told apart.
    ASSERT_TRUE(p.LoadDbc(Dbc("s.dbc", "1234", {"delta:16", "Alpha:32:f", "charlie:8", "Bravo:16"})));
    // Channels 1, 2, 4, 5 in file order.
    p.SortByColumn(kNameColumn); // ascending, letter case ignored
    EXPECT_EQ(RowNames(p), (std::vector<std::string>{"Alpha", "Bravo", "charlie", "delta"}));
    p.SortByColumn(kNameColumn); // descending
    EXPECT_EQ(RowNames(p), (std::vector<std::string>{"delta", "charlie", "Bravo", "Alpha"}));
    // A column has its own direction: column 0 starts ascending although the name column was last
    // sorted descending.
    p.SortByColumn(0);
    EXPECT_EQ(RowNames(p), (std::vector<std::string>{"delta", "Alpha", "charlie", "Bravo"}));
    p.SortByColumn(0);
    EXPECT_EQ(RowNames(p), (std::vector<std::string>{"Bravo", "charlie", "Alpha", "delta"}));
    // Ticking row 0 (Bravo) and row 2 (Alpha) ticks those signals.
    *p.RowFlag(0) = 1;
    *p.RowFlag(2) = 1;
    // The rows now read Bravo, charlie, Alpha, delta. Rows 0 and 2 therefore have to reach items 3
    // and 1 of the page, whose own order the sort has not touched.
    p.RowToggled();
    EXPECT_EQ(p.Page(0).m_Items[3]->m_Selected, 1);
    EXPECT_EQ(p.Page(0).m_Items[1]->m_Selected, 1);
    EXPECT_EQ(p.Page(0).m_Items[0]->m_Selected, 0);
    EXPECT_EQ(p.SelectedChText(), "3");
    // The DCD file keeps the page's order whatever the screen shows.
    const std::string dcd = (m_Dir / "s.dcd").string();
    // Numbers are given out among the ticked signals: Alpha takes channels 1 and 2, so Bravo
    // becomes Ch3 although it was channel 5 in the list.
    p.SaveDcd(dcd);
    EXPECT_EQ(Read(dcd), "CAN_P\r\nCRO0,1234\r\nDTO0,1235\r\n"
                         "Ch1,100,,8,2,0,32,1,0.100,0.000,Alpha,u,4\r\n"
                         "Ch3,100,,8,4,0,16,1,0.100,0.000,Bravo,u,1\r\n");
    EXPECT_TRUE(ui.Saw("DCD File saved !"));
    // The directions are the program's: a new presenter goes on from them.
    PresenterP other(nullptr, {}, nullptr);
    ASSERT_TRUE(other.LoadDbc(Dbc("s2.dbc", "1234", {"b:16", "a:16"})));
    other.SortByColumn(kNameColumn); // was descending, now ascending
    EXPECT_EQ(RowNames(other), (std::vector<std::string>{"a", "b"}));
}

TEST_F(CanSetPresenterTest, SearchNextAndPrev)
{
    CScriptedUi ui;
    PresenterP p(nullptr, {}, nullptr);
    // The text may stand anywhere in a name: "Speed" matches rows 0, 2 and 4. Row 3 differs in
    // letter case alone. The search starts beside the selected row and stops at the end of the
    // list.
    ASSERT_TRUE(p.LoadDbc(Dbc("f.dbc", "1234", {"EngSpeed:16", "Temp:16", "WheelSpeed:16", "speed:16", "Speedo:16"})));
    struct {
        const char* text;
        bool next;
        int selected;
        int found;
    } cases[] = {
        {"Speed", true, -1, 2},    // nothing selected: from after row 0
        {"Eng", true, -1, -1},     // so row 0 is not found that way
        {"Speed", true, 2, 4},     // case-sensitive: "speed" is skipped
        {"Speed", true, 4, -1},    // no wrap-around
        {"Speed", false, 4, 2},
        {"Speed", false, 2, 0},
        {"Speed", false, -1, -1},  // nothing before row 0
        {"", true, 0, -1},
        {"Nothing", true, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p.FindSignal(c.text, c.next, c.selected), c.found) << c.text << " " << c.next << " " << c.selected;
}

TEST_F(CanSetPresenterTest, ProfileRoundTripAndUnreadablePages)
{
    const std::string a = Dbc("a.dbc", "1000", {"A1:16", "A2:16", "A3:16"});
    const std::string b = Dbc("b.dbc", "2000", {"B1:16", "B2:16"});
    CMemProfile profile;
    // The first page's keys have no number and the others end in 1 to 4. The set mixes missing
    // files, an empty entry and tick lists that are too short or too long.
    profile.values = {{"DBC_File", (m_Dir / "gone.dbc").string()},
                      {"DBC_File1", a},
                      {"DBC_Sel1", "1,0"},   // shorter than the signal list
                      {"DBC_File2", ""},
                      {"DBC_File3", b},
                      {"DBC_Sel3", "0,1,1,1"},
                      {"DBC_File4", (m_Dir / "gone2.dbc").string()},
                      {"DCD_File", (m_Dir / "gone.dcd").string()},
                      {"XCP_File", "/x/proc.txt"}};
    CScriptedUi ui;
    PresenterP p(nullptr, {}, &profile);
    // The two readable files move up to pages 0 and 1, and their ticks move with them. Signals
    // past the end of a tick list stay unticked, and surplus ticks are ignored.
    ASSERT_EQ(p.PageCount(), 2);
    EXPECT_EQ(p.PagePath(0), a);
    EXPECT_EQ(p.PagePath(1), b);
    EXPECT_EQ(p.Page(0).m_Items[0]->m_Selected, 1);
    EXPECT_EQ(p.Page(0).m_Items[1]->m_Selected, 0);
    EXPECT_EQ(p.Page(0).m_Items[2]->m_Selected, 0);
    EXPECT_EQ(p.Page(1).m_Items[1]->m_Selected, 1);
    EXPECT_EQ(p.SelectedCountText(), "2");
    EXPECT_EQ(p.XcpPath(), "/x/proc.txt");
    EXPECT_EQ(p.DcdPath(), ""); // could not be read
    // The unreadable DBC files share one message, and the DCD file brings its own. The empty
    // DBC_File2 is not reported, and neither is the XCP path, which is taken over without opening
    // the file.
    ASSERT_EQ(ui.MessageCount(), 2u);
    EXPECT_EQ(ui.Messages()[0].text, "DBC file(s) can not be read, pages moved up:\n" + (m_Dir / "gone.dbc").string() +
                                         "\n" + (m_Dir / "gone2.dbc").string());
    EXPECT_EQ(ui.Messages()[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(ui.Messages()[1].icon, MsgIcon::Error); // the DCD file's read error

    CMemProfile out;
    // The pages are written under their new positions with tick lists of full length. The free
    // positions get empty paths, which overwrite entries left from an earlier, longer set of
    // pages.
    p.WriteProfile(out);
    EXPECT_EQ(out.values, (std::map<std::string, std::string>{{"DBC_File", a},
                                                             {"DBC_Sel", "1,0,0"},
                                                             {"DBC_File1", b},
                                                             {"DBC_Sel1", "0,1"},
                                                             {"DBC_File2", ""},
                                                             {"DBC_File3", ""},
                                                             {"DBC_File4", ""},
                                                             {"DCD_File", ""},
                                                             {"XCP_File", "/x/proc.txt"}}));
    // Read back: the same pages and ticks, no message.
    CScriptedUi quiet;
    // Reading the written profile again must give the same state, so the new positions and tick
    // lists are readable by the constructor as well.
    PresenterP again(nullptr, {}, &out);
    EXPECT_EQ(again.PageCount(), 2);
    EXPECT_EQ(again.SelectedCountText(), "2");
    EXPECT_EQ(quiet.MessageCount(), 0u);
    // The CAN-Q dialog has no XCP key.
    CMemProfile q;
    PresenterQ(nullptr, {}, nullptr).WriteProfile(q);
    EXPECT_EQ(q.values.count("XCP_File"), 0u);
    // Five DBC paths and the DCD path. There are no tick lists because there are no pages.
    EXPECT_EQ(q.values.size(), 6u);
}

TEST_F(CanSetPresenterTest, DcdSaveAndOpen)
{
    CScriptedUi ui;
    PresenterP p(nullptr, {}, nullptr);
    ASSERT_TRUE(p.LoadDbc(Dbc("a.dbc", "1234", {"Temp:16", "Force:32:f", "Speed:16"})));
    p.CheckAll(true);
    p.SelectTab(1);
    ASSERT_TRUE(p.LoadDbc(Dbc("b.dbc", "2000", {"Idle:16"})));
    // Temp takes channel 1, the float Force 2 and 3, and Speed 4. The second page has nothing
    // ticked but still adds its CRO1 and DTO1 lines.
    const std::string golden = "CAN_P\r\nCRO0,1234\r\nDTO0,1235\r\n"
                               "Ch1,100,,8,1,0,16,1,0.100,0.000,Temp,u,1\r\n"
                               "Ch2,100,,8,2,0,32,1,0.100,0.000,Force,u,4\r\n"
                               "Ch4,100,,8,3,0,16,1,0.100,0.000,Speed,u,1\r\n"
                               "CRO1,2000\r\nDTO1,2001\r\n";
    const std::string first = (m_Dir / "first.dcd").string();
    p.SaveDcd(first);
    EXPECT_EQ(Read(first), golden);
    EXPECT_EQ(p.Page(0).m_Items[2]->m_Channel, 4); // numbers written back
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"DCD File saved !"}));

    // Opened as the DCD source, then saved over it: the question to read it again.
    ASSERT_TRUE(p.OpenDcd(first));
    EXPECT_EQ(p.DcdPathText(), " " + first);
    EXPECT_EQ(p.GetSource(), Source::DbcFile);
    *p.RowFlag(0) = 1; // page 1's only signal
    p.RowToggled();
    ui.Answer("The DCD File has been updated. Read again ?", MsgResult::Yes);
    // The saved path is the one open as the DCD source, so the data in memory would be older than
    // the file. Yes reads it again and changes the source, and the list then shows Idle as the
    // fourth signal.
    p.SaveDcd(first);
    EXPECT_EQ(p.GetSource(), Source::DcdFile);
    EXPECT_EQ(RowNames(p), (std::vector<std::string>{"Temp", "Force", "Speed", "Idle"}));
    // The info text shows the first page's ids, while the id list holds those of both pages.
    EXPECT_EQ(p.DbInfoText(), "CRO: 1234  DTO: 1235");
    EXPECT_EQ(p.DcdCroIds(), (StringArray{"1234", "2000"}));
    EXPECT_FALSE(p.RowsCheckable());
    // Another name: no question.
    ui.ClearMessages();
    p.SaveDcd((m_Dir / "other.dcd").string());
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"DCD File saved !"}));

    // The other variant's file is refused silently and the DCD data stays.
    const std::string q = Write("q.dcd", "CAN_Q\r\nCRO0,1\r\nDTO0,2\r\n");
    // The first line names the variant, and CAN_Q does not fit this CAN-P presenter. The single
    // message counted below is the earlier "saved" one.
    EXPECT_FALSE(p.OpenDcd(q));
    EXPECT_EQ(p.DcdPath(), first);
    EXPECT_EQ(p.RowCount(), 4);
    EXPECT_EQ(ui.MessageCount(), 1u);
    // A file that cannot be read shows its error.
    EXPECT_FALSE(p.OpenDcd((m_Dir / "none.dcd").string()));
    EXPECT_EQ(ui.MessageCount(), 2u);
    // A signal whose unit holds "," refuses the save with its name; nothing is written.
    p.SetSource(Source::DbcFile);
    p.SelectTab(0);
    // The comma separates the fields of a DCD line, so one inside the unit would shift the fields
    // behind it.
    p.Page(0).m_Items[1]->m_Unit = "N,m";
    const std::string refused = (m_Dir / "refused.dcd").string();
    p.SaveDcd(refused);
    EXPECT_FALSE(fs::exists(refused));
    EXPECT_TRUE(ui.Saw("Signal Force can not be saved in a DCD File"));
}

// CAN-P writes factors with three decimals. 0.0001 and 0.0004 become 0.000 and would lose the
// signal's value, while 0.0006 becomes 0.001 and is not named.
TEST_F(CanSetPresenterTest, FactorsThatBecomeZeroAreNamedFirst)
{
    CScriptedUi ui;
    auto slot = SlotDb(2, 0);
    CFakeDevice<CDBCData> dev;
    PresenterP p(&dev, {slot.get()}, nullptr);
    p.SetSource(Source::DbcFile);
    ASSERT_TRUE(p.LoadDbc(Write("z.dbc", "BO_ 100 M: 8 E\n"
                                         " SG_ Fine : 0|16@1+ (0.0001,0) [0|1] \"\" E\n"
                                         " SG_ Finer : 16|16@1+ (0.0004,0) [0|1] \"\" E\n"
                                         " SG_ Ok : 32|16@1+ (0.0006,0) [0|1] \"\" E\n")));
    p.CheckAll(true);
    ui.Answer("Factor of Fine, Finer becomes 0.000 on the card. Send anyway?", MsgResult::No);
    // The question comes before the first call to the device, so after No the log is empty and the
    // database counts as unchanged.
    p.SendDb();
    EXPECT_TRUE(dev.calls.empty());
    EXPECT_FALSE(p.DbChanged());
    ui.Answer("Factor of Fine, Finer becomes 0.000 in the DCD file. Save anyway?", MsgResult::No);
    const std::string dcd = (m_Dir / "z.dcd").string();
    p.SaveDcd(dcd);
    EXPECT_FALSE(fs::exists(dcd));
    // A part of the message is enough to match the prepared answer.
    ui.Answer("becomes 0.000 on the card", MsgResult::Yes);
    ui.Answer("Writing CAN DB OK!", MsgResult::Ok);
    p.SendDb();
    EXPECT_EQ(dev.calls, (std::vector<std::string>{"WriteDb 2 pages 1", "ReadDb 2"}));
    EXPECT_EQ(ui.Messages().front().icon, MsgIcon::Question);
}

TEST_F(CanSetPresenterTest, SendClearAndXcpSequences)
{
    auto slot2 = SlotDb(2, 4);
    auto slot5 = SlotDb(5, 1);
    CFakeDevice<CDBCData> dev;
    CScriptedUi ui;
    // With card databases present the presenter starts on the slot source and the first slot,
    // unlike the start without a recorder.
    PresenterP p(&dev, {slot2.get(), slot5.get()}, nullptr);
    // Start: the first slot's database.
    EXPECT_EQ(p.GetSource(), Source::Slot);
    EXPECT_EQ(p.SlotNumbers(), (std::vector<int>{2, 5}));
    EXPECT_EQ(p.DbInfoText(), "DB Data at SlotNo_2");
    EXPECT_EQ(p.RowCount(), 4);
    EXPECT_FALSE(p.RowsCheckable());
    SControls c = p.Controls();
    // The slot's rows can be cleared but not sent, since they came from the card. Sending needs
    // the DBC or DCD source.
    EXPECT_TRUE(c.clearDb);
    EXPECT_FALSE(c.sendDb);
    EXPECT_TRUE(c.slotList);
    EXPECT_FALSE(c.pageControls);
    p.SelectSlot(1);
    EXPECT_EQ(p.DbInfoText(), "DB Data at SlotNo_5");

    // Clear answered No sends nothing; Yes clears, reads back and shows the result.
    ui.Answer("Clear CAN DB ?", MsgResult::No);
    p.ClearDb();
    EXPECT_TRUE(dev.calls.empty());
    EXPECT_FALSE(p.DbChanged());
    ui.Answer("Clear CAN DB ?", MsgResult::Yes);
    // Lets the fake read back an empty database, as a cleared card would. With no rows left, the
    // clear button goes off.
    dev.readItems = 0;
    p.ClearDb();
    EXPECT_EQ(dev.calls, (std::vector<std::string>{"ClearDb 5", "ReadDb 5"}));
    EXPECT_TRUE(p.DbChanged());
    EXPECT_EQ(p.RowCount(), 0);
    EXPECT_FALSE(p.Controls().clearDb);

    // Send DB from the pages: OK, read-back.
    p.SetSource(Source::DbcFile);
    EXPECT_FALSE(p.Controls().sendDb); // no rows yet
    ASSERT_TRUE(p.LoadDbc(Dbc("a.dbc", "1234", {"A:16"})));
    // Loaded rows are enough to enable sending, although no signal has been ticked here.
    EXPECT_TRUE(p.Controls().sendDb);
    dev.calls.clear();
    ui.ClearMessages();
    dev.readItems = 1;
    p.SendDb();
    EXPECT_EQ(dev.calls, (std::vector<std::string>{"WriteDb 5 pages 1", "ReadDb 5"}));
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Writing CAN DB OK!"}));
    EXPECT_EQ(ui.Messages()[0].icon, MsgIcon::Information);

    // A write that fails after the card was touched still marks the database changed.
    struct {
        // refuse keeps the write counter still, so a failed write with refuse set leaves the
        // database unchanged, and one without it marks it changed. When just the read-back fails,
        // the OK message has already been shown and the failure follows it.
        bool refuse, writeOk, readOk;
        std::vector<std::string> texts;
        bool changed;
    } cases[] = {
        {false, false, true, {"Writing CAN DB failed!"}, true},
        {true, false, true, {"Writing CAN DB failed!"}, false},
        {false, true, false, {"Writing CAN DB OK!", "Reading CAN DB failed!"}, true},
    };
    for (const auto& k : cases) {
        CFakeDevice<CDBCData> d;
        d.refuse = k.refuse;
        d.writeOk = k.writeOk;
        d.readOk = k.readOk;
        // Messages go to the newest scripted UI, so each case sees its own texts although the
        // outer one still exists.
        CScriptedUi u;
        PresenterP q(&d, {slot2.get()}, nullptr);
        q.SetSource(Source::DbcFile);
        ASSERT_TRUE(q.LoadDbc(Dbc("a.dbc", "1234", {"A:16"})));
        q.SendDb();
        EXPECT_EQ(u.Texts(), k.texts);
        EXPECT_EQ(q.DbChanged(), k.changed);
    }

    // The DCD source sends the DCD file's lists.
    const std::string dcd = Write("d.dcd", "CAN_P\r\nCRO0,1\r\nDTO0,2\r\nCRO1,3\r\nCh1,100,,8,1,1,16,1,1.000,0.000,X,,0\r\n");
    // The file has two CRO ids and one DTO id, which gives "2/1" in the call. The lists are passed
    // on as they are and not made equal in length.
    ASSERT_TRUE(p.OpenDcd(dcd));
    p.SetSource(Source::DcdFile);
    EXPECT_EQ(p.RowCount(), 1);
    dev.calls.clear();
    p.SendDb();
    EXPECT_EQ(dev.calls, (std::vector<std::string>{"WriteDcd 5 2/1 items 1", "ReadDb 5"}));

    // XCP: the file's lines go to the card; the Quit question until then.
    EXPECT_FALSE(p.Controls().sendXcp);
    ui.Answer("XCP has not been sent.  Quit OK?", MsgResult::Cancel);
    // Cancel keeps the dialog open and Ok lets it close. The question comes back on the next Quit,
    // because the first answer is not remembered.
    EXPECT_FALSE(p.Quit());
    ui.Answer("XCP has not been sent.  Quit OK?", MsgResult::Ok);
    EXPECT_TRUE(p.Quit());
    p.SetXcpChecked(true);
    p.SetXcpPath((m_Dir / "none.txt").string());
    // The ticked box and a path are enough to enable the button. Whether the file can be read
    // shows when it is sent.
    EXPECT_TRUE(p.Controls().sendXcp);
    dev.calls.clear();
    ui.ClearMessages();
    p.SendXcp(); // the file cannot be read: nothing is sent
    EXPECT_TRUE(dev.calls.empty());
    EXPECT_EQ(ui.MessageCount(), 1u);
    p.SetXcpPath(Write("x.txt", "1 FF CONNECT 1 00\r\n2 FD GET_STATUS 0\r\n"));
    dev.xcpOk = false;
    p.SendXcp();
    EXPECT_TRUE(ui.Saw("Writing CAN XCP failed!"));
    // A failed transfer does not count as sent, so Quit would still ask. The later success ends
    // the question.
    EXPECT_FALSE(p.XcpSent());
    dev.xcpOk = true;
    p.SendXcp();
    EXPECT_EQ(dev.calls.back(), "WriteXcp 5 lines 2");
    EXPECT_TRUE(ui.Saw("Writing XCP OK!"));
    EXPECT_TRUE(p.XcpSent());
    EXPECT_TRUE(p.Quit()); // no question now
}

TEST_F(CanSetPresenterTest, CanQBusSettingsSendDbAndQuit)
{
    auto s3 = std::make_unique<CDBCData_Q>();
    s3->m_Slot = 3;
    s3->m_Ack = 1;
    s3->m_BitRate = "500K";
    auto s4 = std::make_unique<CDBCData_Q>();
    s4->m_Slot = 4;
    // A rate outside the list gives the index -1, but the text stays in the database and goes back
    // to the card unchanged on Quit.
    s4->m_BitRate = "AUTO2"; // not in the list
    s4->m_Term = 1;
    CFakeDevice<CDBCData_Q> dev;
    CScriptedUi ui;
    PresenterQ p(&dev, {s3.get(), s4.get()}, nullptr, false);
    EXPECT_EQ(p.RateChoices(), BitRates(false));
    EXPECT_TRUE(p.Controls().busSettings);
    EXPECT_TRUE(p.AckOn());
    EXPECT_FALSE(p.TermOn());
    EXPECT_EQ(p.RateIndex(), 2);
    p.SelectSlot(1);
    EXPECT_EQ(p.RateIndex(), -1);
    EXPECT_TRUE(p.TermOn());
    // Settings go at once into the selected slot's database.
    p.SetAckOn(true);
    EXPECT_EQ(s4->m_Ack, 1);
    EXPECT_EQ(s3->m_Ack, 1);
    p.SelectSlot(0);
    // Index 1 in the CAN-Q list is "1M". The setters write to the slot that is selected at that
    // moment, hence the change back to slot 0 first.
    p.SetRateIndex(1);
    p.SetTermOn(true);
    EXPECT_EQ(s3->m_BitRate, "1M");
    EXPECT_EQ(s3->m_Term, 1);

    // Send DB: write, SetAck, OK, read-back.
    p.SetSource(Source::DbcFile);
    ASSERT_TRUE(p.LoadDbc(Dbc("q.dbc", "1234", {"A:24", "B:8"})));
    p.CheckAll(true);
    // The 24-bit A takes two channels and the 8-bit B takes one.
    EXPECT_EQ(p.SelectedChText(), "3");
    p.SendDb();
    EXPECT_EQ(dev.calls, (std::vector<std::string>{"WriteDb 3 pages 1", "SetAck 3 ON,1M,ON", "ReadDb 3"}));
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Writing CAN DB OK!"}));
    EXPECT_TRUE(p.DbChanged());
    // A refused bus setting stops before the OK and the read-back.
    dev.calls.clear();
    ui.ClearMessages();
    // One refusal for the next SetAck. The records have been written by then, but the user sees
    // the bus error in place of the OK, and the database is not read back.
    dev.ackResults = {false};
    p.SendDb();
    EXPECT_EQ(dev.calls, (std::vector<std::string>{"WriteDb 3 pages 1", "SetAck 3 ON,1M,ON"}));
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Sending ACKON failed!"}));

    // Quit sends every slot's setting, the unknown rate as it came; the first failure stops it.
    dev.calls.clear();
    ui.ClearMessages();
    // The refusal was used up by the send above, so both settings are accepted here.
    EXPECT_TRUE(p.Quit());
    EXPECT_EQ(dev.calls, (std::vector<std::string>{"SetAck 3 ON,1M,ON", "SetAck 4 ON,AUTO2,ON"}));
    dev.calls.clear();
    // The second answer would accept slot 4, so its missing call shows that Quit stopped after
    // slot 3. It returns true all the same.
    dev.ackResults = {false, true};
    EXPECT_TRUE(p.Quit());
    EXPECT_EQ(dev.calls, (std::vector<std::string>{"SetAck 3 ON,1M,ON"}));
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Sending ACKON failed!"}));

    PresenterQ fd(&dev, {s3.get()}, nullptr, true);
    EXPECT_EQ(fd.RateChoices(), BitRates(true));
    // The slot still holds "1M", set through the CAN-Q list at index 1. The CAN FD list has the
    // same text at index 3.
    EXPECT_EQ(fd.RateIndex(), 3); // "1M"
}

} // namespace canset
