// Live calibration without windows: the panel layout, the statistics of a block, the
// Reset and Start/Stop buttons with and without ALL, the 1-2-5 rescale, the bars and
// their XOR colours, and the worker against a scripted library (whole frames, waits
// without data, coalesced notices, refused arming).
#include "app/logic/CExecCalThreadInfo.h"
#include "app/logic/CalChannelStat.h"
#include "app/logic/ExecCalLayout.h"
#include "model/CChCnd.h"
#include "model/CRecCnd.h"
#include "model/KbtApi.h"
#include "tests/app/CalTestCond.h"
#include "tests/support/CScriptedUi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// An empty record has its minimum at plus and its maximum at minus infinity, so the first value
// replaces both without a special case.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Fresh records whose scale runs to 10, the starting point of the rescale cases as well.
std::vector<CalChannelStat> Table(int n)
{
    std::vector<CalChannelStat> t(static_cast<std::size_t>(n));
    for (CalChannelStat& s : t) s.range = 10.0;
    return t;
}

} // namespace

// ---- layout ------------------------------------------------------------------------------

TEST(ExecCalLayout, PanelsButtonsAndClientSizeByChannelCount)
{
    // Rectangles are left, top, right, bottom. Only the last panel is listed, because the OK and
    // Cancel buttons and the client size are placed from the grid's far edges.
    struct Case {
        int n, rows, cols;
        GrpRect last;             // last panel
        GrpRect ok, cancel;
        bool all;
        GrpRect allBox;
        GrpSize client;
    };
    // Panels are 150 by 330 and start at 5,5. Seven channels make four columns, so the client is 4
    // * 150 + 10 = 610 wide, and the last panel is the third of row 2 with left edge 5 + 2 * 150 =
    // 305. OK and Cancel line up with that panel, not with the empty eighth place. A single
    // channel gets narrower buttons, 50 instead of 70.
    const Case cases[] = {
        {1, 1, 1, {5, 5, 155, 335}, {5, 345, 55, 365}, {105, 345, 155, 365}, false, {}, {160, 370}},
        {6, 1, 6, {755, 5, 905, 335}, {755, 345, 825, 365}, {835, 345, 905, 365}, true, {10, 340, 75, 360}, {910, 370}},
        // Seven: two rows of four, the eighth place empty, ALL under the first panel of row 2.
        {7, 2, 4, {305, 335, 455, 665}, {305, 675, 375, 695}, {385, 675, 455, 695}, true, {10, 670, 75, 690}, {610, 700}},
        {8, 2, 4, {455, 335, 605, 665}, {455, 675, 525, 695}, {535, 675, 605, 695}, true, {10, 670, 75, 690}, {610, 700}},
        {12, 2, 6, {755, 335, 905, 665}, {755, 675, 825, 695}, {835, 675, 905, 695}, true, {10, 670, 75, 690}, {910, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const SCalLayout l = CalcCalLayout(c.n);
        EXPECT_EQ(l.rows, c.rows);
        EXPECT_EQ(l.cols, c.cols);
        ASSERT_EQ(l.panels.size(), static_cast<std::size_t>(c.n));
        EXPECT_EQ(l.panels.front(), (GrpRect{5, 5, 155, 335}));
        EXPECT_EQ(l.panels.back(), c.last);
        EXPECT_EQ(l.ok, c.ok);
        EXPECT_EQ(l.cancel, c.cancel);
        EXPECT_EQ(l.allBox.has_value(), c.all);
        // One channel has no ALL box, and reading the empty optional would be undefined.
        if (c.all) {
            EXPECT_EQ(*l.allBox, c.allBox);
        }
        EXPECT_EQ(l.client.cx, c.client.cx);
        EXPECT_EQ(l.client.cy, c.client.cy);
        // The repainted areas leave the button strip out; the buttons sit in it.
        EXPECT_EQ(l.dataAreas.back().bottom, c.last.bottom - 30);
        // For the first panel, 5 to 155 wide and ending at 335, this puts Reset at 10 to 75 and
        // Start/Stop at 85 to 150, both from 310 to 330.
        EXPECT_EQ(l.resetButtons.back(), (GrpRect{c.last.left + 5, c.last.bottom - 25, c.last.left + 70, c.last.bottom - 5}));
        EXPECT_EQ(l.startButtons.back(), (GrpRect{c.last.right - 70, c.last.bottom - 25, c.last.right - 5, c.last.bottom - 5}));
    }
    int rows = 0, cols = 0;
    // Up to six channels stay in one row in these cases; beyond that the columns are half the
    // count rounded up, so 9 gives five columns and 11 gives six.
    for (auto [n, r, k] : {std::tuple{2, 1, 2}, std::tuple{9, 2, 5}, std::tuple{10, 2, 5}, std::tuple{11, 2, 6}}) {
        CalGrid(n, rows, cols);
        EXPECT_EQ(rows, r) << n;
        EXPECT_EQ(cols, k) << n;
    }
}

TEST(ExecCalLayout, TitlesByMode)
{
    // The first two titles end in a blank and the third doesn't; the comparison is exact.
    EXPECT_EQ(CalDialogTitle(0), "Calibration --- PCal ");
    EXPECT_EQ(CalDialogTitle(1), "Calibration --- MCal ");
    EXPECT_EQ(CalDialogTitle(2), "Calibration --- Cal2");
}

TEST(ExecCalLayout, RangeTenGivesGridOneAndLabelsEveryFive)
{
    // The last two arguments are the character size, the same 7 by 13 that the measuring function
    // below returns per character. The two must agree, or the room kept for the labels would not
    // fit them.
    const SCalPanelGeometry g = CalcCalPanel({150, 330}, 0, 10.0, 7, 13);
    EXPECT_DOUBLE_EQ(g.gridStep, 1.0);
    const auto labels = g.scale.LayoutYLabels(CDataFormat(CDataFormat::KindFixed, 0), 2, 5 * g.gridStep, "", true,
                                              nullptr, nullptr, [](const std::string& t) {
                                                  return GrpSize{7 * static_cast<int>(t.size()), 13};
                                              });
    std::vector<std::string> texts;
    for (const GrpLabel& l : labels)
        if (l.drawn) texts.push_back(l.text.substr(l.text.find_first_not_of(' ')));
    // The texts sort as strings, which is why "10" stands before "5" in the expected list. Sorting
    // has to come first because unique drops only neighbouring duplicates.
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"-10", "-5", "0", "10", "5"}));
    // The labels stand right of the area, inside the panel.
    for (const GrpLabel& l : labels) {
        EXPECT_GE(l.box.left, g.area.right);
        EXPECT_LE(l.box.right, 150);
    }
    // Mode 2 splits the area at its middle: the right scale starts one pixel after it.
    const SCalPanelGeometry g2 = CalcCalPanel({150, 330}, 2, 10.0, 7, 13);
    EXPECT_EQ(g2.scale.m_Left, g2.mid + 1);
    EXPECT_EQ(g2.leftScale.m_Left, g2.area.left);
    // The margins left and right of the area are equal in mode 2.
    EXPECT_EQ(g2.area.left, 150 - g2.area.right);
}

