// "GSN", "GSI", "GCI", "SCI", "INQ", "CRD", "CAQ": the recorder's slots and channel conditions.
#include "sim/SimInventory.h"

#include "sim/SimCardStore.h"
#include "sim/SimCommandRegistry.h"
#include "sim/SimExtUtil.h"
#include "sim/SimPassThrough.h"
#include "sim/SimRecorder.h"
#include "sim/SimState.h"

#include <algorithm>
#include <mutex>

namespace qvsim {
namespace {

// Keyed by position rather than config index, so the order of the config list does not matter to
// the stored extras.
struct InventoryState {
    std::map<int, SimSlotExtra> slots;  // by slot position
};

// Config indexes in slot-position order.
std::vector<int> SlotOrder(const SimState& s) {
    std::vector<int> order(s.config.slots.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // Sorts indexes and leaves the config list alone: positions 3, 1, 2 give the order 1, 2, 0.
    // The stable sort lets slots with equal positions keep their config order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return s.config.slots[a].position < s.config.slots[b].position; });
    return order;
}

// A comma would split a reply field in two, and control bytes include the 0x01 that separates
// inquiry items, so both become blanks. The cast keeps bytes from 0x80 up from counting as
// negative where char is signed.
std::string NoCommas(std::string s) {
    for (char& c : s)
        if (c == ',' || static_cast<unsigned char>(c) < 0x20) c = ' ';
    return s;
}

// Puts the condition fields back to the defaults of the card type and sizes the channel list to
// the card. The inquiry overrides are left untouched.
void InitExtra(SimSlotExtra& x, const SimSlot& slot) {
    x.cardType = slot.cardType;
    x.channelCount = slot.channels.size();
    x.channels.assign(slot.channels.size(), SimChannelExtra{});
    x.bof.clear();
    if (slot.cardType == 7) x.bof = {"120", "350", "1000"};
    for (size_t c = 0; c < slot.channels.size(); ++c) {
        auto& e = x.channels[c];
        switch (slot.cardType) {
        case 5:
            e.f13 = "MG";
            // The mode text has to agree with the word kind the channel streams; OnSci keeps the
            // same pairing in the other direction.
            e.f16 = slot.channels[c].kind == SimWordKind::Int16 ? "FR" : "PL";
            e.f14 = 1;
            e.f15 = 1;
            break;
        case 7:
            e.f13 = x.bof.front();
            break;
        case 18:
            e.f14 = 1;
            break;
        default:
            break;
        }
    }
}

// Values of a range-list item derived from the card's ranges; "0" when none apply.
std::string JoinOrZero(const std::vector<std::string>& v) { return v.empty() ? "0" : ext::Join(v, ","); }

// Looks at the characters only, not at the form of the number, so "1.2.3" passes while an empty
// string does not.
bool IsNumberRun(std::string_view s, std::string_view extra) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || extra.find(c) != std::string_view::npos)) return false;
    return true;
}

// Drops the coupling prefix so that "ICP_5V" and "5V" yield the same voltage item.
std::string StripPrefix(const std::string& r) {
    if (ext::StartsWith(r, "ICP_")) return r.substr(4);
    if (ext::StartsWith(r, "DC_")) return r.substr(3);
    return r;
}

