// Configuration and fault files of the simulator program.
#include "sim/SimConfigFile.h"
#include "sim/SimFrames.h"

#include <gtest/gtest.h>

using namespace qvsim;

// These tests turn JSON text into recorder settings and fault lists, and check the sample bytes
// that the frame source makes, without a running recorder. SimJson::Parse builds the document
// first. SimApplyConfig then fills the settings of one recorder, chosen by index, and
// SimParseFaults collects the faults. Each of these steps returns a bool and leaves its message in
// the same err string. The frame tests generate raw bytes and compare them with word values worked
// out from the frame number.
TEST(SimConfigFile, CardSetsSettingsAndPerRecorderOverrides) {
    const char* text = R"({
      # two recorders; the second runs faster
      "rateCode": 6, "maxLinks": 2, "armDelayMs": 350, "pattern": "signals",
      "slots": [
        {"position": 3, "id": 7, "type": 5, "name": "FV", "ranges": ["10kHz", "1kHz"],
         "channels": [ {"kind": "int32"}, {"on": false, "kind": "float", "range": "1kHz",
                        "signal": {"kind": "ramp", "amplitude": 2.5e3, "frequency": 0.5}} ]},
        {"type": 1, "channelCount": 4},
      ],
      "recorders": [ {}, {"rateCode": 12, "paced": false, "framesPerBlock": 50, "pattern": "framehash",
                           "syncGroup": "rig", "hashId": 9, "speed": 20} ],
      "faults": [ {"kind": "drip", "prefix": "GSN", "delayMs": 600, "recorder": 1} ]
    })";
    SimJson doc;
    std::string err;
    // The text has a # comment line and a comma after the last slot, so this also checks that the
    // parser takes both, which strict JSON does not.
    ASSERT_TRUE(SimJson::Parse(text, doc, err)) << err;
    SimRecorderConfig a, b;
    // The same document is applied once per recorder. Top-level keys are the base and the entry at
    // that index in "recorders" overrides them: entry 0 is empty and keeps rateCode 6, entry 1
    // changes it to 12.
    ASSERT_TRUE(SimApplyConfig(doc, 0, a, err)) << err;
    ASSERT_TRUE(SimApplyConfig(doc, 1, b, err)) << err;
    EXPECT_EQ(a.rateCode, 6);
    EXPECT_EQ(b.rateCode, 12);
    // Nothing in the text sets "paced" for recorder 0, so this is the default.
    EXPECT_TRUE(a.paced);
    EXPECT_FALSE(b.paced);
    EXPECT_EQ(b.framesPerBlock, 50);
    EXPECT_EQ(a.maxLinks, 2);
    EXPECT_EQ(a.armDelay.count(), 350);
    EXPECT_EQ(a.pattern, SimPattern::Signals);
    EXPECT_EQ(b.pattern, SimPattern::FrameHash);
    EXPECT_EQ(a.syncGroup, "");
    EXPECT_EQ(b.syncGroup, "rig");
    // -1 is outside the accepted range of 0 to 255 and so can stand for "not given".
    EXPECT_EQ(a.hashId, -1);
    EXPECT_EQ(b.hashId, 9);
    EXPECT_EQ(a.speed, 1.0);
    EXPECT_EQ(b.speed, 20.0);
    ASSERT_EQ(a.slots.size(), 2u);
    EXPECT_EQ(a.slots[0].position, 3);
    EXPECT_EQ(a.slots[0].id, 7);
    EXPECT_EQ(a.slots[0].cardType, 5);
    ASSERT_EQ(a.slots[0].channels.size(), 2u);
    EXPECT_EQ(a.slots[0].channels[0].kind, SimWordKind::Int32);
    // Channel 0 names no range of its own and takes the first entry of the slot's "ranges".
    EXPECT_EQ(a.slots[0].channels[0].range, "10kHz");
    EXPECT_FALSE(a.slots[0].channels[1].on);
    EXPECT_EQ(a.slots[0].channels[1].range, "1kHz");
    EXPECT_EQ(a.slots[0].channels[1].signal.kind, SimSignal::Kind::Ramp);
    EXPECT_EQ(a.slots[0].channels[1].signal.amplitude, 2500.0);
    // A slot without a position gets its place in the list counted from 1. This is the second
    // entry, so it gets 2, and not 4 as a successor of the 3 before it.
    EXPECT_EQ(a.slots[1].position, 2);
    EXPECT_EQ(a.slots[1].channels.size(), 4u);

    std::vector<SimProgramFault> faults;
    // Given an object, SimParseFaults reads its "faults" list; further down it gets a bare array.
    ASSERT_TRUE(SimParseFaults(doc, faults, err)) << err;
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].recorder, 1);
    EXPECT_EQ(faults[0].fault.kind, SimFaultKind::DripReply);
    EXPECT_EQ(faults[0].fault.prefix, "GSN");
    EXPECT_EQ(faults[0].fault.delay.count(), 600);
    // With neither an occurrence nor "from" in the text, the fault is used up by its first hit.
    EXPECT_TRUE(faults[0].fault.once);
    // "from": that occurrence and every later one.
    SimJson from;
    ASSERT_TRUE(SimJson::Parse("[{\"kind\": \"silence\", \"from\": 2}]", from, err)) << err;
    faults.clear();
    ASSERT_TRUE(SimParseFaults(from, faults, err)) << err;
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].fault.nth, 2);
    EXPECT_TRUE(faults[0].fault.fromNth);
    // A fault that starts at an occurrence must outlive its first hit, so "from" also turns once
    // off.
    EXPECT_FALSE(faults[0].fault.once);
}