// ---- statistics ---------------------------------------------------------------------------

TEST(ExecCalStats, BlockDecodesByTypeAndStartsAtInfinity)
{
    // Frame: INT16, UINT16, INT32 (two words), FLOAT32 (two words) = 6 words.
    std::vector<SCalChannel> ch = {{0, 0, 2.0, 0.0}, {1, 1, 1.0, 0.0}, {2, 2, 1.0, 0.0}, {4, 4, 1.0, 0.5}};
    auto t = Table(4);
    std::vector<std::uint16_t> frames;
    auto push = [&](std::int16_t a, std::uint16_t b, std::int32_t c, float d) {
        // The 32-bit values travel as two words, low word first: -200000 is 0xFFFCF2C0 and goes in
        // as 0xF2C0, then 0xFFFC. The float's bits are copied with memcpy, since a cast would
        // convert the value.
        std::uint32_t cu = static_cast<std::uint32_t>(c), du;
        std::memcpy(&du, &d, 4);
        frames.insert(frames.end(), {static_cast<std::uint16_t>(a), b, static_cast<std::uint16_t>(cu & 0xFFFF),
                                     static_cast<std::uint16_t>(cu >> 16), static_cast<std::uint16_t>(du & 0xFFFF),
                                     static_cast<std::uint16_t>(du >> 16)});
    };
    push(-100, 60000, 100000, 1.5f);
    push(300, 40000, -200000, 2.5f);
    AddCalBlock(t, ch, frames.data(), 2, 6);
    // The gain of 2 turns the raw -100 and 300 into -200 and 600, with the mean at 200.
    EXPECT_DOUBLE_EQ(t[0].blockMin, -200.0);
    EXPECT_DOUBLE_EQ(t[0].blockMax, 600.0);
    EXPECT_DOUBLE_EQ(t[0].mean, 200.0);
    EXPECT_DOUBLE_EQ(t[1].blockMin, 40000.0);   // unsigned, beyond 32767
    EXPECT_DOUBLE_EQ(t[1].max, 60000.0);
    EXPECT_DOUBLE_EQ(t[2].min, -200000.0);
    EXPECT_DOUBLE_EQ(t[2].max, 100000.0);
    EXPECT_DOUBLE_EQ(t[3].mean, 1.5);            // (1.5 - 0.5 + 2.5 - 0.5) / 2
    EXPECT_EQ(t[3].count, 2);
    // A second block: block values are its own, overall ones grow.
    frames.clear();
    push(0, 0, 0, 0.5f);
    AddCalBlock(t, ch, frames.data(), 1, 6);
    EXPECT_DOUBLE_EQ(t[0].blockMin, 0.0);
    EXPECT_DOUBLE_EQ(t[0].blockMax, 0.0);
    // The new value 0 lies between the old extremes, so the overall minimum and maximum stay while
    // the count goes from 2 to 3.
    EXPECT_DOUBLE_EQ(t[0].min, -200.0);
    EXPECT_DOUBLE_EQ(t[0].max, 600.0);
    EXPECT_EQ(t[0].count, 3);
    // No frames and a held record change nothing.
    t[1].held = 1;
    // The copy is taken before both calls. The first passes no frames, the second one frame, so
    // record 0 goes from 3 to 4 while the held record 1 stays where it was.
    const CalChannelStat before = t[1];
    AddCalBlock(t, ch, frames.data(), 0, 6);
    AddCalBlock(t, ch, frames.data(), 1, 6);
    EXPECT_EQ(t[1].count, before.count);
    EXPECT_EQ(t[0].count, 4);
    // Reset values.
    t[0].Reset();
    EXPECT_EQ(t[0].min, kInf);
    EXPECT_EQ(t[0].max, -kInf);
    EXPECT_EQ(t[0].count, 0);
    EXPECT_EQ(t[0].mean, 0.0);
    // The range belongs to the display and not to the collected values, so Reset leaves it alone.
    EXPECT_DOUBLE_EQ(t[0].range, 10.0);
}

