// Slot and channel inventory, card inquiries and signal conditioning against simulated
// recorders (addresses 127.0.0.50-57).
#include <cstring>

#include "devlink/discovery.h"
#include "devlink/trace.h"
#include "sim/SimInventory.h"
#include "tests/devlink/cmd_test_support.h"

using cmdtest::Recorder;
using qvsim::SimFault;
using qvsim::SimFaultKind;

namespace {

// Drives the card side of the library: opening a link asks a simulated recorder for its slot count
// (GSN), its slots (GSI) and their channels (GCI), and the link keeps the answers. Condition reads
// are served from those records, and a write sends SCI for the records of all slots, not just the
// one named. Type 10 cards are handled apart, with CRD and CAQ. Faults meant for the inventory
// must therefore be added before the open. The counting helper locks the recorder's state mutex
// itself, so it must not be called with that lock held.
int total_channels(qvsim::SimRecorder& r, bool skip_type10) {
    std::lock_guard<std::mutex> g(r.state().mutex());
    int n = 0;
    for (const auto& s : r.state().config.slots)
        if (!(skip_type10 && s.cardType == 10)) n += static_cast<int>(s.channels.size());
    return n;
}

TEST(CmdInventorySim, OpenReadsSlotsAndChannels) {
    Recorder r("127.0.0.50", "mixed");
    devlink::trace_capture trace;
    ASSERT_NE(r.open(), 0u);
    auto cmds = r.commands();
    // One GSN and six GSI make seven entries, so the indexing below stays in range.
    ASSERT_GE(cmds.size(), 7u);
    EXPECT_EQ(cmds[0], "GSN");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(cmds[1 + i], "GSI " + std::to_string(i));
    EXPECT_EQ(static_cast<int>(r.count_starting("GCI ")), total_channels(r.sim(), true));
    EXPECT_EQ(r.count_starting("GCI 0000,0000"), 1u);
    EXPECT_EQ(r.count_starting("GCI 0002,0009"), 1u);  // F/V card: 10 items
    EXPECT_TRUE(trace.contains("slot:2 channel:9 "));

    char flags[256];
    std::memset(flags, 0, sizeof flags);
    EXPECT_EQ(KbtQv580Exist(r.handle, flags), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(flags[i], 1);
    EXPECT_EQ(flags[6], 0);

    SSigConInfo info{};
    // Slot numbers in the calls start at 1, positions in GSI and GCI at 0: slot 6 here is the one
    // asked for with GSI 5.
    ASSERT_EQ(KbtGetScCondition(r.handle, 6, &info), 1);  // type 19, id 619
    EXPECT_EQ(info.slot_id, 619);
    EXPECT_EQ(info.valid, 1);
    EXPECT_EQ(info.card_type, 19);
    ASSERT_EQ(info.channel_count, 4);
    ASSERT_NE(info.channels, nullptr);
    {
        // The recorder runs inside this process, so its state is compared under its mutex. The
        // inner block releases the lock before the next library call.
        std::lock_guard<std::mutex> g(r.sim().state().mutex());
        const auto& ch = r.sim().state().slotAt(6)->channels;
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(info.channels[k].in_use, 1);
            EXPECT_EQ(info.channels[k].on, ch[static_cast<size_t>(k)].on ? 1 : 0);
            EXPECT_EQ(std::string(info.channels[k].range), ch[static_cast<size_t>(k)].range);
        }
    }
    // Every get hands out a new array; the earlier one stays valid until the close.
    SSigConInfo again{};
    ASSERT_EQ(KbtGetScCondition(r.handle, 6, &again), 1);
    EXPECT_NE(again.channels, info.channels);
    EXPECT_STREQ(again.channels[0].range, info.channels[0].range);

    EXPECT_EQ(KbtGetScCondition(r.handle, 0, &info), 0);
    EXPECT_EQ(KbtGetScCondition(r.handle, 7, &info), 0);
    EXPECT_EQ(KbtGetScCondition(r.handle, 1, nullptr), 0);
}

TEST(CmdInventorySim, InquiryFormFollowsTheProtocolFlag) {
    Recorder r("127.0.0.51", "mixed");
    // Clearing the discovery list keeps an address recorded earlier from deciding which form the
    // inquiry takes.
    forget_found_recorders();
    ASSERT_NE(r.open(), 0u);
    char out[256];
    std::memset(out, 'x', sizeof out);
    r.clear_log();
    ASSERT_EQ(KbtGetINQ(r.handle, 3, "PN,TY,NCH", out), 1);
    EXPECT_EQ(r.commands(), std::vector<std::string>{"00305INQ PN,TY,NCH"});  // the slot id
    EXPECT_NE(std::string(out).find("TY 05"), std::string::npos) << out;

    r.clear_log();
    EXPECT_EQ(KbtGetINQ(r.handle, 0, "PN", out), 0);
    EXPECT_EQ(KbtGetINQ(r.handle, 7, "PN", out), 0);
    EXPECT_TRUE(r.commands().empty());

    // A recorder that discovery reported with a new version: slot numbers.
    record_found_recorder("127.0.0.51", 2);
    // The link is opened again after the address is recorded, and the same call then puts slot
    // number 3 in front of INQ instead of the padded id 00305.
    ASSERT_NE(r.open(), 0u);
    r.clear_log();
    ASSERT_EQ(KbtGetINQ(r.handle, 3, "PN,TY,NCH", out), 1);
    EXPECT_EQ(r.commands(), std::vector<std::string>{"3INQ PN,TY,NCH"});
    forget_found_recorders();

    // A reply longer than the 256-byte buffer is cut to 255 characters.
    {
        std::lock_guard<std::mutex> g(r.sim().state().mutex());
        qvsim::SimSlotExtraLocked(r.sim().state(), 3).inqReplies["LONG"] = std::string(400, 'L');
    }
    // Larger than the 256 bytes the call may fill, so the x at index 256 would reveal a write past
    // the end. The text takes 255 bytes and the NUL index 255.
    char big[300];
    std::memset(big, 'x', sizeof big);
    ASSERT_EQ(KbtGetINQ(r.handle, 3, "LONG", big), 1);
    EXPECT_EQ(std::strlen(big), 255u);
    EXPECT_EQ(big[256], 'x');
    // The cut never leaves the first byte of a double-byte character alone.
    {
        // Two letters and 150 two-byte characters make 302 bytes. A cut at 255 would keep 2 + 126
        // * 2 = 254 bytes and a lone first byte, so that byte is dropped too and the text ends
        // with 5C at index 253.
        std::string wide = "LL";
        for (int i = 0; i < 150; ++i) wide += "\x95\x5C";
        std::lock_guard<std::mutex> g(r.sim().state().mutex());
        qvsim::SimSlotExtraLocked(r.sim().state(), 3).inqReplies["WIDE"] = wide;
    }
    ASSERT_EQ(KbtGetINQ(r.handle, 3, "WIDE", big), 1);
    EXPECT_EQ(std::strlen(big), 254u);
    EXPECT_EQ(static_cast<unsigned char>(big[253]), 0x5Cu);

    // The list was cleared above and the link is opened again below, so the inquiry is back to the
    // slot id form that this fault names.
    r.sim().faults().add(SimFault::On(SimFaultKind::EmptyReply, "00305INQ"));
    ASSERT_NE(r.open(), 0u);
    EXPECT_EQ(KbtGetINQ(r.handle, 3, "PN", out), 0);
}

TEST(CmdInventorySim, SlotWithoutAnswerMovesLaterSlotsUp) {
    Recorder r("127.0.0.52", "mixed");
    // The silent slot is left out without a gap, so five of the six remain. A slot number saved
    // from another open may then name a different card.
    r.sim().faults().add(SimFault::On(SimFaultKind::EmptyReply, "GSI 1"));
    ASSERT_NE(r.open(), 0u);
    char flags[256] = {};
    EXPECT_EQ(KbtQv580Exist(r.handle, flags), 5);
    SSigConInfo info{};
    ASSERT_EQ(KbtGetScCondition(r.handle, 2, &info), 1);
    EXPECT_EQ(info.card_type, 5);  // the card reported third is slot number 2 now
    EXPECT_EQ(info.channel_count, 10);
    // Its channels were asked for under list position 1.
    EXPECT_EQ(r.count_starting("GCI 0001,"), 10u);
}

TEST(CmdInventorySim, CountsFromTheRecorderAreBounded) {
    Recorder r("127.0.0.53", "mixed");
    devlink::trace_capture trace;
    // The count is rejected before the first GSI, which leaves an empty slot list behind an open
    // link.
    r.sim().faults().add(SimFault::On(SimFaultKind::ReplyText, "GSN").WithText("FFFFFFFF"));
    ASSERT_NE(r.open(), 0u);  // the handle stays valid
    char flags[256] = {};
    EXPECT_EQ(KbtQv580Exist(r.handle, flags), 0);
    EXPECT_EQ(r.count_starting("GSI"), 0u);
    EXPECT_TRUE(trace.contains("too large"));
    SSigConInfo info{};
    EXPECT_EQ(KbtGetScCondition(r.handle, 1, &info), 0);

    // The second slot claims 60000 channels and the slot read ends there: two GSI are sent, then
    // the eight GCI of the first slot, and later slots are not asked for.
    r.sim().faults().add(SimFault::On(SimFaultKind::ReplyText, "GSI 1").WithText("201,BIG,1,60000"));
    r.clear_log();
    ASSERT_NE(r.open(), 0u);
    EXPECT_EQ(KbtQv580Exist(r.handle, flags), 1);  // the slots before it stay
    EXPECT_EQ(r.count_starting("GSI"), 2u);
    EXPECT_EQ(r.count_starting("GCI"), 8u);

    r.sim().faults().add(SimFault::On(SimFaultKind::ReplyText, "GSN").WithText("0"));
    ASSERT_NE(r.open(), 0u);
    EXPECT_EQ(KbtQv580Exist(r.handle, flags), 0);
}

TEST(CmdInventorySim, FailedChannelInquiryStopsTheInventory) {
    Recorder r("127.0.0.54", "mixed");
    devlink::trace_capture trace;
    // One missing channel answer ends the channel read for all slots, yet the open succeeds. Slots
    // keep the channel count from their GSI answer, and records not reached stay zero.
    r.sim().faults().add(SimFault::On(SimFaultKind::EmptyReply, "GCI 0001,0002"));
    ASSERT_NE(r.open(), 0u);
    EXPECT_EQ(trace.count("command_qv580() GCI 0001,0002 error.\n\n"), 1u);
    // Each answered inquiry is traced with the slot position, the channel and the answer.
    int answered = 0;
    for (const std::string& l : trace.lines()) {
        if (l.rfind("slot:", 0) != 0) continue;
        ++answered;
        EXPECT_EQ(l.substr(l.size() - 2), "\n\n") << l;
        EXPECT_EQ(l.rfind("slot:1 channel:2 ", 0), std::string::npos) << l;
    }
    // Eight answers come from the first slot and two from the second. The silent third inquiry
    // there was sent but not traced as answered, so 11 are sent against 10 traced.
    EXPECT_EQ(answered, 8 + 2);
    EXPECT_TRUE(trace.contains("slot:0 channel:7 "));
    EXPECT_TRUE(trace.contains("slot:1 channel:1 "));
    EXPECT_EQ(r.count_starting("GCI"), 8u + 3u);  // slot 1 whole, slot 2 up to the silent one

    SSigConInfo info{};
    ASSERT_EQ(KbtGetScCondition(r.handle, 2, &info), 1);
    ASSERT_EQ(info.channel_count, 4);
    EXPECT_EQ(info.channels[1].in_use, 1);
    EXPECT_EQ(info.channels[2].in_use, 0);  // never read: stays zero
    ASSERT_EQ(KbtGetScCondition(r.handle, 4, &info), 1);
    EXPECT_EQ(info.channels[0].in_use, 0);

    // A slot with no channel record left: nothing of its condition can be written, so the
    // write fails and sends nothing.
    {
        SSigConChInfo none[4] = {};
        SSigConInfo set{};
        set.channel_count = 4;
        set.channels = none;
        r.clear_log();
        EXPECT_EQ(KbtSetScCondition(r.handle, 4, &set), 0);
        EXPECT_TRUE(r.commands().empty());
        EXPECT_TRUE(trace.contains("KbtSetScCondition() slot 4 has no channel records.\n"));
    }

    // A write sends only the records that exist.
    r.clear_log();
    SSigConInfo set{};
    SSigConChInfo items[4] = {};
    set.channel_count = 4;
    set.channels = items;
    ASSERT_EQ(KbtGetScCondition(r.handle, 1, &info), 1);
    std::memcpy(items, info.channels, sizeof(SSigConChInfo) * 4);
    // Slot 1 has 8 channels: the items after the caller's 4 count as zero items.
    ASSERT_EQ(KbtSetScCondition(r.handle, 1, &set), 1);
    // The write covers the other slots too: eight records of slot 1 and the two of slot 2 that
    // were read.
    EXPECT_EQ(r.count_starting("SCI"), 8u + 2u);
    auto fifth = r.commands_starting("SCI 0000,0004 ");
    ASSERT_EQ(fifth.size(), 1u);
    // A zero item sends 0 for on, leaves range and filter empty between their commas, and turns
    // trigger type 0 into X. The 36 characters compared end inside the second trigger level, so
    // later fields are not checked here.
    EXPECT_EQ(fifth[0].substr(0, 36), "SCI 0000,0004 0,,,0,0.000000,X,0.000");
}

TEST(CmdInventorySim, Type10CardReadAndWrite) {
    Recorder r("127.0.0.55", "type10");
    ASSERT_NE(r.open(), 0u);
    EXPECT_EQ(r.count_starting("GCI 0001"), 0u);  // no channel inquiries for type 10
    EXPECT_EQ(r.count_starting("GCI 0002"), 0u);

    SSigConInfo info{};
    r.clear_log();
    ASSERT_EQ(KbtGetScCondition(r.handle, 2, &info), 1);
    // A type 10 condition is fetched from the card at the time of the read, not taken from the
    // inventory. The digit in front of CRD is the slot number counted from 1.
    EXPECT_EQ(r.commands(), (std::vector<std::string>{"2CRD 0", "2CRD 1"}));
    EXPECT_EQ(info.card_type, 10);
    EXPECT_EQ(info.valid, 1);
    ASSERT_EQ(info.channel_count, 16);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(info.channels[k].on, k % 3 == 0 ? 1 : 0) << k;
        EXPECT_EQ(info.channels[k].in_use, 0);
    }