// Builds an item's values from the card set when no override exists. A key it does not know yields
// "0", not a failure.
std::string DerivedItem(const SimSlot& slot, const SimSlotExtra& x, const std::string& key) {
    std::vector<std::string> vals;
    if (key == "PN") return slot.partNumber.empty() ? "QV-" + ext::Dec(slot.cardType) : NoCommas(slot.partNumber);
    if (key == "TY") return ext::Hex(static_cast<unsigned>(slot.cardType), 2);
    if (key == "NCH") return ext::Dec(static_cast<long long>(slot.channels.size()));
    if (key == "RV" || key == "RV1" || key == "RV2") {
        for (const auto& r0 : slot.ranges) {
            std::string r = StripPrefix(r0);
            // The multiplier letter stays and only the V goes: "DC_10V" gives "10" and "500mV"
            // gives "500m". Ranges in other units are passed over.
            if (r.size() >= 2 && r.back() == 'V' && IsNumberRun(std::string_view(r).substr(0, r.size() - 1), "kKmM"))
                vals.push_back(r.substr(0, r.size() - 1));
        }
        return JoinOrZero(vals);
    }
    if (key == "RS") {
        // The number is divided by 1000, so "2000uST" is reported as 2.
        for (const auto& r : slot.ranges)
            if (r.size() > 3 && ext::EndsWithNoCase(r, "uST") && IsNumberRun(std::string_view(r).substr(0, r.size() - 3), ""))
                vals.push_back(ext::Shortest(ext::LeadingNumber(r).value_or(0.0) / 1000.0));
        return JoinOrZero(vals);
    }
    if (key == "RG") {
        for (const auto& r : slot.ranges)
            if (r.size() > 3 && ext::EndsWithNoCase(r, "DEG")) vals.push_back(r.substr(0, r.size() - 3));
        return JoinOrZero(vals);
    }
    if (key == "RF") {
        // Frequency ranges in two groups, each after a group header (the first and fourth values).
        std::vector<std::string> hz;
        for (const auto& r : slot.ranges)
            if (r.size() > 2 && ext::EndsWithNoCase(r, "Hz")) hz.push_back(r.substr(0, r.size() - 2));
        if (hz.empty()) return "0";
        // The second header comes before the third range, or at the end when there are fewer.
        // Ranges 10Hz, 100Hz and 1kHz give "1,10,100,2,1k"; the first two alone give "1,10,100,2".
        vals.push_back("1");
        for (size_t i = 0; i < hz.size(); ++i) {
            if (i == 2) vals.push_back("2");
            vals.push_back(hz[i]);
        }
        if (hz.size() < 3) vals.push_back("2");
        return ext::Join(vals, ",");
    }
    if (key == "CF") {
        for (const auto& f : slot.filters) vals.push_back(NoCommas(f));
        return JoinOrZero(vals);
    }
    if (key == "BOF") return ext::Join(x.bof, ",");
    return "0";
}

std::string FormatCondition(const SimChannel& ch, const SimChannelExtra& e) {
    // This order is the field order on the wire and must stay in step with the indexes f[0] to
    // f[15] in OnSci, or a condition read with GCI could not be written back with SCI.
    std::vector<std::string> f = {
        ch.on ? "1" : "0", ch.range, ch.filter, e.f4,
        ext::Shortest(e.level1), e.dir1, ext::Shortest(e.level2), e.dir2,
        ext::Dec(e.f9), ext::Shortest(e.f10), ext::Shortest(e.f11), ext::Shortest(e.f12),
        e.f13, ext::Dec(e.f14), ext::Dec(e.f15), e.f16,
    };
    return ext::Join(f, ",");
}

// ---------------------------------------------------------------- handlers

SimReply OnGsn(SimContext& c) {
    SimCardStoreOfLocked(c.state);  // a link is opening: the card receives recordings from now on
    // The count is sent in hex, whereas GSI reads its index as decimal.
    return SimReply::Text(ext::Hex(c.state.config.slots.size()));
}

SimReply OnGsi(SimContext& c) {
    auto i = ext::ParseDec(c.command.args);
    if (!c.command.hasArgs || !i || *i < 0) return SimReply::Ng();
    auto order = SlotOrder(c.state);
    // The index is zero-based in position order, so index 0 is the card that INQ calls slot number
    // 1.
    if (*i >= static_cast<long long>(order.size())) return SimReply::Ng();
    const SimSlot& s = c.state.config.slots[order[*i]];
    std::string name = s.name.empty() ? "CARD" : NoCommas(s.name);
    return SimReply::Text(ext::Dec(s.id) + "," + name + "," + ext::Dec(s.cardType) + "," +
                          ext::Dec(static_cast<long long>(s.channels.size())));
}