TEST(ExecCalStats, GainIsCoefficientOrRangeAndBalanceIsSubtracted)
{
    CChCnd v;
    v.RANGE = "5V";
    v.m_BalResidual = 100;
    const SCalChannel a = MakeCalChannel(v, 3);
    EXPECT_EQ(a.wordOffset, 3);
    // Without a coefficient one count is worth the range times 0.00004, here 0.0002, so 25000
    // counts make the full 5 V.
    EXPECT_DOUBLE_EQ(a.gain, 5.0 * 0.00004);
    EXPECT_DOUBLE_EQ(a.balance, 100.0);
    CChCnd c;
    // With this code the gain is m_Coeff as it stands, and no range text is needed.
    c.AMP_CODE = 11;
    c.m_Coeff = 0.25;
    c.DataType = 2;
    const SCalChannel b = MakeCalChannel(c, 0);
    EXPECT_DOUBLE_EQ(b.gain, 0.25);
    EXPECT_EQ(b.dataType, 2);
    EXPECT_DOUBLE_EQ(b.balance, 0.0);
}

TEST(ExecCalStats, ResetAndStartStopWithAndWithoutAll)
{
    // Every record starts with a count of 5, so a reset shows as 0 and an untouched record as 5.
    auto filled = [] {
        auto t = Table(3);
        for (CalChannelStat& s : t) {
            s.count = 5;
            s.mean = 1.0;
        }
        return t;
    };
    struct Case {
        const char* name;
        std::vector<int> heldBefore;
        int index;
        bool all;
        std::vector<int> heldAfter;
        std::vector<bool> reset;
    };
    // The clicked record's own held flag sets the direction, and ALL carries it to the others. In
    // "ALL stop" record 0 is collecting, so all three end up held, record 1 staying so instead of
    // flipping. Stopping keeps the collected values; starting clears them.
    const Case cases[] = {
        {"stop one", {0, 0, 0}, 1, false, {0, 1, 0}, {false, false, false}},
        {"start one", {0, 1, 0}, 1, false, {0, 0, 0}, {false, true, false}},
        {"ALL stop", {0, 1, 0}, 0, true, {1, 1, 1}, {false, false, false}},
        // ALL + Start on a held row restarts every row, also those collecting.
        {"ALL start", {0, 1, 0}, 1, true, {0, 0, 0}, {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = filled();
        for (std::size_t i = 0; i < 3; ++i) t[i].held = c.heldBefore[i];
        CalToggleRecords(t, c.index, c.all);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(t[i].held, c.heldAfter[i]) << i;
            EXPECT_EQ(t[i].count, c.reset[i] ? 0 : 5) << i;
        }
    }
    auto t = filled();
    t[2].held = 1;
    CalResetRecords(t, 0, false);
    EXPECT_EQ(t[0].count, 0);
    EXPECT_EQ(t[1].count, 5);
    // With ALL the index no longer matters: record 0 and the held record 2 are cleared too.
    CalResetRecords(t, 1, true);
    for (const CalChannelStat& s : t) EXPECT_EQ(s.count, 0);
    EXPECT_EQ(t[2].held, 1);   // a reset keeps the held flag
    CalResetRecords(t, 7, false);   // out of range: nothing
}

TEST(ExecCalStats, OkWritesTheModesValue)
{
    CChCnd a, b;
    // The 9.0 marks a field as untouched, so a mode that writes into another mode's field is
    // noticed.
    a.AmpVal1 = 9.0;
    a.AmpVal2 = 9.0;
    a.AmpOffset = 9.0;
    b = a;
    auto t = Table(2);
    t[0].mean = 1.25;
    t[0].count = 3;
    t[1].mean = 7.0;   // no values: 0.0
    for (int mode : {0, 1, 2}) {
        // Fresh copies for each mode, or the values written by the mode before would hide a wrong
        // write.
        CChCnd x = a, y = b;
        ApplyCalMeans(t, {&x, &y}, mode);
        const double* fields[] = {&x.AmpVal1, &x.AmpVal2, &x.AmpOffset};
        const double* yfields[] = {&y.AmpVal1, &y.AmpVal2, &y.AmpOffset};
        const int f = mode == 0 ? 0 : (mode == 1 ? 1 : 2);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(*fields[k], k == f ? 1.25 : 9.0) << mode << k;
            // The second record has a mean of 7.0 but a count of 0, so 0.0 is written: the count
            // decides, not the leftover mean.
            EXPECT_EQ(*yfields[k], k == f ? 0.0 : 9.0) << mode << k;
        }
    }
}