TEST(SimConfigFile, MistakesAreReportedWithTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"{\n\"rateCode\": 46}", "rateCode: whole number from 0 to 45 expected"},
        {"{\"pattern\": \"noise\"}", "pattern: counter, signals or framehash expected"},
        {"{\"speed\": 0}", "speed: a number above 0 expected"},
        {"{\"hashId\": 256}", "hashId: whole number from 0 to 255 expected"},
        {"{\"slots\": [{\"channels\": [{\"kind\": \"int8\"}]}]}", "kind: int16, int32 or float expected"},
        {"{\"colour\": 1}", "unknown key colour"},
        {"{\n\n\"rateCode\": 1,,}", "line 3: key expected"},
        {"[{\"kind\": \"jam\"}]", "faults[0]: fault kind: unknown jam"},
        {"[{\"prefix\": \"GST\"}]", "faults[0]: fault: \"kind\" missing"},
    };
    for (const auto& k : cases) {
        SimJson doc;
        std::string err;
        bool ok = SimJson::Parse(k.text, doc, err);
        if (ok) {
            SimRecorderConfig cfg;
            std::vector<SimProgramFault> f;
            // An array can only be a fault list; an object is taken as settings. Both write to the
            // same err, so one comparison serves whichever step failed.
            ok = doc.isArray() ? SimParseFaults(doc, f, err) : SimApplyConfig(doc, 0, cfg, err);
        }
        EXPECT_FALSE(ok) << k.text;
        EXPECT_EQ(err, k.error) << k.text;
    }
}

TEST(SimConfigFile, EveryFaultKindHasAName) {
    // The loop relies on Vanish being the last enumerator; a kind added after it would not be
    // checked.
    for (int k = 0; k <= static_cast<int>(SimFaultKind::Vanish); ++k) {
        auto kind = static_cast<SimFaultKind>(k);
        std::string name = SimFaultKindName(kind);
        EXPECT_NE(name, "?");
        // The way back from the name also catches two kinds that share a name, since a name can
        // give only one of them.
        EXPECT_EQ(SimFaultKindFromName(name), kind) << name;
    }
}