// "%04X,%04X" slot index and channel index; false when malformed.
bool ParseAddress(const std::string& text, long long& slot, long long& ch) {
    auto a = ext::Split(text, ',');
    if (a.size() != 2) return false;
    auto s = ext::ParseHex(a[0]);
    auto c = ext::ParseHex(a[1]);
    // The upper bound also keeps the casts below from going negative, which is why callers test
    // the channel index against the channel count only.
    if (!s || !c || *s > 0xFFFF || *c > 0xFFFF) return false;
    slot = static_cast<long long>(*s);
    ch = static_cast<long long>(*c);
    return true;
}

// Takes the zero-based index used by GCI and SCI. The pointer refers into the config's slot list,
// so it must not be kept across a change to that list.
SimSlot* SlotByListIndex(SimState& st, long long index) {
    auto order = SlotOrder(st);
    if (index < 0 || index >= static_cast<long long>(order.size())) return nullptr;
    return &st.config.slots[order[index]];
}

SimReply OnGci(SimContext& c) {
    long long si = 0, ci = 0;
    if (!c.command.hasArgs || !ParseAddress(c.command.args, si, ci)) return SimReply::Ng();
    SimSlot* s = SlotByListIndex(c.state, si);
    if (!s || s->cardType == 10 || ci >= static_cast<long long>(s->channels.size())) return SimReply::Ng();
    // This call brings the extras to the card's current channel count, so the channel index
    // checked above is valid for both lists.
    auto& x = SimSlotExtraLocked(c.state, s->position);
    return SimReply::Text(FormatCondition(s->channels[ci], x.channels[ci]));
}

SimReply OnSci(SimContext& c) {
    if (!c.command.hasArgs) return SimReply::Ng();
    const std::string& a = c.command.args;
    // The first blank ends the address; later blanks belong to the fields. The argument looks like
    // "0001,0002 1,10V,..." with sixteen fields after the blank.
    size_t blank = a.find(' ');
    if (blank == std::string::npos) return SimReply::Ng();
    long long si = 0, ci = 0;
    if (!ParseAddress(a.substr(0, blank), si, ci)) return SimReply::Ng();
    auto f = ext::Split(std::string_view(a).substr(blank + 1), ',');
    if (f.size() != 16) return SimReply::Ng();
    SimSlot* s = SlotByListIndex(c.state, si);
    if (!s || s->cardType == 10 || ci >= static_cast<long long>(s->channels.size())) return SimReply::Ng();
    auto on = ext::ParseDec(f[0]);
    auto l1 = ext::ParseDouble(f[4]);
    auto l2 = ext::ParseDouble(f[6]);
    auto n9 = ext::ParseDec(f[8]);
    auto d10 = ext::ParseDouble(f[9]);
    auto d11 = ext::ParseDouble(f[10]);
    auto d12 = ext::ParseDouble(f[11]);
    auto n14 = ext::ParseDec(f[13]);
    auto n15 = ext::ParseDec(f[14]);
    // Every number is parsed before anything is stored, so a rejected command leaves the channel
    // exactly as it was.
    if (!on || !l1 || !l2 || !n9 || !d10 || !d11 || !d12 || !n14 || !n15) return SimReply::Ng();
    auto& x = SimSlotExtraLocked(c.state, s->position);
    SimChannel& ch = s->channels[ci];
    SimChannelExtra& e = x.channels[ci];
    // Any nonzero number switches the channel on, and GCI then reports it as 1.
    ch.on = *on != 0;
    ch.range = f[1];
    ch.filter = f[2];
    e.f4 = f[3];
    e.level1 = *l1;
    e.dir1 = f[5];
    e.level2 = *l2;
    e.dir2 = f[7];
    e.f9 = *n9;
    e.f10 = *d10;
    e.f11 = *d11;
    e.f12 = *d12;
    e.f13 = f[12];
    e.f14 = *n14;
    e.f15 = *n15;
    e.f16 = f[15];
    // A frequency-to-voltage channel in pulse-count mode streams a 32-bit count.
    if (s->cardType == 5) ch.kind = ext::EqualsNoCase(e.f16, "PL") ? SimWordKind::Int32 : SimWordKind::Int16;
    return SimReply::Ok();
}