// ---- rescale --------------------------------------------------------------------------------

TEST(ExecCalLayout, DoubleClickRescalesOnePanelOrAll)
{
    const SCalLayout l = CalcCalLayout(3);
    struct Case {
        GrpPoint p;
        bool smaller;
        std::vector<double> ranges;
    };
    // Three panels stand in one row from x 5 to 455 and y 5 to 335. From 10 the next smaller step
    // is 5 and the next larger 20. A point outside the panels changes every range.
    const Case cases[] = {
        {{80, 100}, true, {5.0, 10.0, 10.0}},     // inside panel 0, left button
        {{200, 100}, false, {10.0, 20.0, 10.0}},  // inside panel 1, right button
        {{3, 100}, true, {5.0, 5.0, 5.0}},        // the margin: every panel
        {{200, 340}, false, {20.0, 20.0, 20.0}},  // below the panels
    };
    for (const Case& c : cases) {
        auto t = Table(3);
        const std::vector<int> changed = CalRescale(t, l.panels, c.p, c.smaller);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(t[i].range, c.ranges[i]) << c.p.x << "," << c.p.y;
        // Among these points, the ones right of x 5 and above y 335 hit a panel and report one
        // changed index; the others report all three.
        EXPECT_EQ(changed.size(), c.p.y < 335 && c.p.x >= 5 ? 1u : 3u);
    }
    auto t = Table(1);
    // The walk goes 2 to 1, back to 2, then to 5, so the steps aren't plain doubling.
    t[0].range = 2.0;
    (void)CalRescale(t, l.panels, {10, 10}, true);
    EXPECT_DOUBLE_EQ(t[0].range, 1.0);
    (void)CalRescale(t, l.panels, {10, 10}, false);
    (void)CalRescale(t, l.panels, {10, 10}, false);
    EXPECT_DOUBLE_EQ(t[0].range, 5.0);
}

