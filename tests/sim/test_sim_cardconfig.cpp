// The memory card's contents from the simulator program's configuration, and card
// recordings with per-channel sample types.
#include "sim/SimCardConfig.h"
#include "sim/SimConfigFile.h"
#include "sim/SimRecorder.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qvsim;

namespace {

// Turns JSON card descriptions into a preload, applies the preload to a card store and checks the
// files that result. Parsing and applying are separate steps with their own failures: the parser
// refuses bad keys and values, and the store refuses a path it cannot accept. The header checks
// split the text at each CRLF and compare whole lines, so text after the last CRLF is not seen.
// The last test takes its JSON from a file and runs it through the recorder configuration as well.
std::vector<std::string> ConfigLines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2)
        out.push_back(text.substr(start, p - start));
    return out;
}

// Matches the complete line, so a line with extra fields at its end does not count.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
// the caller still gets the preload, perhaps incomplete. The recorder index picks the entry in
// "recorders".
SimCardPreload Parse(const std::string& json, int recorder = 0) {
    SimJson doc;
    std::string err;
    EXPECT_TRUE(SimJson::Parse(json, doc, err)) << err;
    SimCardPreload p;
    EXPECT_TRUE(SimParseCardConfig(doc, recorder, p, err)) << err;
    return p;
}

}  // namespace

TEST(SimCardConfig, RecordingsInSubFoldersWithTypesAndVoiceMemos) {
    const SimCardPreload p = Parse(R"({
      "card": {
        "folders": ["EMPTY"],
        "recordings": [
          { "base": "TEST0001", "rows": 10, "voiceMemos": [ { "name": "TEST0001_1.wav", "samples": 100 } ] },
          { "folder": "DATA\\SUB", "base": "TEST0002", "types": [0, 1, 2, 3, 4], "rows": 7,
            "time": [2023, 12, 24, 18, 0, 2] }
        ],
        "files": [ { "path": "README.TXT", "text": "hello" } ]
      }
    })");
    ASSERT_EQ(p.recordings.size(), 2u);
    SimCardStore card;
    std::string err;
    ASSERT_TRUE(SimApplyCardPreload(card, p, err)) << err;
    // Recordings come first, in their given order, each as header, data and then memos; loose
    // files follow. Without a folder a recording goes into DATA.
    EXPECT_EQ(card.paths(), (std::vector<std::string>{"DATA\\TEST0001.hdr", "DATA\\TEST0001.dat",
                                                      "DATA\\TEST0001_1.wav", "DATA\\SUB\\TEST0002.hdr",
                                                      "DATA\\SUB\\TEST0002.dat", "README.TXT"}));
    // An empty folder is not among the paths, so it needs its own check.
    EXPECT_TRUE(card.exists("EMPTY"));
    // Two INT16 channels by default; 1 + 1 + 2 + 2 + 2 words for the typed one.
    EXPECT_EQ(card.fileSize("DATA\\TEST0001.dat"), 10u * 2 * 2);
    // 7 rows of 8 words at 2 bytes each make 112 bytes.
    EXPECT_EQ(card.fileSize("DATA\\SUB\\TEST0002.dat"), 7u * 8 * 2);

    auto L = ConfigLines(*card.readFile("DATA\\SUB\\TEST0002.hdr"));
    // Types 2, 3 and 4 take two words, so those channels get a second series marked (2), and 5
    // channels become 8 series.
    EXPECT_TRUE(HasLine(L, "SERIES CH_10,CH_11,CH_12,CH_12(2),CH_13,CH_13(2),CH_14,CH_14(2)"));
    EXPECT_TRUE(HasLine(L, "NUM_SERIES 8"));
    EXPECT_TRUE(HasLine(L, "DATE 12-24-2023"));
    for (int ch = 0; ch < 5; ++ch)
        EXPECT_TRUE(HasLine(L, "CH1" + std::to_string(ch) + " RANGE=10V,FILTER=OFF,NAME=1-" + std::to_string(ch + 1) +
                                   ",MIN=-10.000,MAX=10.000,FMT=" + std::to_string(ch)));
    // The second word's line stops after NAME; MIN, MAX and FMT stand only on the channel's first
    // line.
    EXPECT_TRUE(HasLine(L, "CH12(2) RANGE=10V,FILTER=OFF,NAME=1-3"));
    EXPECT_TRUE(HasLine(L, "CH14(2) RANGE=10V,FILTER=OFF,NAME=1-5"));
    // Type 1 fits in one word, so there must be no second line for it.
    EXPECT_FALSE(HasLine(L, "CH11(2) RANGE=10V,FILTER=OFF,NAME=1-2"));

    auto wav = card.readFile("DATA\\TEST0001_1.wav");
    ASSERT_TRUE(wav);
    // A 44-byte WAV header, then one byte for each of the 100 samples.
    EXPECT_EQ(wav->size(), 44u + 100u);
    EXPECT_EQ(wav->substr(0, 4), "RIFF");
    // Bytes 4 to 7 hold the RIFF size and are skipped here.
    EXPECT_EQ(wav->substr(8, 8), "WAVEfmt ");
    auto H = ConfigLines(*card.readFile("DATA\\TEST0001.hdr"));
    EXPECT_TRUE(HasLine(H, "MARK 10,10:00:00,TEST0001_1.wav,memo 0"));
    EXPECT_EQ(card.readFile("README.TXT"), "hello");
}

