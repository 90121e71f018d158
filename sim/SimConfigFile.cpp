/*
 * Turns parsed JSON into recorder configurations and fault lists. Small typed readers check one
 * value each, and the object readers walk the keys and pass each value to them or to a nested
 * reader. Settings whose key is absent keep what the target held before, which is how defaults and
 * layered settings work. The first problem ends the reading: the function returns false with a
 * message in err, and the target may by then hold the keys read before it. Unknown keys are
 * errors, so a misspelt setting does not go unnoticed.
 */
#include "sim/SimConfigFile.h"

#include "sim/SimCardSets.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace qvsim {

// Binary mode keeps the bytes as they are, line ends included. An empty file is no error: it gives
// an empty text and true.
bool SimReadTextFile(const std::string& path, std::string& out, std::string& err) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        err = "cannot read " + path;
        return false;
    }
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

namespace {
// Accepts 3 and 3.0 but not 3.5, because floor changes the latter; infinity passes the floor test
// but fails the limits. The limits are compared as double before the cast, since casting a value
// that does not fit an integer is undefined. On failure out is left alone, and the message names
// the setting and its limits.
bool Int(const SimJson& v, const char* what, long long lo, long long hi, long long& out, std::string& err) {
    if (v.type != SimJson::Type::Number || std::isnan(v.num) || v.num != std::floor(v.num) ||
        v.num < static_cast<double>(lo) || v.num > static_cast<double>(hi)) {
        err = std::string(what) + ": whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + " expected";
        return false;
    }
    out = static_cast<long long>(v.num);
    return true;
}
// There is no conversion: a number or true where a text belongs is refused, and out keeps its
// value.
bool Str(const SimJson& v, const char* what, std::string& out, std::string& err) {
    if (v.type != SimJson::Type::String) {
        err = std::string(what) + ": text expected";
        return false;
    }
    out = v.str;
    return true;
}
bool Bool(const SimJson& v, const char* what, bool& out, std::string& err) {
    if (v.type != SimJson::Type::Bool) {
        err = std::string(what) + ": true or false expected";
        return false;
    }
    out = v.b;
    return true;
}
// Unlike Int it sets no limits and takes fractions and negative values; only NaN and infinity are
// refused.
bool Num(const SimJson& v, const char* what, double& out, std::string& err) {
    if (v.type != SimJson::Type::Number || !std::isfinite(v.num)) {
        err = std::string(what) + ": number expected";
        return false;
    }
    out = v.num;
    return true;
}
bool Strings(const SimJson& v, const char* what, std::vector<std::string>& out, std::string& err) {
    if (!v.isArray()) {
        err = std::string(what) + ": list of texts expected";
        return false;
    }
    // The new list replaces the old one instead of adding to it. If the third entry is not a text,
    // out is left with the first two.
    out.clear();
    for (const auto& e : v.arr) {
        std::string s;
        if (!Str(e, what, s, err)) return false;
        out.push_back(s);
    }
    return true;
}

// Changes only the fields whose keys are present: an object with just "frequency" keeps the kind,
// amplitude and offset that sig came with.
bool Signal(const SimJson& v, SimSignal& sig, std::string& err) {
    if (!v.isObject()) {
        err = "signal: object expected";
        return false;
    }
    for (const auto& [k, e] : v.obj) {
        if (k == "kind") {
            std::string s;
            if (!Str(e, "signal kind", s, err)) return false;
            if (s == "sine") sig.kind = SimSignal::Kind::Sine;
            else if (s == "ramp") sig.kind = SimSignal::Kind::Ramp;
            else if (s == "constant") sig.kind = SimSignal::Kind::Constant;
            else if (s == "counter") sig.kind = SimSignal::Kind::Counter;
            else { err = "signal kind: unknown " + s; return false; }
        } else if (k == "amplitude") { if (!Num(e, "amplitude", sig.amplitude, err)) return false; }
        else if (k == "offset") { if (!Num(e, "offset", sig.offset, err)) return false; }
        else if (k == "frequency") { if (!Num(e, "frequency", sig.frequency, err)) return false; }
        else { err = "signal: unknown key " + k; return false; }
    }
    return true;
}

// Range and filter are taken as free texts; they are not compared with the lists the slot offers.
// A nested "signal" object changes the channel's signal in place.
bool Channel(const SimJson& v, SimChannel& ch, std::string& err) {
    if (!v.isObject()) {
        err = "channel: object expected";
        return false;
    }
    for (const auto& [k, e] : v.obj) {
        if (k == "on") { if (!Bool(e, "on", ch.on, err)) return false; }
        else if (k == "kind") {
            std::string s;
            if (!Str(e, "kind", s, err)) return false;
            if (s == "int16") ch.kind = SimWordKind::Int16;
            else if (s == "int32") ch.kind = SimWordKind::Int32;
            else if (s == "float") ch.kind = SimWordKind::Float32;
            else { err = "kind: int16, int32 or float expected"; return false; }
        } else if (k == "range") { if (!Str(e, "range", ch.range, err)) return false; }
        else if (k == "filter") { if (!Str(e, "filter", ch.filter, err)) return false; }
        else if (k == "signal") { if (!Signal(e, ch.signal, err)) return false; }
        else { err = "channel: unknown key " + k; return false; }
    }
    return true;
}

bool Slot(const SimJson& v, int index, SimSlot& s, std::string& err) {
    if (!v.isObject()) {
        err = "slot: object expected";
        return false;
    }
    // Defaults from the place in the list, so the first slot gets position 1 and id 1; the
    // "position" and "id" keys override them separately. Two slots with the same position are not
    // detected here.
    s.position = index + 1;
    s.id = index + 1;
    long long n = 0;
    // -1 means that no "channelCount" was given, which differs from 0, a card without channels.
    long long count = -1;
    for (const auto& [k, e] : v.obj) {
        if (k == "position") { if (!Int(e, "position", 1, 18, n, err)) return false; s.position = static_cast<int>(n); }
        else if (k == "id") { if (!Int(e, "id", 0, 99999, n, err)) return false; s.id = static_cast<int>(n); }
        else if (k == "type") { if (!Int(e, "type", 0, 9999, n, err)) return false; s.cardType = static_cast<int>(n); }
        else if (k == "name") { if (!Str(e, "name", s.name, err)) return false; }
        else if (k == "partNumber") { if (!Str(e, "partNumber", s.partNumber, err)) return false; }
        else if (k == "ranges") { if (!Strings(e, "ranges", s.ranges, err)) return false; }
        else if (k == "filters") { if (!Strings(e, "filters", s.filters, err)) return false; }
        else if (k == "channelCount") { if (!Int(e, "channelCount", 0, 256, count, err)) return false; }
        else if (k == "channels") {
            if (!e.isArray()) { err = "channels: list expected"; return false; }
            s.channels.clear();
            for (const auto& c : e.arr) {
                SimChannel ch;
                // Starts from the first range and filter the slot holds at this point; the
                // channel's own keys are applied afterwards and win.
                if (!s.ranges.empty()) ch.range = s.ranges.front();
                if (!s.filters.empty()) ch.filter = s.filters.front();
                if (!Channel(c, ch, err)) return false;
                s.channels.push_back(ch);
            }
        } else { err = "slot: unknown key " + k; return false; }
    }
    // Done after the loop, so the count works on the final channel list wherever its key stands.
    // With two channels listed and a count of 4, two are added at 1.5 and 2 Hz, following the
    // pattern of the default voltage card.
    if (count >= 0) {
        while (static_cast<long long>(s.channels.size()) < count) {
            SimChannel ch;
            if (!s.ranges.empty()) ch.range = s.ranges.front();
            if (!s.filters.empty()) ch.filter = s.filters.front();
            ch.signal.frequency = 0.5 * static_cast<double>(s.channels.size() + 1);
            s.channels.push_back(ch);
        }
        // After the padding this can only shorten the list: three channels with a count of 1 keep
        // the first, and a count of 0 removes them all.
        s.channels.resize(static_cast<size_t>(count));
    }
    return true;
}

// Runs once for the whole document and again for a recorder's own entry, so it must not reset
// settings that v does not name. Keys are applied in the order v.obj yields them; as "slots" and
// "cardSet" both replace the card set, the later of the two stays.
bool ApplyObject(const SimJson& v, SimRecorderConfig& cfg, std::string& err) {
    if (!v.isObject()) {
        err = "configuration: object expected";
        return false;
    }
    long long n = 0;
    for (const auto& [k, e] : v.obj) {
        if (k == "rateCode") { if (!Int(e, "rateCode", 0, 45, n, err)) return false; cfg.rateCode = static_cast<int>(n); }
        else if (k == "maxLinks") { if (!Int(e, "maxLinks", 1, 64, n, err)) return false; cfg.maxLinks = static_cast<int>(n); }
        else if (k == "armDelayMs") { if (!Int(e, "armDelayMs", 0, 600000, n, err)) return false; cfg.armDelay = std::chrono::milliseconds(n); }
        else if (k == "paced") { if (!Bool(e, "paced", cfg.paced, err)) return false; }
        else if (k == "speed") {
            // Written as !(num > 0) so that NaN is refused too; the upper limit also shuts out
            // infinity.
            if (e.type != SimJson::Type::Number || !(e.num > 0.0) || e.num > 1.0e6) { err = "speed: a number above 0 expected"; return false; }
            cfg.speed = e.num;
        }
        else if (k == "framesPerBlock") { if (!Int(e, "framesPerBlock", 0, 1000000, n, err)) return false; cfg.framesPerBlock = static_cast<int>(n); }
        else if (k == "pattern") {
            std::string s;
            if (!Str(e, "pattern", s, err)) return false;
            if (s == "counter") cfg.pattern = SimPattern::Counter;
            else if (s == "signals") cfg.pattern = SimPattern::Signals;
            else if (s == "framehash") cfg.pattern = SimPattern::FrameHash;
            else { err = "pattern: counter, signals or framehash expected"; return false; }
        } else if (k == "hashId") { if (!Int(e, "hashId", 0, 255, n, err)) return false; cfg.hashId = static_cast<int>(n);
        } else if (k == "syncGroup") { if (!Str(e, "syncGroup", cfg.syncGroup, err)) return false;
        } else if (k == "model") { if (!Str(e, "model", cfg.model, err)) return false; }
        else if (k == "version") { if (!Str(e, "version", cfg.version, err)) return false; }
        else if (k == "slots") {
            if (!e.isArray()) { err = "slots: list expected"; return false; }
            if (e.arr.size() > 18) { err = "slots: at most 18"; return false; }
            // Collected apart and moved in only when every slot was read, so a bad slot leaves the
            // previous card set whole. An empty list is valid and gives a recorder without cards.
            std::vector<SimSlot> slots;
            for (size_t i = 0; i < e.arr.size(); ++i) {
                SimSlot s;
                if (!Slot(e.arr[i], static_cast<int>(i), s, err)) return false;
                slots.push_back(std::move(s));
            }
            cfg.slots = std::move(slots);
        } else if (k == "cardSet") {  // a named card set (sim/SimCardSets.h)
            std::string name;
            if (!Str(e, "cardSet", name, err)) return false;
            auto preset = SimCardSetPreset(name);
            if (!preset) { err = "cardSet: unknown card set " + name; return false; }
            cfg.slots = std::move(*preset);
        } else if (k == "recorders" || k == "faults" || k == "card") {
            // handled by the caller
        } else {
            err = "unknown key " + k;
            return false;
        }
    }
    return true;
}
}  // namespace