// ---- bars ----------------------------------------------------------------------------------

TEST(ExecCalBars, BarsByModeAndTheirXorColours)
{
    const SCalPanelGeometry g = CalcCalPanel({150, 330}, 0, 10.0, 7, 13);
    CalChannelStat s;
    s.range = 10.0;
    // The guard matters because the extremes of an empty record are infinite and have no pixel
    // position.
    EXPECT_TRUE(CalBars(g, 0, s).empty());   // no values, no bars
    s.count = 10;
    s.mean = 4.0;
    s.min = -2.0;
    s.max = 6.0;
    s.blockMin = 2.0;
    s.blockMax = 5.0;
    const std::vector<SCalBar> bars = CalBars(g, 0, s);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars[0].colour, kCalYellow);
    EXPECT_EQ(bars[0].rect.left, g.area.left + 1);
    EXPECT_EQ(bars[0].rect.right, g.mid + 1);
    // Right and bottom edges are exclusive, so the extra 1 takes in the pixel row of the zero
    // line. The mean bar runs from there up to 4.0.
    EXPECT_EQ(bars[0].rect.bottom, static_cast<int>(std::floor(g.scale.MapY(0.0))) + 1);
    EXPECT_EQ(bars[0].rect.top, static_cast<int>(std::floor(g.scale.MapY(4.0))));
    EXPECT_EQ(bars[1].colour, kCalDarkGrey);
    EXPECT_EQ(bars[1].rect.left, g.mid + 1);
    EXPECT_EQ(bars[2].colour, kCalGreen);
    // A value beyond the scale is limited to the inside of the frame.
    s.max = 1000.0;
    // Bar 1 shows the overall extremes, so a maximum of 1000 stops one pixel below the top of the
    // frame and leaves the frame line undrawn.
    EXPECT_EQ(CalBars(g, 0, s)[1].rect.top, g.area.top + 1);
    // Mode 2: overall and block on both halves, yellow on the left.
    const SCalPanelGeometry g2 = CalcCalPanel({150, 330}, 2, 10.0, 7, 13);
    const std::vector<SCalBar> b2 = CalBars(g2, 2, s);
    ASSERT_EQ(b2.size(), 4u);
    EXPECT_EQ(b2[0].colour, kCalDarkGrey);
    EXPECT_EQ(b2[1].colour, kCalYellow);
    EXPECT_EQ(b2[1].rect.right, g2.mid + 1);
    EXPECT_EQ(b2[3].colour, kCalGreen);

    // XOR on white: yellow shows blue, dark grey light grey, green magenta; the green
    // block over the grey overall bar mixes both.
    const int w = 4, h = 1;
    std::vector<unsigned char> px(static_cast<std::size_t>(w * h * 3), 255);
    XorRect(px.data(), w, h, {0, 0, 1, 1}, kCalYellow);
    XorRect(px.data(), w, h, {1, 0, 3, 1}, kCalDarkGrey);
    XorRect(px.data(), w, h, {2, 0, 9, 5}, kCalGreen);    // partly outside: clipped
    // Yellow clears red and green of pixel 0. Grey is 30 in each channel, so pixel 1 becomes 255 ^
    // 30 = 225. Pixel 2 gets grey and green and ends as 177, 30, 177. Pixel 3 gets green alone,
    // 255 ^ 80 = 175 and 255 ^ 255 = 0.
    const std::vector<unsigned char> want = {0, 0, 255, 225, 225, 225, 255 ^ 30 ^ 80, 255 ^ 30 ^ 255, 255 ^ 30 ^ 80,
                                             175, 0, 175};
    EXPECT_EQ(px, want);
}