    SSigConChInfo items[16] = {};
    items[0].on = 1;
    // A value other than 1 also switches the channel on; the 7 reads back as 1 below.
    items[3].on = 7;
    SSigConInfo set{};
    set.channel_count = 16;
    set.channels = items;
    r.clear_log();
    ASSERT_EQ(KbtSetScCondition(r.handle, 2, &set), 1);
    // A single CAQ to this card takes the place of the SCI run over all slots. Items 0 and 3
    // appear in it as 1 and 4.
    EXPECT_EQ(r.commands(), std::vector<std::string>{"2CAQ 0,1,4"});
    SSigConInfo no_items{};
    no_items.channel_count = 16;
    r.clear_log();
    // A count of 16 without an item array is refused before anything is sent, so the next read
    // still finds the channels set above.
    EXPECT_EQ(KbtSetScCondition(r.handle, 2, &no_items), 0);
    EXPECT_TRUE(r.commands().empty());
    ASSERT_EQ(KbtGetScCondition(r.handle, 2, &info), 1);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(info.channels[k].on, (k == 0 || k == 3) ? 1 : 0) << k;

    // "CRD 0" refused or silent: nothing is filled; "CRD 1" refused: the header stays filled.
    r.sim().faults().add(SimFault::On(SimFaultKind::ReplyNg, "2CRD 0"));
    SSigConInfo none{};
    EXPECT_EQ(KbtGetScCondition(r.handle, 2, &none), 0);
    EXPECT_EQ(none.valid, 0);
    r.sim().faults().add(SimFault::On(SimFaultKind::ReplyNg, "2CRD 1"));
    // The failed call leaves the record partly filled, so a caller must go by the return value and
    // not by valid.
    EXPECT_EQ(KbtGetScCondition(r.handle, 2, &none), 0);
    EXPECT_EQ(none.valid, 1);
    EXPECT_EQ(none.channel_count, 16);
    r.sim().faults().add(SimFault::On(SimFaultKind::ReplyText, "3CRD 0").WithText("0,5000,0"));
    EXPECT_EQ(KbtGetScCondition(r.handle, 3, &none), 0);

