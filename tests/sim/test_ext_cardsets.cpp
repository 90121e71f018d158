// Card sets: cards by type, presets and the text form.
#include "sim/SimCardSets.h"

#include <gtest/gtest.h>

using namespace qvsim;

TEST(SimExtCardSets, PresetsCoverTheCardTypes) {
    struct Case {
        const char* name;
        std::vector<int> types;
    } cases[] = {
        {"mixed", {1, 3, 5, 7, 18, 19}},
        {"all", {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 18, 19}},
        {"fv", {5, 5}},
        {"can", {1, 11, 10, 12}},
        {"gps", {8, 1}},
        {"bridge", {7, 19, 1, 7}},
        {"type10", {1, 10, 10}},
        {"default", {1, 19}},
    };
    for (const auto& c : cases) {
        auto s = SimCardSetPreset(c.name);
        ASSERT_TRUE(s) << c.name;
        std::vector<int> types;
        for (size_t i = 0; i < s->size(); ++i) {
            types.push_back((*s)[i].cardType);
            EXPECT_EQ((*s)[i].position, static_cast<int>(i) + 1) << c.name;
            // Outside the default preset an id must differ from its position, so code that takes
            // one for the other shows up with those sets.
            if (std::string(c.name) != "default") {
                EXPECT_NE((*s)[i].id, (*s)[i].position) << c.name;
            }
        }
        EXPECT_EQ(types, c.types) << c.name;
    }
    // The table has to list every preset: a new one needs a row here or this count fails.
    EXPECT_EQ(SimCardSetPresetNames().size(), std::size(cases));
    EXPECT_FALSE(SimCardSetPreset("nope"));
}

TEST(SimExtCardSets, CardsByType) {
    SimSlot fv = SimMakeCard(2, 5);
    EXPECT_EQ(fv.id, 205);
    ASSERT_EQ(fv.channels.size(), 10u);
    std::string on;
    for (auto& ch : fv.channels) on += ch.on ? '1' : '0';
    // Flags come in pairs, two items to a channel: 11 for channel 1, then 10 for channels 2 to 5.
    EXPECT_EQ(on, "1110101010");  // second items of channels 2 and up stay off
    SimSlot gps = SimMakeCard(1, 8, 58);
    EXPECT_EQ(gps.channels[36].range, "3.2767 1/m");
    EXPECT_EQ(gps.channels[57].range, gps.channels[1].range);
    SimSlot vs = SimMakeCard(1, 19);
    // The first channel measures strain and the fourth voltage, which is why a balance of this
    // card type leaves some channels out.
    EXPECT_EQ(vs.channels[0].range, "2000uST");
    EXPECT_EQ(vs.channels[3].range, "10V");
}

TEST(SimExtCardSets, TextForm) {
    std::string err;
    auto s = SimParseCardSet("# two cards\npreset bridge\nslot 7 11 8 id=12345 off\n\nslot 9 1\n", &err);
    ASSERT_TRUE(s) << err;
    // The preset brings four cards and the two slot lines add one each, so slots 7 and 9 sit at
    // indexes 4 and 5.
    ASSERT_EQ(s->size(), 6u);
    EXPECT_EQ((*s)[4].id, 12345);
    EXPECT_EQ((*s)[4].channels.size(), 8u);
    EXPECT_FALSE((*s)[4].channels[0].on);
    EXPECT_EQ((*s)[5].channels.size(), 8u);
    EXPECT_EQ(SimDescribeCardSet(*s)[4], "slot 7: type 11 id 12345 'QV580-CANP' 8 channels (0 on)");
    const char* bad[] = {"preset", "preset nope", "slot 1", "slot 0 1", "slot 19 1", "slot 1 1 0",
                         "slot 1 1 id=x", "card 1 1", "slot 1 1\nslot 1 7"};
    for (const char* t : bad) EXPECT_FALSE(SimParseCardSet(t, &err)) << t;
    // The message checked is that of the last text in the list, so the duplicate slot must stay at
    // its end.
    EXPECT_NE(err.find("used twice"), std::string::npos);
}