// ---- the worker against a scripted library --------------------------------------------------

namespace {

// A library that arms (or refuses) and hands out a scripted byte stream in pieces.
struct SFakeLib {
    // The replacement functions below capture nothing, so they reach the fake through this
    // pointer. Only one SFakeLib may therefore exist at a time.
    static SFakeLib*& Current()
    {
        static SFakeLib* p = nullptr;
        return p;
    }
    // Guards the stream, which the test fills while the worker drains it. The two counters are
    // atomic instead, so tests can poll them without the lock.
    std::mutex lock;
    std::vector<char> stream;     // bytes not yet read
    std::vector<int> pieces;      // bytes GetRealData hands out per call at most (cycled)
    std::size_t piece = 0;
    // What GotoArmed returns; a test that wants a refusal sets it before StartArmed.
    int armResult = 1;
    std::uint32_t ringBytes = 0;
    std::atomic<int> countCalls{0};
    std::atomic<int> stops{0};
    // Starts as a copy of the real table, so entries that aren't replaced below keep their real
    // functions.
    SKbtApi api = RealKbtApi();
    const SKbtApi* previous = nullptr;

    SFakeLib()
    {
        // Set before the table is installed, so no call can arrive while the pointer is still
        // null.
        Current() = this;
        api.GotoArmed = [](QvHandle, std::uint32_t ring) {
            SFakeLib& f = *Current();
            f.ringBytes = ring;
            return f.armResult;
        };
        api.StopArmed = [](QvHandle) {
            ++Current()->stops;
            return 1;
        };
        api.GetRealDataCount = [](QvHandle) {
            SFakeLib& f = *Current();
            ++f.countCalls;
            std::lock_guard<std::mutex> l(f.lock);
            return static_cast<int>(f.stream.size());
        };
        api.GetRealData = [](QvHandle, char* out, int size) {
            SFakeLib& f = *Current();
            std::lock_guard<std::mutex> l(f.lock);
            // The smallest of the caller's buffer, the bytes waiting and the next piece size wins.
            // With no pieces scripted, a call hands out as much as fits.
            int n = std::min<int>(size, static_cast<int>(f.stream.size()));
            if (!f.pieces.empty()) n = std::min(n, f.pieces[f.piece++ % f.pieces.size()]);
            std::memcpy(out, f.stream.data(), static_cast<std::size_t>(n));
            f.stream.erase(f.stream.begin(), f.stream.begin() + n);
            return n;
        };
        previous = SetKbtApi(&api);
    }
    ~SFakeLib()
    {
        // The old table goes back before the pointer is cleared, or a call in between would go
        // through null. The tests declare the worker after the fake, so it is destroyed first.
        SetKbtApi(previous);
        Current() = nullptr;
    }
    // Each word becomes two bytes in the machine's own order. The lock makes a whole push appear
    // at once; splitting it up is left to GetRealData.
    void Push(const std::vector<std::int16_t>& words)
    {
        std::lock_guard<std::mutex> l(lock);
        const char* p = reinterpret_cast<const char*>(words.data());
        stream.insert(stream.end(), p, p + words.size() * 2);
    }
    std::size_t Left()
    {
        std::lock_guard<std::mutex> l(lock);
        return stream.size();
    }
};

// n voltage channels on slot 1, range 5V, at 1 Hz (blocks of one frame), in the table.
struct SCalCond : SCalTestCond {
    explicit SCalCond(int n) : SCalTestCond(n, 1, "5V") { InitCalTable(cnd, channels); }
    // The table is shared by the whole process, so it is emptied here for the next test. The
    // condition must outlive the worker that fills the table, so tests declare it before the
    // worker.
    ~SCalCond() { ClearCalTable(); }
};

// Returns a copy made under the lock, so the worker can't change the record while a test compares
// its fields.
CalChannelStat Record(std::size_t i)
{
    std::lock_guard<std::mutex> lock(CalStatLock());
    return CalStatTable().at(i);
}

// Polls every 2 ms and gives up with false after the limit, so a stuck worker fails the test
// instead of hanging it. The condition is tested at least once, even with a limit of zero.
bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = 10s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

} // namespace