    // No answer to "CAQ" is a failure; any answer is taken.
    r.sim().faults().add(SimFault::On(SimFaultKind::EmptyReply, "2CAQ"));
    EXPECT_EQ(KbtSetScCondition(r.handle, 2, &set), 0);
    r.sim().faults().add(SimFault::On(SimFaultKind::ReplyNg, "2CAQ"));
    EXPECT_EQ(KbtSetScCondition(r.handle, 2, &set), 1);
}

TEST(CmdInventorySim, ConditionWriteGoldenTextAndReadBack) {
    cmdtest::DecimalCommaLocale de;
    Recorder r("127.0.0.56", "mixed");
    {
        std::lock_guard<std::mutex> g(r.sim().state().mutex());
        // These three values pass from the recorder's answers into the SCI text, so they must be
        // set before the open that reads them.
        auto& x = qvsim::SimSlotExtraLocked(r.sim().state(), 2).channels[2];
        x.f4 = "A";
        x.f9 = 2;
        x.f12 = 3.25;
    }
    ASSERT_NE(r.open(), 0u);
    SSigConInfo info{};
    ASSERT_EQ(KbtGetScCondition(r.handle, 2, &info), 1);  // slot position 1 in the list
    // The edits go into a copy, because the array in info was handed out by the library.
    std::vector<SSigConChInfo> items(info.channels, info.channels + info.channel_count);
    items[2].on = 1;
    std::strcpy(items[2].range, "10V");
    std::strcpy(items[2].filter, "OFF");
    items[2].trigger_type = 2;
    items[2].trigger_level = -3;
    items[2].trigger2_type = 0;
    items[2].trigger2_level = 0;
    std::strcpy(items[2].param1, "DC");
    items[2].param3 = 7;
    items[2].param4 = 8;
    std::strcpy(items[2].param2, "B");
    items[1].trigger_level = 65535;  // goes out as -1
    items[1].trigger_type = 1;       // ABS

    SSigConInfo set{};
    set.channel_count = static_cast<uint16_t>(items.size());
    set.channels = items.data();
    r.clear_log();
    ASSERT_EQ(KbtSetScCondition(r.handle, 2, &set), 1);
    // Every channel of every slot goes out again.
    EXPECT_EQ(static_cast<int>(r.count_starting("SCI ")), total_channels(r.sim(), true));
    auto sci = r.commands_starting("SCI 0001,0002 ");
    ASSERT_EQ(sci.size(), 1u);
    // Fields 4, 9 and 12 as the recorder reported them, 10 and 11 forced.
    EXPECT_EQ(sci[0], "SCI 0001,0002 1,10V,OFF,A,-3.000000,UP,0.000000,X,2,1.000000,0.000000,3.250000,DC,7,8,B");
    EXPECT_EQ(sci[0].find("1,000000"), std::string::npos);
    auto sci1 = r.commands_starting("SCI 0001,0001 ");
    ASSERT_EQ(sci1.size(), 1u);
    EXPECT_NE(sci1[0].find(",-1.000000,ABS,"), std::string::npos) << sci1[0];

    // A new link reads the stored condition back.
    ASSERT_NE(r.open(), 0u);
    SSigConInfo back{};
    ASSERT_EQ(KbtGetScCondition(r.handle, 2, &back), 1);
    EXPECT_EQ(back.channels[2].on, 1);
    EXPECT_STREQ(back.channels[2].range, "10V");
    EXPECT_EQ(back.channels[2].trigger_type, 2);
    EXPECT_EQ(back.channels[2].trigger_level, -3);
    EXPECT_STREQ(back.channels[2].param1, "DC");
    EXPECT_STREQ(back.channels[2].param2, "B");
    EXPECT_EQ(back.channels[2].param3, 7);
    // The caller wrote 65535 and reads -1: the same 16 bits taken as signed, so a level does not
    // always come back as the number given.
    EXPECT_EQ(back.channels[1].trigger_level, -1);
    EXPECT_EQ(back.channels[1].trigger_type, 1);
}

