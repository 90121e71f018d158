// Cards by type and the named card sets.
#include "sim/SimCardSets.h"

#include "sim/SimExtUtil.h"

namespace qvsim {
namespace {

// Range texts of the GPS/inertial signal set, by channel index mod 56.
const char* const kGpsRanges[56] = {
    "2.55deg", "2.55deg", "2.55deg", "2.55m/s", "2.55m/s", "2.55m/s", "100m/s",   "100m/s",
    "100m/s",  "100m/s",  "100m/s",  "100m/s",  "100m",    "3000 km", "100m",     "3000 km",
    "100m",    "3000 km", "100m",    "3000 km", "360deg",  "360deg",  "60deg",    "60deg",
    "12n",     "20Ta",    "3200s",   "60m",     "60m",     "60m",     "100%",     "65534s",
    "127C",    "20000us", "500m",    "180deg",  "3.2767 1/m", "2.5G", "2.5G",     "2.5G",
    "2.5G",    "2.5G",    "2.5G",    "2.5G",    "2.5G",    "2.5G",    "320deg/s", "98deg/s",
    "98deg/s", "320deg/s", "98deg/s", "98deg/s", "320deg/s", "98deg/s", "98deg/s", "10sts",
};

// SimMakeCard starts each channel of a card that has filters at "OFF", so that text has to stay in
// this list.
const std::vector<std::string> kFilters = {"1kHz", "100Hz", "10Hz", "OFF"};

// What SimMakeCard needs to know about a card type. The channel count applies when the caller
// gives none, and initialRange should be one of ranges wherever that list is not empty.
struct TypeInfo {
    const char* name;
    const char* part;
    int channels;
    std::vector<std::string> ranges;
    std::vector<std::string> filters;
    const char* initialRange;
};

// An unlisted type gets a generic four-channel card instead of an error, so SimParseCardSet can
// accept any type from 0 to 255.
TypeInfo InfoOf(int type) {
    switch (type) {
    case 1: return {"VOLT", "QV580-VA8", 8, {"10V", "5V", "2V", "1V", "500mV", "200mV", "100mV"}, kFilters, "10V"};
    case 3: return {"STRAIN", "QV580-ST4", 4, {"20000uST", "10000uST", "5000uST", "2000uST", "1000uST"}, kFilters, "2000uST"};
    case 4: return {"TEMP", "QV580-TC4", 4, {"1000DEG", "500DEG", "200DEG"}, {}, "500DEG"};
    case 5: return {"FV", "QV580-FV6", 10, {"10Hz", "100Hz", "1kHz", "10kHz", "100kHz"}, {}, "1kHz"};
    case 6: return {"DI", "QV580-DI4", 4, {"10V", "5V"}, {}, "10V"};
    case 7: return {"BRIDGE", "QT27-BR4", 4, {"20mV", "10mV", "5mV", "2mV"}, kFilters, "10mV"};
    case 8: return {"GPS", "QV580-GPS", 64, {}, {}, ""};
    case 9: return {"VSTRAIN", "QV580-VS4", 4, {"10V", "1V", "5000uST", "2000uST"}, kFilters, "10V"};
    case 10: return {"CANQ", "QV580-CANQ", 16, {}, {}, ""};
    case 11: return {"CANP", "QV580-CANP", 16, {}, {}, ""};
    case 12: return {"CANFD", "QV580-CANFD", 16, {}, {}, ""};
    case 18: return {"ICP", "QV580-ICP4", 4, {"10V", "5V", "1V"}, kFilters, "10V"};
    case 19: return {"VSTRAIN", "QV580-VS4B", 4, {"10V", "1V", "5000uST", "2000uST"}, kFilters, "2000uST"};
    default: return {"CARD", "QV580-X", 4, {"10V"}, {}, "10V"};
    }
}

// Takes pairs of card type and channel count and numbers the positions from 1 in list order,
// leaving no gaps.
std::vector<SimSlot> Build(std::initializer_list<std::pair<int, int>> typesAndChannels) {
    std::vector<SimSlot> out;
    int pos = 1;
    for (auto [type, ch] : typesAndChannels) out.push_back(SimMakeCard(pos++, type, ch));
    return out;
}

}  // namespace

SimSlot SimMakeCard(int position, int cardType, int channels) {
    TypeInfo t = InfoOf(cardType);
    SimSlot s;
    s.position = position;
    s.id = 100 * position + cardType;
    s.cardType = cardType;
    s.name = t.name;
    s.partNumber = t.part;
    s.ranges = t.ranges;
    s.filters = t.filters;
    // Zero or a negative count selects the usual count of the type.
    int n = channels > 0 ? channels : t.channels;
    for (int c = 0; c < n; ++c) {
        SimChannel ch;
        ch.range = t.initialRange;
        ch.filter = t.filters.empty() ? "" : "OFF";
        ch.signal.kind = SimSignal::Kind::Sine;
        // Varies the signals so that neighbouring channels can be told apart: the amplitude climbs
        // from 6000 on channel 0 to 16500 on channel 7 and starts again at channel 8, while the
        // frequency cycles through 0.5, 1, 1.5 and 2.
        ch.signal.amplitude = 6000.0 + 1500.0 * (c % 8);
        ch.signal.frequency = 0.5 * (c % 4 + 1);
        // Replaces the empty initial range of this type. The table repeats after 56 entries, so
        // channel 56 gets "2.55deg" again.
        if (cardType == 8) ch.range = kGpsRanges[c % 56];
        // Rounding up favours strain: of 4 channels, 2 and 3 measure voltage; of 5, only 3 and 4;
        // a single channel stays on strain. "BAL" with "ALL" relies on these range texts to find
        // the strain channels.
        if (cardType == 19 && c >= (n + 1) / 2) ch.range = "10V";  // second half measures voltage
        // Items 0 and 1 are channels of their own, and pairs begin at item 2. With 10 items, 3, 5,
        // 7 and 9 are off and 6 stay on.
        if (cardType == 5 && c >= 3 && c % 2 == 1) ch.on = false;  // second items of channels 2 and up
        if (cardType == 5) ch.filter = "";
        s.channels.push_back(ch);
    }
    return s;
}

// Kept by hand in step with the branches of SimCardSetPreset; a new preset needs an entry in both.
std::vector<std::string> SimCardSetPresetNames() {
    return {"default", "mixed", "all", "fv", "can", "gps", "bridge", "type10"};
}

std::optional<std::vector<SimSlot>> SimCardSetPreset(std::string_view name) {
    if (name == "default") return SimRecorderConfig::DefaultCardSet();
    if (name == "mixed") return Build({{1, 8}, {3, 4}, {5, 10}, {7, 4}, {18, 4}, {19, 4}});
    if (name == "all")
        return Build({{1, 4}, {3, 4}, {4, 4}, {5, 10}, {6, 4}, {7, 4}, {8, 8}, {9, 4}, {10, 8}, {11, 8},
                      {12, 8}, {18, 4}, {19, 4}});
    if (name == "fv") {
        auto s = Build({{5, 10}, {5, 10}});
        // Second card: channels 2 to 5 count pulses, each a 32-bit sample on its first item.
        for (int item = 2; item < 10; item += 2) s[1].channels[item].kind = SimWordKind::Int32;
        return s;
    }
    if (name == "can") return Build({{1, 4}, {11, 16}, {10, 16}, {12, 16}});
    if (name == "gps") return Build({{8, 64}, {1, 4}});
    if (name == "bridge") {
        auto s = Build({{7, 4}, {19, 4}, {1, 2}, {7, 4}});
        // The card still occupies position 4 and keeps its channels; they are merely switched off.
        for (auto& ch : s[3].channels) ch.on = false;
        return s;
    }
    if (name == "type10") {
        auto s = Build({{1, 2}, {10, 16}, {10, 8}});
        // Leaves gaps between active items: of 16, items 0, 3, 6, 9, 12 and 15 are on.
        for (size_t k = 0; k < s[1].channels.size(); ++k) s[1].channels[k].on = k % 3 == 0;
        return s;
    }
    return std::nullopt;
}

// Reads the text line by line, collecting slots in the order written, and checks for clashing
// positions at the end. Any error discards the whole set. Text with no items gives an empty set,
// not nullopt.
std::optional<std::vector<SimSlot>> SimParseCardSet(std::string_view text, std::string* error) {
    std::vector<SimSlot> out;
    int lineNo = 0;
    // Captures lineNo by reference, so the message carries the line being read at the time of the
    // call. The error pointer may be null, in which case only the nullopt reports the failure.
    auto fail = [&](const std::string& msg) -> std::optional<std::vector<SimSlot>> {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + msg;
        return std::nullopt;
    };
    for (auto& raw : ext::Split(text, '\n')) {
        ++lineNo;
        std::string line = raw;
        size_t hash = line.find('#');
        // Cut before trimming, so a line holding just a comment becomes empty and is skipped. It
        // has been counted already, which keeps reported line numbers true to the text.
        if (hash != std::string::npos) line.erase(hash);
        line = ext::Trim(line);
        if (line.empty()) continue;
        std::vector<std::string> w;
        for (auto& t : ext::Split(line, ' '))
            if (!t.empty()) w.push_back(t);
        if (w[0] == "preset") {
            if (w.size() != 2) return fail("preset takes one name");
            auto p = SimCardSetPreset(w[1]);
            if (!p) return fail("unknown preset " + w[1]);
            // Preset slots keep their own positions, starting at 1, whatever lines came before.
            // Two presets in one text therefore clash and are refused by the check at the end.
            out.insert(out.end(), p->begin(), p->end());
        } else if (w[0] == "slot") {
            if (w.size() < 3) return fail("slot <position> <type> [<channels>] [id=<id>] [off]");
            auto pos = ext::ParseDec(w[1]);
            auto type = ext::ParseDec(w[2]);
            if (!pos || *pos < 1 || *pos > 18 || !type || *type < 0 || *type > 255)
                return fail("bad slot position or type");
            // Zero means no count was given and lets SimMakeCard choose the usual one; a written
            // count must be at least 1.
            long long channels = 0;
            std::optional<long long> id;
            bool off = false;
            // The optional words may come in any order, and if a count or id is repeated the last
            // one wins.
            for (size_t i = 3; i < w.size(); ++i) {
                if (ext::StartsWith(w[i], "id=")) {
                    id = ext::ParseDec(w[i].substr(3));
                    if (!id || *id < 0 || *id > 99999) return fail("bad id");
                } else if (w[i] == "off") {
                    off = true;
                } else {
                    auto n = ext::ParseDec(w[i]);
                    if (!n || *n < 1 || *n > 1024) return fail("bad channel count " + w[i]);
                    channels = *n;
                }
            }
            SimSlot s = SimMakeCard(static_cast<int>(*pos), static_cast<int>(*type), static_cast<int>(channels));
            // Must follow SimMakeCard, which derives an id from position and type that this
            // replaces.
            if (id) s.id = static_cast<int>(*id);
            // Applied to the finished card, so it also overrides the channels the type switches on
            // by default.
            if (off)
                for (auto& ch : s.channels) ch.on = false;
            out.push_back(s);
        } else {
            return fail("unknown item " + w[0]);
        }
    }
    // Waits until all lines are read, since a clash can lie between a preset and a slot line in
    // either order.
    for (size_t i = 0; i < out.size(); ++i)
        for (size_t j = i + 1; j < out.size(); ++j)
            if (out[i].position == out[j].position) {
                lineNo = 0;
                return fail("slot position " + std::to_string(out[i].position) + " used twice");
            }
    return out;
}

// Lists slots in the order given, without sorting by position. The first card of preset "fv" reads
// "slot 1: type 5 id 105 'QV580-FV6' 10 channels (6 on)".
std::vector<std::string> SimDescribeCardSet(const std::vector<SimSlot>& slots) {
    std::vector<std::string> out;
    for (const auto& s : slots) {
        int on = 0;
        for (const auto& c : s.channels) on += c.on ? 1 : 0;
        out.push_back("slot " + std::to_string(s.position) + ": type " + std::to_string(s.cardType) + " id " +
                      std::to_string(s.id) + " '" + s.partNumber + "' " + std::to_string(s.channels.size()) +
                      " channels (" + std::to_string(on) + " on)");
    }
    return out;
}

}  // namespace qvsim