TEST(ExecCalWorker, RingAndBlockSizesFollowTheRate)
{
    struct Case {
        double rate;
        int words;
        std::uint32_t ring;
        std::int64_t threshold, buffer;
    };
    // The ring holds one second of frames but at least ten, at two bytes a word: 5 Hz with 3 words
    // gives 2 * 3 * 10 = 60 bytes, 1000 Hz with 4 words gives 8000. The threshold is a twentieth
    // of a second and the buffer one second, each at least one frame, so 0.5 Hz gives 1 and 1.
    for (const Case& c : {Case{5.0, 3, 2 * 3 * 10, 1, 5}, Case{1000.0, 4, 2 * 4 * 1000, 50, 1000},
                          Case{0.5, 1, 20, 1, 1}, Case{20.0, 2, 80, 1, 20}, Case{100000.0, 1, 200000, 5000, 100000}}) {
        CExecCalThreadInfo info(1, c.words, c.rate, {}, {});
        EXPECT_EQ(info.RingBytes(), c.ring) << c.rate;
        EXPECT_EQ(info.ThresholdFrames(), c.threshold) << c.rate;
        EXPECT_EQ(info.BufferFrames(), c.buffer) << c.rate;
    }
}

TEST(ExecCalWorker, WholeFramesOnlyAcrossPieces)
{
    CScriptedUi ui;
    SFakeLib lib;
    SCalCond c(2);
    c.cnd.m_Channels[1]->DataType = 0;
    // A frame is two words, 4 bytes. The first read of 7 bytes ends three bytes into the second
    // frame, and those bytes must be kept for the next read, or all later values would shift.
    lib.pieces = {7, 3, 5, 1, 9};   // reads that end inside frames
    std::vector<std::int16_t> words;
    // Channel 0 is constant and channel 1 alternates between -2000 and -1999, so a slip of a
    // single byte or word would show up in the extremes below.
    for (int f = 0; f < 200; ++f) words.insert(words.end(), {1000, static_cast<std::int16_t>(-2000 + f % 2)});
    std::unique_ptr<CExecCalThreadInfo> info;
    ASSERT_EQ(StartArmed(info, 7, c.cnd, c.channels, {}), 1);
    ASSERT_TRUE(info);
    lib.Push(words);
    // An empty stream only says that the bytes were fetched; the count says they also reached the
    // statistics. Both are needed before the worker is stopped.
    ASSERT_TRUE(WaitFor([&] { return lib.Left() == 0 && Record(0).count == 200; }));
    info->StopThread();
    EXPECT_EQ(lib.stops.load(), 1);
    const CalChannelStat a = Record(0), b = Record(1);
    EXPECT_DOUBLE_EQ(a.min, 1000 * 5 * 0.00004);
    EXPECT_DOUBLE_EQ(a.max, 1000 * 5 * 0.00004);
    EXPECT_EQ(b.count, 200);
    EXPECT_DOUBLE_EQ(b.min, -2000 * 5 * 0.00004);
    EXPECT_DOUBLE_EQ(b.max, -1999 * 5 * 0.00004);
    EXPECT_TRUE(ui.Texts().empty());
}