TEST(CmdInventorySim, ConditionWriteStopsAtTheFirstRefusalAndRefusesCommas) {
    Recorder r("127.0.0.57", "mixed");
    ASSERT_NE(r.open(), 0u);
    SSigConInfo info{};
    ASSERT_EQ(KbtGetScCondition(r.handle, 1, &info), 1);
    std::vector<SSigConChInfo> items(info.channels, info.channels + info.channel_count);
    SSigConInfo set{};
    set.channel_count = static_cast<uint16_t>(items.size());
    set.channels = items.data();

    // The answer to SCI is examined, unlike that to CAQ: after the refusal the remaining records
    // are not sent.
    r.sim().faults().add(SimFault::On(SimFaultKind::ReplyNg, "SCI"));
    r.clear_log();
    EXPECT_EQ(KbtSetScCondition(r.handle, 1, &set), 0);
    EXPECT_EQ(r.count_starting("SCI"), 1u);

    // A comma inside a text would add a field to SCI. The texts are checked before the first SCI
    // goes out, so a bad item does not leave a half-written condition.
    std::strcpy(items[0].range, "1,0V");
    r.clear_log();
    EXPECT_EQ(KbtSetScCondition(r.handle, 1, &set), 0);
    EXPECT_TRUE(r.commands().empty());
    std::strcpy(items[0].range, "10V");
    items[0].filter[0] = '\x01';
    EXPECT_EQ(KbtSetScCondition(r.handle, 1, &set), 0);
    EXPECT_TRUE(r.commands().empty());
    std::strcpy(items[0].filter, "OFF");
    // Earlier refusals do not block a later write. This success also stores the 10V and OFF that
    // the last checks expect to survive.
    ASSERT_EQ(KbtSetScCondition(r.handle, 1, &set), 1);
    EXPECT_EQ(KbtSetScCondition(r.handle, 1, nullptr), 0);

    // A record without its item array writes nothing and keeps the stored condition.
    SSigConInfo no_items{};
    no_items.channel_count = set.channel_count;
    r.clear_log();
    EXPECT_EQ(KbtSetScCondition(r.handle, 1, &no_items), 0);
    EXPECT_TRUE(r.commands().empty());
    SSigConInfo kept{};
    ASSERT_EQ(KbtGetScCondition(r.handle, 1, &kept), 1);
    ASSERT_EQ(kept.channel_count, set.channel_count);
    EXPECT_STREQ(kept.channels[0].range, "10V");
    EXPECT_STREQ(kept.channels[0].filter, "OFF");
}

}  // namespace