TEST(SimFrames, CounterPatternAndChecker) {
    SimFrameSource src({SimStreamChannel{}, SimStreamChannel{}, SimStreamChannel{}}, SimPattern::Counter, 1000);
    std::vector<uint8_t> bytes;
    // With three words per frame, frame 21844 starts at word 21844 * 3 = 65532. The two frames
    // hold 65532 to 65535, then 0 and 1, so the wrapped 0 is the fifth word, at byte 8.
    src.generate(21844, 2, bytes);  // wraps at 65536 words
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 65532);
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 0);

    std::vector<uint8_t> all;
    src.generate(0, 30000, all);
    SimCounterChecker ok(3);
    // Seven bytes is neither a whole number of words nor of frames, so the checker has to carry a
    // half word from one call to the next. The 90000 words also pass the wrap at 65536.
    for (size_t i = 0; i < all.size(); i += 7)  // any split
        ASSERT_TRUE(ok.feed(all.data() + i, std::min<size_t>(7, all.size() - i))) << ok.error();
    EXPECT_EQ(ok.frames(), 30000u);

    std::vector<uint8_t> dup;
    src.generate(0, 5, dup);
    // generate appends, so frame 4 follows itself: word 15 holds 4 * 3 = 12 where 15 is due.
    src.generate(4, 5, dup);
    SimCounterChecker bad(3);
    EXPECT_FALSE(bad.feed(dup.data(), dup.size()));
    EXPECT_EQ(bad.error(), "word 15 (frame 5, word 0): got 12, expected 15");
}

// The frame-hash pattern: words 0 and 1 carry the frame number, low half first (a one-word
// frame its low half), every other word the hash of recorder, word and frame number.
TEST(SimFrames, FrameHashPattern) {
    struct Case {
        std::vector<SimWordKind> kinds;
        int words;
    };
    // Int16 takes one word, Int32 and Float32 two each, which gives 1, 1 + 2 = 3 and 2 + 1 + 1 = 4
    // words per frame.
    for (const Case& c : {Case{{SimWordKind::Int16}, 1}, Case{{SimWordKind::Int16, SimWordKind::Int32}, 3},
                          Case{{SimWordKind::Float32, SimWordKind::Int16, SimWordKind::Int16}, 4}}) {
        std::vector<SimStreamChannel> channels;
        for (SimWordKind k : c.kinds) {
            SimStreamChannel ch;
            ch.kind = k;
            channels.push_back(ch);
        }
        SimFrameSource src(channels, SimPattern::FrameHash, 1000.0, 7);
        ASSERT_EQ(src.frameWords(), c.words);
        std::vector<uint8_t> out;
        // The three frames 0x1FFFE, 0x1FFFF and 0x20000 cross a 16-bit boundary: the low half
        // falls back to 0 while the high half goes from 1 to 2.
        const uint64_t first = 0x1FFFE;
        src.generate(first, 3, out);
        ASSERT_EQ(out.size(), 3u * static_cast<size_t>(c.words) * 2);
        for (uint64_t f = 0; f < 3; ++f)
            for (int w = 0; w < c.words; ++w) {
                // Byte offset of word w in frame f; with three words per frame, word 1 of frame 2
                // is at (2 * 3 + 1) * 2 = 14.
                const size_t at = (f * static_cast<uint64_t>(c.words) + static_cast<uint64_t>(w)) * 2;
                const uint16_t got = static_cast<uint16_t>(out[at] | out[at + 1] << 8);
                const uint64_t k = first + f;
                uint16_t want = SimFrameSource::HashWord(7, w, k);
                if (w == 0) want = static_cast<uint16_t>(k & 0xFFFF);
                if (w == 1 && c.words >= 2) want = static_cast<uint16_t>(k >> 16);
                EXPECT_EQ(got, want) << "frame " << k << " word " << w;
            }
    }
    // Recorders and words give different hashes.
    EXPECT_NE(SimFrameSource::HashWord(1, 2, 5), SimFrameSource::HashWord(2, 2, 5));
    EXPECT_NE(SimFrameSource::HashWord(1, 2, 5), SimFrameSource::HashWord(1, 3, 5));
}