// Settings of the whole document come first and the recorder's own entry second, so the entry wins
// where both name a key. With "rateCode" 9 at the top and 12 in recorders[1], recorder 1 gets 12
// and the others 9, unless their entries say otherwise. A "slots" list in the entry replaces the
// common one; the two are not merged.
bool SimApplyConfig(const SimJson& doc, int recorderIndex, SimRecorderConfig& cfg, std::string& err) {
    if (!ApplyObject(doc, cfg, err)) return false;
    if (const SimJson* r = doc.get("recorders")) {
        if (!r->isArray()) {
            err = "recorders: list expected";
            return false;
        }
        // An index beyond the list is no error: that recorder runs with the common settings alone.
        if (recorderIndex >= 0 && static_cast<size_t>(recorderIndex) < r->arr.size()) {
            if (!ApplyObject(r->arr[static_cast<size_t>(recorderIndex)], cfg, err)) {
                // The prefix tells which entry is wrong, as in "recorders[1]: rateCode: whole
                // number from 0 to 45 expected".
                err = "recorders[" + std::to_string(recorderIndex) + "]: " + err;
                return false;
            }
        }
    }
    return true;
}

// Fills out on top of the values it came with, so the caller should pass a fresh one for each
// fault. "kind" is the one required key.
bool SimParseFault(const SimJson& item, SimProgramFault& out, std::string& err) {
    if (!item.isObject()) {
        err = "fault: object expected";
        return false;
    }
    bool haveKind = false;
    long long n = 0;
    for (const auto& [k, e] : item.obj) {
        if (k == "kind") {
            std::string s;
            if (!Str(e, "kind", s, err)) return false;
            auto kind = SimFaultKindFromName(s);
            if (!kind) { err = "fault kind: unknown " + s; return false; }
            out.fault.kind = *kind;
            haveKind = true;
        } else if (k == "recorder") { if (!Int(e, "recorder", 0, 1000, n, err)) return false; out.recorder = static_cast<int>(n); }
        else if (k == "prefix") { if (!Str(e, "prefix", out.fault.prefix, err)) return false; }
        else if (k == "nth") { if (!Int(e, "nth", 0, 2147483647LL, n, err)) return false; out.fault.nth = static_cast<int>(n); }
        else if (k == "from") {
            // Sets the same nth field as "nth" but starts at 1, and also marks the fault as
            // lasting from that count on, which is why once is cleared with it.
            if (!Int(e, "from", 1, 2147483647LL, n, err)) return false;
            out.fault.nth = static_cast<int>(n);
            out.fault.fromNth = true;
            out.fault.once = false;
        }
        else if (k == "once") { if (!Bool(e, "once", out.fault.once, err)) return false; }
        else if (k == "delayMs") { if (!Int(e, "delayMs", 0, 3600000, n, err)) return false; out.fault.delay = std::chrono::milliseconds(n); }
        else if (k == "text") { if (!Str(e, "text", out.fault.text, err)) return false; }
        else if (k == "count") { if (!Int(e, "count", 0, 0xFFFFFFFFLL, n, err)) return false; out.fault.count = n; }
        else { err = "fault: unknown key " + k; return false; }
    }
    // Checked after the loop because the keys may come in any order.
    if (!haveKind) {
        err = "fault: \"kind\" missing";
        return false;
    }
    return true;
}

// Takes either a bare list or an object with a "faults" list; without that key there is nothing to
// do and the result is true. Faults are added to what out already holds, and those read before a
// bad entry stay in it, so a caller should not use out after false.
bool SimParseFaults(const SimJson& doc, std::vector<SimProgramFault>& out, std::string& err) {
    const SimJson* list = doc.isArray() ? &doc : doc.get("faults");
    if (!list) return true;
    if (!list->isArray()) {
        err = "faults: list expected";
        return false;
    }
    for (size_t i = 0; i < list->arr.size(); ++i) {
        SimProgramFault f;
        if (!SimParseFault(list->arr[i], f, err)) {
            // Counts from 0: a third entry without a kind gives the message faults[2]: fault:
            // "kind" missing.
            err = "faults[" + std::to_string(i) + "]: " + err;
            return false;
        }
        out.push_back(std::move(f));
    }
    return true;
}

}  // namespace qvsim