TEST(SimCardConfig, RecorderEntryReplacesTheCommonCard) {
    // Recorder 0 has an empty entry and falls back to the common card. Recorder 1 brings its own
    // card, which replaces the common one whole instead of merging with it.
    const std::string json = R"({
      "card": { "recordings": [ { "base": "COMMON" } ] },
      "recorders": [ {}, { "card": { "present": false } } ]
    })";
    SimCardPreload first = Parse(json, 0);
    ASSERT_EQ(first.recordings.size(), 1u);
    EXPECT_FALSE(first.present);
    SimCardPreload second = Parse(json, 1);
    EXPECT_TRUE(second.recordings.empty());
    // Tells whether the key was given, not its value: it is set here although the JSON says false,
    // and unset for the first recorder.
    ASSERT_TRUE(second.present);
    SimCardStore card;
    std::string err;
    ASSERT_TRUE(SimApplyCardPreload(card, second, err));
    EXPECT_EQ(card.options().present, 0u);
    // A configuration without a card section gives an empty preload, not an error.
    EXPECT_TRUE(Parse(R"({"rateCode": 9})").empty());
}

TEST(SimCardConfig, BadEntriesAreNamed) {
    // Each error is a fragment the message must contain, so the user can find the bad entry. Type
    // 5 lies past the highest type, 4, and two types cannot describe three channels.
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"card": {"recordings": [{"types": [0, 5]}]}})", "types"},
        {R"({"card": {"recordings": [{"types": [0, 2], "channels": 3}]}})", "disagree"},
        {R"({"card": {"recordings": [{"rateHz": 0}]}})", "rateHz"},
        {R"({"card": {"recordings": [{"colour": 1}]}})", "unknown key colour"},
        {R"({"card": {"voice": []}})", "unknown key voice"},
        {R"({"card": {"recordings": [{"voiceMemos": [{"samples": 3}]}]}})", "name"},
        {R"({"card": {"recordings": [{"time": [2024, 13, 1, 0, 0, 0]}]}})", "time"},
        {R"({"card": {"files": [{"text": "x"}]}})", "path"},
        {R"({"card": []})", "object"},
    };
    for (const auto& c : cases) {
        SimJson doc;
        std::string err;
        // The text must be valid JSON, so that the refusal below comes from the card parser.
        ASSERT_TRUE(SimJson::Parse(c.json, doc, err)) << c.json;
        SimCardPreload p;
        EXPECT_FALSE(SimParseCardConfig(doc, 0, p, err)) << c.json;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.json << " -> " << err;
    }
    // A path the card refuses fails when it is applied.
    SimCardPreload p;
    // Put straight into the preload, so the store alone has to refuse the step to the parent
    // folder.
    p.files.push_back({"..\\x.txt", "x"});
    SimCardStore card;
    std::string err;
    EXPECT_FALSE(SimApplyCardPreload(card, p, err));
    EXPECT_NE(err.find("..\\x.txt"), std::string::npos);
}

TEST(SimCardConfig, RunScriptRecordersCarryRecordings) {
    std::string text, err;
    ASSERT_TRUE(SimReadTextFile(QV_RUN_RECORDERS, text, err)) << err;
    SimJson doc;
    ASSERT_TRUE(SimJson::Parse(text, doc, err)) << err;
    for (int r = 0; r < 2; ++r) {
        // The configuration is laid over the defaults. The same document goes to both parsers, so
        // each must accept the keys meant for the other.
        SimRecorderConfig cfg = SimRecorder::DefaultConfig();
        ASSERT_TRUE(SimApplyConfig(doc, r, cfg, err)) << err;
        SimCardPreload p;
        ASSERT_TRUE(SimParseCardConfig(doc, r, p, err)) << err;
        SimCardStore card;
        ASSERT_TRUE(SimApplyCardPreload(card, p, err)) << err;
        const auto paths = card.paths();
        // Only these five paths are required; further files on the card do not fail the test.
        for (const char* path : {"DATA\\TEST0001.hdr", "DATA\\TEST0001.dat", "DATA\\TEST0001_1.wav",
                                 "DATA\\SUB\\TEST0002.hdr", "DATA\\SUB\\TEST0002.dat"})
            EXPECT_NE(std::find(paths.begin(), paths.end(), path), paths.end()) << r << " " << path;
    }
}