SimReply OnInq(SimContext& c) {
    if (c.command.prefix.empty() || !c.command.hasArgs) return SimReply::Ng();
    auto n = ext::ParseDec(c.command.prefix);
    if (!n) return SimReply::Ng();
    // The length of the prefix selects the addressing: "00012INQ" asks for the slot with id 12,
    // "12INQ" for the twelfth card in position order.
    int index = c.command.prefix.size() == 5 ? SimSlotIndexById(c.state, static_cast<int>(*n))
                                             : SimSlotIndexByNumber(c.state, static_cast<int>(*n));
    if (index < 0) return SimReply::Ng();
    return SimReply::Text(SimInquiryReply(c.state, index, c.command.args));
}

// Resolves a decimal prefix to a slot by its 1-based number. A missing, malformed or out-of-range
// prefix gives null, which the callers answer with NG.
SimSlot* SlotByNumberPrefix(SimContext& c) {
    if (c.command.prefix.empty()) return nullptr;
    auto n = ext::ParseDec(c.command.prefix);
    if (!n) return nullptr;
    int index = SimSlotIndexByNumber(c.state, static_cast<int>(*n));
    return index < 0 ? nullptr : &c.state.config.slots[index];
}

SimReply OnCrd(SimContext& c) {
    SimSlot* s = SlotByNumberPrefix(c);
    if (!s || !c.command.hasArgs || !SimIsCanCard(s->cardType)) return SimReply::Ng();
    const std::string count = ext::Dec(static_cast<long long>(s->channels.size()));
    // Request "0" works for each CAN card type and returns the channel count followed by the
    // number of stored parameter records.
    if (c.command.args == "0") {
        auto& p = SimCardParamsLocked(c.state, s->position);
        return SimReply::Text("0," + count + "," + ext::Dec(static_cast<long long>(p.records.size())));
    }
    // Lists the switched-on channels, 1-based, after the echoed "1": with channels 1 and 3 on the
    // reply is "1,1,3", and with none on it is just "1".
    if (c.command.args == "1" && s->cardType == 10) {
        std::string r = "1";
        for (size_t k = 0; k < s->channels.size(); ++k)
            if (s->channels[k].on) r += "," + ext::Dec(static_cast<long long>(k + 1));
        return SimReply::Text(r);
    }
    return SimReply::Ng();
}

SimReply OnCaq(SimContext& c) {
    SimSlot* s = SlotByNumberPrefix(c);
    if (!s || !c.command.hasArgs || s->cardType != 10) return SimReply::Ng();
    auto f = ext::Split(c.command.args, ',');
    if (f.empty() || f[0] != "0") return SimReply::Ng();
    // The list replaces the whole selection: "0,2,4" on a four-channel card turns 2 and 4 on and 1
    // and 3 off, and "0" alone turns them all off. Collecting it here first means that a bad
    // number later in the list changes nothing. Repeated numbers have no further effect.
    std::vector<bool> on(s->channels.size(), false);
    for (size_t i = 1; i < f.size(); ++i) {
        auto k = ext::ParseDec(f[i]);
        if (!k || *k < 1 || *k > static_cast<long long>(on.size())) return SimReply::Ng();
        on[*k - 1] = true;
    }
    for (size_t k = 0; k < on.size(); ++k) s->channels[k].on = on[k];
    return SimReply::Ok();
}

// None of these handlers locks the state, yet they use helpers that need its mutex, so it must be
// held when they run. SimChannelCondition takes that mutex itself and must not be called from a
// handler.
QV_SIM_REGISTER_COMMAND("GSN", OnGsn);
QV_SIM_REGISTER_COMMAND("GSI", OnGsi);
QV_SIM_REGISTER_COMMAND("GCI", OnGci);
QV_SIM_REGISTER_COMMAND("SCI", OnSci);
QV_SIM_REGISTER_COMMAND("INQ", OnInq);
QV_SIM_REGISTER_COMMAND("CRD", OnCrd);
QV_SIM_REGISTER_COMMAND("CAQ", OnCaq);

}  // namespace