TEST(ExecCalWorker, NoticesAreCoalescedUntilTaken)
{
    CScriptedUi ui;
    SFakeLib lib;
    SCalCond c(1);
    std::atomic<int> notices{0};
    std::unique_ptr<CExecCalThreadInfo> info;
    ASSERT_EQ(StartArmed(info, 7, c.cnd, c.channels, [&] { ++notices; }), 1);
    for (int i = 0; i < 5; ++i) {
        lib.Push({100});
        // Waiting for every block keeps the pushes apart, so five separate blocks are known to
        // have met one pending notice.
        ASSERT_TRUE(WaitFor([&] { return info->Blocks() == static_cast<std::uint64_t>(i + 1); }));
    }
    EXPECT_EQ(notices.load(), 1);
    // Taking the notice allows the next one; the block pushed after it brings the total to 2.
    info->AckDataReady();
    lib.Push({100});
    ASSERT_TRUE(WaitFor([&] { return notices.load() == 2; }));
    info->StopThread();
}

TEST(ExecCalWorker, StopsWithoutDataAndOkGivesZero)
{
    CScriptedUi ui;
    SFakeLib lib;
    SCalCond c(2);
    std::unique_ptr<CExecCalThreadInfo> info;
    ASSERT_EQ(StartArmed(info, 7, c.cnd, c.channels, {}), 1);
    // It polls, waiting between polls, and nothing arrives.
    ASSERT_TRUE(WaitFor([&] { return lib.countCalls.load() >= 3; }));
    info->StopThread();
    EXPECT_FALSE(info->IsRunning());
    EXPECT_EQ(lib.stops.load(), 1);
    // A value that must disappear: without any data OK writes 0.0 and doesn't keep the old entry.
    for (CChCnd* ch : c.channels) ch->AmpVal1 = 3.0;
    {
        std::lock_guard<std::mutex> lock(CalStatLock());
        ApplyCalMeans(CalStatTable(), c.channels, 0);
    }
    EXPECT_EQ(c.channels[0]->AmpVal1, 0.0);
    EXPECT_EQ(c.channels[1]->AmpVal1, 0.0);
}

TEST(ExecCalWorker, RefusedArmingSaysSoAndStartsNothing)
{
    CScriptedUi ui;
    SFakeLib lib;
    lib.armResult = 0;
    SCalCond c(1);
    std::unique_ptr<CExecCalThreadInfo> info;
    EXPECT_EQ(StartArmed(info, 7, c.cnd, c.channels, {}), 0);
    EXPECT_FALSE(info);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Start ARMED failed! 0"});
    EXPECT_EQ(ui.Messages().at(0).icon, MsgIcon::Error);
    // After a refusal nothing polls the library, and StopArmed isn't called for a recording that
    // was never armed.
    EXPECT_EQ(lib.countCalls.load(), 0);
    EXPECT_EQ(lib.stops.load(), 0);
    // Arming resets the records but keeps held flags.
    {
        // Leaves old values in the record for the second arming to find. No data is pushed
        // afterwards, so the count of 0 at the end can only come from the reset.
        std::lock_guard<std::mutex> lock(CalStatLock());
        CalStatTable()[0].count = 4;
        CalStatTable()[0].held = 1;
    }
    lib.armResult = 1;
    ASSERT_EQ(StartArmed(info, 7, c.cnd, c.channels, {}), 1);
    EXPECT_EQ(lib.ringBytes, 2u * 1 * 10);   // 1 Hz: a ring of ten frames
    info->StopThread();
    EXPECT_EQ(Record(0).count, 0);
    EXPECT_EQ(Record(0).held, 1);
}
