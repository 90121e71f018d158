/*
 * Turns the JSON description of a memory card into a SimCardPreload and, as a separate step,
 * carries that out on a SimCardStore. Parsing runs top down: SimParseCardConfig picks the object
 * that applies, CardObject goes through its keys, and Recording, Voice and Time read the nested
 * parts, with WholeNumber and Text checking single values. Each parser returns false with a
 * message in err, and its caller returns at once, so the first bad entry ends the parse. Unknown
 * keys inside the card description are errors, which keeps a misspelt key from being ignored.
 */
#include "sim/SimCardConfig.h"

#include <cmath>

namespace qvsim {

namespace {

// Both bounds are inclusive, and out is written only on success. Callers choose bounds that fit
// their target type, which is what makes their casts from double exact.
bool WholeNumber(const SimJson& v, const std::string& what, double lo, double hi, double& out, std::string& err) {
    if (v.type != SimJson::Type::Number || !std::isfinite(v.num) || v.num != std::floor(v.num) || v.num < lo ||
        v.num > hi) {
        err = what + ": whole number from " + std::to_string(static_cast<long long>(lo)) + " to " +
              std::to_string(static_cast<long long>(hi)) + " expected";
        return false;
    }
    out = v.num;
    return true;
}

bool Text(const SimJson& v, const std::string& what, std::string& out, std::string& err) {
    if (v.type != SimJson::Type::String) {
        err = what + ": text expected";
        return false;
    }
    out = v.str;
    return true;
}

// The arrays lo, hi and fields run parallel to the JSON list, so element 1 is checked against 1 to
// 12 and stored as the month. Fields are stored one at a time; a bad later element leaves the
// earlier ones already changed.
bool Time(const SimJson& v, SimCardTime& t, std::string& err) {
    if (!v.isArray() || v.arr.size() != 6) {
        err = "time: [year, month, day, hour, minute, second] expected";
        return false;
    }
    const double lo[6] = {1980, 1, 1, 0, 0, 0};
    const double hi[6] = {2107, 12, 31, 23, 59, 59};
    int* fields[6] = {&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second};
    for (size_t i = 0; i < 6; ++i) {
        double d = 0;
        if (!WholeNumber(v.arr[i], "time", lo[i], hi[i], d, err)) return false;
        *fields[i] = static_cast<int>(d);
    }
    return true;
}

bool Voice(const SimJson& v, std::pair<std::string, std::string>& memo, std::string& err) {
    if (!v.isObject()) {
        err = "voiceMemos: objects expected";
        return false;
    }
    // Used when "samples" is left out; the name has no such default and must be given.
    double samples = 11025;
    for (const auto& [k, e] : v.obj) {
        if (k == "name") {
            if (!Text(e, "voice memo name", memo.first, err)) return false;
        } else if (k == "samples") {
            if (!WholeNumber(e, "samples", 0, 100000000, samples, err)) return false;
        } else {
            err = "voice memo: unknown key " + k;
            return false;
        }
    }
    if (memo.first.empty()) {
        err = "voice memo: \"name\" missing";
        return false;
    }
    // The wave is made after the loop because the keys may come in any order, and the sample count
    // is final only here.
    memo.second = SimMakeWave(static_cast<size_t>(samples));
    return true;
}

bool Recording(const SimJson& v, SimCardRecordingSpec& spec, std::string& err) {
    if (!v.isObject()) {
        err = "recordings: objects expected";
        return false;
    }
    bool channelsGiven = false;
    double d = 0;
    for (const auto& [k, e] : v.obj) {
        if (k == "folder") {
            if (!Text(e, "folder", spec.folder, err)) return false;
        } else if (k == "base") {
            if (!Text(e, "base", spec.base, err)) return false;
        } else if (k == "channels") {
            if (!WholeNumber(e, "channels", 1, 100, d, err)) return false;
            spec.channels = static_cast<int>(d);
            // Remembers that the key was present, which the value of spec.channels alone cannot
            // show. The comparison with "types" below depends on it.
            channelsGiven = true;
        } else if (k == "types") {
            if (!e.isArray() || e.arr.empty() || e.arr.size() > 100) {
                err = "types: list of 1 to 100 sample types expected";
                return false;
            }
            // The given list replaces whatever spec.types held, rather than adding to it.
            spec.types.clear();
            for (const auto& t : e.arr) {
                if (!WholeNumber(t, "types", 0, 4, d, err)) return false;
                spec.types.push_back(static_cast<int>(d));
            }
        } else if (k == "rows") {
            // Whole numbers up to 1e12 are held exactly by a double, so the cast to uint64_t loses
            // nothing.
            if (!WholeNumber(e, "rows", 0, 1e12, d, err)) return false;
            spec.rows = static_cast<uint64_t>(d);
        } else if (k == "rateHz") {
            // Unlike the counts, the rate may be fractional: 0.5 passes, 0 does not.
            if (e.type != SimJson::Type::Number || !std::isfinite(e.num) || e.num <= 0) {
                err = "rateHz: number above 0 expected";
                return false;
            }
            spec.rateHz = e.num;
        } else if (k == "voiceMemos") {
            if (!e.isArray()) {
                err = "voiceMemos: list expected";
                return false;
            }
            for (const auto& m : e.arr) {
                std::pair<std::string, std::string> memo;
                if (!Voice(m, memo, err)) return false;
                spec.voiceMemos.push_back(std::move(memo));
            }
        } else if (k == "time") {
            if (!Time(e, spec.time, err)) return false;
        } else {
            err = "recording: unknown key " + k;
            return false;
        }
    }
    // Done after the loop so that key order does not matter. Types [0, 2, 4] alone set channels to
    // 3; together with "channels": 2 they are refused.
    if (!spec.types.empty()) {
        if (channelsGiven && static_cast<size_t>(spec.channels) != spec.types.size()) {
            err = "recording " + spec.base + ": \"channels\" and \"types\" disagree";
            return false;
        }
        spec.channels = static_cast<int>(spec.types.size());
    }
    return true;
}

bool CardObject(const SimJson& v, SimCardPreload& out, std::string& err) {
    if (!v.isObject()) {
        err = "card: object expected";
        return false;
    }
    for (const auto& [k, e] : v.obj) {
        if (k == "present") {
            if (e.type != SimJson::Type::Bool) {
                err = "present: true or false expected";
                return false;
            }
            // Without this key the optional stays unset, which SimApplyCardPreload takes as
            // leaving the card's own setting alone.
            out.present = e.b;
        } else if (k == "folders") {
            if (!e.isArray()) {
                err = "folders: list expected";
                return false;
            }
            for (const auto& f : e.arr) {
                std::string s;
                if (!Text(f, "folders", s, err)) return false;
                out.folders.push_back(s);
            }
        } else if (k == "recordings") {
            if (!e.isArray()) {
                err = "recordings: list expected";
                return false;
            }
            for (const auto& r : e.arr) {
                SimCardRecordingSpec spec;
                if (!Recording(r, spec, err)) return false;
                out.recordings.push_back(std::move(spec));
            }
        } else if (k == "files") {
            if (!e.isArray()) {
                err = "files: list expected";
                return false;
            }
            for (const auto& f : e.arr) {
                if (!f.isObject()) {
                    err = "files: objects expected";
                    return false;
                }
                // Only the path is required; an entry without "text" describes an empty file.
                std::pair<std::string, std::string> file;
                for (const auto& [fk, fe] : f.obj) {
                    if (fk == "path") {
                        if (!Text(fe, "file path", file.first, err)) return false;
                    } else if (fk == "text") {
                        if (!Text(fe, "file text", file.second, err)) return false;
                    } else {
                        err = "file: unknown key " + fk;
                        return false;
                    }
                }
                if (file.first.empty()) {
                    err = "file: \"path\" missing";
                    return false;
                }
                out.files.push_back(std::move(file));
            }
        } else {
            err = "card: unknown key " + k;
            return false;
        }
    }
    return true;
}

}  // namespace

// Clears out first, so nothing from an earlier parse survives. A document without a card
// description is a success with an empty preload. On failure, out may hold the entries read before
// the bad one.
bool SimParseCardConfig(const SimJson& doc, int recorderIndex, SimCardPreload& out, std::string& err) {
    out = SimCardPreload{};
    if (!doc.isObject()) return true;
    const SimJson* card = doc.get("card");
    if (const SimJson* r = doc.get("recorders")) {
        // An index outside the list, including a negative one, falls back to the top-level card.
        // The sign test must come before the cast to size_t, which would turn -1 into a huge
        // value.
        if (r->isArray() && recorderIndex >= 0 && static_cast<size_t>(recorderIndex) < r->arr.size()) {
            const SimJson& mine = r->arr[static_cast<size_t>(recorderIndex)];
            // Only the pointer is switched, so the two descriptions are never merged: a recorder's
            // own card without "folders" gets none from the top level.
            if (mine.isObject() && mine.get("card")) card = mine.get("card");
        }
    }
    if (!card) return true;
    if (!CardObject(*card, out, err)) {
        err = "card: " + err;
        return false;
    }
    return true;
}

// Works in the order presence, folders, recordings, files, and stops at the first entry the card
// refuses. Nothing is rolled back, so entries added before the failure remain on the card.
bool SimApplyCardPreload(SimCardStore& card, const SimCardPreload& preload, std::string& err) {
    if (preload.present) card.updateOptions([&](SimCardOptions& o) { o.present = *preload.present ? 1 : 0; });
    for (const auto& f : preload.folders)
        if (!card.addFolder(f)) {
            err = "card: folder " + f + " cannot be made";
            return false;
        }
    for (const auto& r : preload.recordings)
        if (!card.addRecording(r)) {
            err = "card: recording " + (r.folder.empty() ? "" : r.folder + "\\") + r.base + " cannot be added";
            return false;
        }
    for (const auto& [path, text] : preload.files)
        if (!card.addFile(path, text)) {
            err = "card: file " + path + " cannot be added";
            return false;
        }
    return true;
}

}  // namespace qvsim