SimSlotExtra& SimSlotExtraLocked(SimState& s, int slotPosition) {
    auto& inv = s.family<InventoryState>();
    // Creates the entry on first use. Map references survive later insertions, so the result stays
    // usable while other slots are looked up, but its contents may be rebuilt by another call for
    // this position.
    SimSlotExtra& x = inv.slots[slotPosition];
    const SimSlot* slot = s.slotAt(slotPosition);
    if (!slot) {
        // With no card at the position everything is cleared, the inquiry overrides included.
        x = SimSlotExtra{};
        return x;
    }
    // A new entry has card type -1 and so differs from a real card, which makes this branch do the
    // first set-up as well. A card with the same type and channel count keeps its stored
    // conditions.
    if (x.cardType != slot->cardType || x.channelCount != slot->channels.size()) {
        // Inquiry overrides outlive a change of card, while the condition fields return to their
        // defaults.
        auto keepItems = std::move(x.inqItems);
        auto keepReplies = std::move(x.inqReplies);
        InitExtra(x, *slot);
        x.inqItems = std::move(keepItems);
        x.inqReplies = std::move(keepReplies);
    }
    return x;
}

// For slots configured at positions 3, 1, 2, number 1 returns config index 1. The result indexes
// the config list, not the sorted order.
int SimSlotIndexByNumber(const SimState& s, int number) {
    auto order = SlotOrder(s);
    if (number < 1 || number > static_cast<int>(order.size())) return -1;
    return order[number - 1];
}

// Searches in config order, so the first slot wins if an id occurs twice.
int SimSlotIndexById(const SimState& s, int id) {
    for (size_t i = 0; i < s.config.slots.size(); ++i)
        if (s.config.slots[i].id == id) return static_cast<int>(i);
    return -1;
}

// The slot number is 1-based and the channel zero-based. An unknown slot or channel gives an empty
// list.
std::vector<std::string> SimChannelCondition(SimRecorder& r, int slotNumber, int channel) {
    std::lock_guard<std::mutex> lk(r.state().mutex());
    SimState& s = r.state();
    int index = SimSlotIndexByNumber(s, slotNumber);
    if (index < 0) return {};
    SimSlot& slot = s.config.slots[index];
    if (channel < 0 || channel >= static_cast<int>(slot.channels.size())) return {};
    auto& x = SimSlotExtraLocked(s, slot.position);
    // Splits the very text that GCI would send, so callers see the fields as a client does.
    return ext::Split(FormatCondition(slot.channels[channel], x.channels[channel]), ',');
}

// The config index is used unchecked, so callers must have resolved it to an existing slot first.
std::string SimInquiryReply(SimState& s, int configIndex, const std::string& items) {
    const SimSlot& slot = s.config.slots[configIndex];
    auto& x = SimSlotExtraLocked(s, slot.position);
    // A whole-reply override must match the request text exactly, including spaces and item order,
    // and takes precedence over the item overrides.
    auto whole = x.inqReplies.find(items);
    if (whole != x.inqReplies.end()) return whole->second;
    std::string out;
    for (const auto& k0 : ext::Split(items, ',')) {
        std::string key = ext::Trim(k0);
        if (key.empty()) continue;
        auto o = x.inqItems.find(key);
        std::string values = o != x.inqItems.end() ? o->second : DerivedItem(slot, x, key);
        // The 0x01 byte goes between items only. "NCH,TY" for a four-channel card of type 18 gives
        // "NCH 4", the separator, then "TY 12", the type being in hex. Empty keys were skipped
        // above and leave no stray separator.
        if (!out.empty()) out += '\x01';
        out += key + " " + values;
    }
    return out;
}

}  // namespace qvsim
