// Card pass-through commands: "DBR", "DBW", "CR<i>", "DT<i>", "XCR", "XCP", "XSN", "ACK", "CAL".
#include "sim/SimPassThrough.h"

#include "sim/SimCardSets.h"
#include "sim/SimCommandRegistry.h"
#include "sim/SimExtUtil.h"
#include "sim/SimInventory.h"
#include "sim/SimRecorder.h"
#include "sim/SimState.h"

#include <mutex>

namespace qvsim {
namespace {

// Keyed by slot position, not by the slot number that commands carry; SimCardParamsLocked creates
// and refreshes the entries.
struct PassThroughState {
    std::map<int, SimCardParams> slots;  // by slot position
};

// Takes bits before sign, the reverse of their order in SimCanRecord. The multiplexer id, the
// message length of 8 and the byte order 0 are the same for each record made here.
SimCanRecord Rec(int number, std::string msg, long long start, long long bits, long long sign, std::string factor,
                 std::string offset, std::string name, std::string unit, long long type) {
    return SimCanRecord{number, std::move(msg), std::string(1, '0'), 8, start, sign, bits, 0,
                        std::move(factor), std::move(offset), std::move(name), std::move(unit), type};
}

// A small database that fits the card's channel items (32-bit signals take two).
void InitParams(SimCardParams& p, const SimSlot& slot) {
    // Starting over also drops the counters, the XCP lines and a pending dbWritten. Card type and
    // item count are stored before the early return, so a card without CAN is not set up again on
    // each access.
    p = SimCardParams{};
    p.cardType = slot.cardType;
    p.items = slot.channels.size();
    if (!SimIsCanCard(slot.cardType)) return;
    const bool q = SimIsCanQCard(slot.cardType);
    std::vector<SimCanRecord> all = {
        Rec(1, "100", 0, 16, 0, q ? "0.125" : "0.125", q ? "0" : "0.000", "EngineSpeed", "rpm", 1),
        Rec(2, "100", 2, 16, 1, q ? "0.01" : "0.010", q ? "-40" : "-40.000", "CoolantTemp", "C", 0),
        Rec(3, "200", 0, 32, 0, q ? "0.001" : "0.001", q ? "0" : "0.000", "Odometer", "km", 3),
        Rec(5, "201", 4, 16, 1, q ? "0.1" : "0.100", q ? "0" : "0.000", "Torque", "Nm", 0),
        Rec(6, "202", 0, 32, 1, q ? "1" : "1.000", q ? "0" : "0.000", "Position", "mm", 2),
        Rec(8, "203", 4, 16, 0, q ? "1" : "1.000", q ? "0" : "0.000", "Gear", "n", 1),
    };
    size_t items = slot.channels.size();
    size_t used = 0;
    for (auto& r : all) {
        size_t w = (r.dataType >= 2 && r.dataType <= 4) ? 2 : 1;
        // Stops at the first record that does not fit, even if a later one would. With 4 items the
        // first three records use 1, 1 and 2, and Torque would be the fifth.
        if (used + w > items) break;
        used += w;
        p.records[r.number] = r;
    }
    for (size_t i = 0; i < 2; ++i) {
        // The ids come in pairs: 0x600 and 0x601 for channel 0, 0x602 and 0x603 for channel 1.
        p.cro[static_cast<int>(i)] = ext::Dec(0x600 + static_cast<long long>(i) * 2);
        p.dto[static_cast<int>(i)] = ext::Dec(0x601 + static_cast<long long>(i) * 2);
    }
}

// Puts the position n in front of the same 13 fields, in the same order, that "DBW" takes.
std::string FormatRecord(int n, const SimCanRecord& r) {
    std::vector<std::string> f = {ext::Dec(n),        ext::Dec(r.number),    r.msgId,          r.muxId,
                                  ext::Dec(r.msgLen), ext::Dec(r.startByte), ext::Dec(r.sign), ext::Dec(r.bitLen),
                                  ext::Dec(r.byteOrder), r.factor,           r.offset,         r.name,
                                  r.unit,             ext::Dec(r.dataType)};
    return ext::Join(f, ",");
}

// The card addressed by the command's slot number, or nullptr.
SimSlot* Addressed(SimContext& c) {
    if (c.command.prefix.empty()) return nullptr;
    auto n = ext::ParseDec(c.command.prefix);
    if (!n) return nullptr;
    int index = SimSlotIndexByNumber(c.state, static_cast<int>(*n));
    return index < 0 ? nullptr : &c.state.config.slots[index];
}

// Null both for an unknown slot and for a card that is not CAN, so callers need one test.
SimSlot* AddressedCan(SimContext& c) {
    SimSlot* s = Addressed(c);
    return (s && SimIsCanCard(s->cardType)) ? s : nullptr;
}

SimReply OnDbr(SimContext& c) {
    SimSlot* s = AddressedCan(c);
    auto n = ext::ParseDec(c.command.args);
    if (!s || !c.command.hasArgs || !n || *n < 1) return SimReply::Ng();
    auto& p = SimCardParamsLocked(c.state, s->position);
    // n counts records in ascending order of their numbers and is not a record number: in a
    // database holding 1, 2, 3 and 5, "DBR 4" returns record 5.
    if (*n > static_cast<long long>(p.records.size())) return SimReply::Ng();
    auto it = p.records.begin();
    std::advance(it, *n - 1);
    return SimReply::Text(FormatRecord(static_cast<int>(*n), it->second));
}

SimReply OnDbw(SimContext& c) {
    SimSlot* s = AddressedCan(c);
    if (!s || !c.command.hasArgs) return SimReply::Ng();
    auto& p = SimCardParamsLocked(c.state, s->position);
    // Emptying the database also sets dbWritten, so the next "XCR" leaves the card without channel
    // items.
    if (c.command.args == "0") {
        p.records.clear();
        p.dbWritten = true;
        return SimReply::Ok();
    }
    auto f = ext::Split(c.command.args, ',');
    if (f.size() != 13) return SimReply::Ng();
    auto num = ext::ParseDec(f[0]);
    auto len = ext::ParseDec(f[3]);
    auto start = ext::ParseDec(f[4]);
    auto sign = ext::ParseDec(f[5]);
    auto bits = ext::ParseDec(f[6]);
    auto order = ext::ParseDec(f[7]);
    std::string factor = ext::Trim(f[8]);
    std::string offset = ext::Trim(f[9]);
    auto type = ext::ParseDec(f[12]);
    // Everything is parsed and checked before the map is touched, so a refused record leaves the
    // database as it was.
    if (!num || !len || !start || !sign || !bits || !order || !type) return SimReply::Ng();
    if (*num < 1 || *num > 256 || *type < 0 || *type > 4) return SimReply::Ng();
    if (!ext::ParseDouble(factor) || !ext::ParseDouble(offset)) return SimReply::Ng();
    SimCanRecord r;
    r.number = static_cast<int>(*num);
    r.msgId = f[1];
    r.muxId = f[2];
    r.msgLen = *len;
    r.startByte = *start;
    r.sign = *sign;
    r.bitLen = *bits;
    r.byteOrder = *order;
    r.factor = factor;
    r.offset = offset;
    r.name = f[10];
    r.unit = f[11];
    r.dataType = *type;
    // A record with a number already present replaces the old one.
    p.records[r.number] = r;
    p.dbWritten = true;
    return SimReply::Ok();
}

// "CR<i> <id>" / "DT<i> <id>": the arguments are "<i> <id>" right after the verb.
SimReply OnXcpId(SimContext& c, bool cro) {
    SimSlot* s = AddressedCan(c);
    if (!s) return SimReply::Ng();
    const std::string& a = c.command.args;
    size_t blank = a.find(' ');
    // For "CR3 1536" args has to be "3 1536" with hasArgs false; the first blank then separates
    // channel 3 from the id "1536".
    if (blank == std::string::npos || c.command.hasArgs) return SimReply::Ng();
    auto i = ext::ParseDec(a.substr(0, blank));
    std::string id = a.substr(blank + 1);
    if (!i || *i < 0 || *i > 255 || id.empty()) return SimReply::Ng();
    auto& p = SimCardParamsLocked(c.state, s->position);
    (cro ? p.cro : p.dto)[static_cast<int>(*i)] = id;
    return SimReply::Ok();
}

SimReply OnCr(SimContext& c) { return OnXcpId(c, true); }
SimReply OnDt(SimContext& c) { return OnXcpId(c, false); }

// The card's channel items become as many as its database occupies; items that stay keep
// their settings, new ones are made as a fresh card of the type makes them.
void FitChannelsToDatabase(SimSlot& s, SimCardParams& p) {
    const size_t n = SimCanDatabaseItems(p);
    if (n != s.channels.size()) {
        std::vector<SimChannel> fresh = n > 0 ? SimMakeCard(s.position, s.cardType, static_cast<int>(n)).channels
                                              : std::vector<SimChannel>{};
        // Only the common front part is copied: going from 4 items to 6 keeps the first 4 and
        // leaves 2 fresh ones.
        for (size_t i = 0; i < n && i < s.channels.size(); ++i) fresh[i] = s.channels[i];
        s.channels = std::move(fresh);
    }
    // Must equal the channel count again. Otherwise the next SimCardParamsLocked would see a
    // changed card and let InitParams replace the database just downloaded.
    p.items = s.channels.size();
}

SimReply OnXcr(SimContext& c) {
    SimSlot* s = AddressedCan(c);
    if (!s || !c.command.args.empty()) return SimReply::Ng();
    auto& p = SimCardParamsLocked(c.state, s->position);
    p.xcpLines.clear();
    ++p.xcrCount;
    // Resizes only after a "DBW". SimSetCanDatabase does not set this flag, so a database set that
    // way does not by itself make "XCR" change the channels.
    if (p.dbWritten) FitChannelsToDatabase(*s, p);
    p.dbWritten = false;
    return SimReply::Ok();
}

SimReply OnXcp(SimContext& c) {
    SimSlot* s = AddressedCan(c);
    if (!s || !c.command.hasArgs || c.command.args.empty()) return SimReply::Ng();
    SimCardParamsLocked(c.state, s->position).xcpLines.push_back(c.command.args);
    return SimReply::Ok();
}

SimReply OnXsn(SimContext& c) {
    SimSlot* s = AddressedCan(c);
    if (!s || !c.command.args.empty()) return SimReply::Ng();
    ++SimCardParamsLocked(c.state, s->position).xsnCount;
    return SimReply::Ok();
}

// nullopt marks any other word, so that callers can tell it from OFF.
std::optional<bool> OnOff(const std::string& t) {
    std::string u = ext::UpperAscii(ext::Trim(t));
    if (u == "ON") return true;
    if (u == "OFF") return false;
    return std::nullopt;
}

SimReply OnAck(SimContext& c) {
    SimSlot* s = Addressed(c);
    if (!s || !SimIsCanQCard(s->cardType)) return SimReply::Ng();
    auto& p = SimCardParamsLocked(c.state, s->position);
    // Without arguments the command is a query and answers in the order that setting takes:
    // acknowledge, bit rate, termination. The defaults give "ON,500K,OFF".
    if (!c.command.hasArgs) {
        if (!c.command.args.empty()) return SimReply::Ng();
        return SimReply::Text(std::string(p.ack ? "ON" : "OFF") + "," + p.bitRate + "," +
                              (p.termination ? "ON" : "OFF"));
    }
    auto f = ext::Split(c.command.args, ',');
    if (f.size() != 3) return SimReply::Ng();
    auto ack = OnOff(f[0]);
    auto term = OnOff(f[2]);
    std::string rate = ext::Trim(f[1]);
    // All three fields are judged before the first is stored, so a refused command changes
    // nothing.
    if (!ack || !term || rate.empty() || rate.find(' ') != std::string::npos) return SimReply::Ng();
    p.ack = *ack;
    p.bitRate = rate;
    p.termination = *term;
    return SimReply::Ok();
}

// Works for each card type, as it uses Addressed without a CAN test. The query's reply repeats the
// verb: "CAL 4,1" with the defaults.
SimReply OnCal(SimContext& c) {
    SimSlot* s = Addressed(c);
    if (!s) return SimReply::Ng();
    auto& p = SimCardParamsLocked(c.state, s->position);
    if (!c.command.hasArgs) {
        if (!c.command.args.empty()) return SimReply::Ng();
        return SimReply::Text("CAL " + p.bbBlocks + "," + p.bbMode);
    }
    auto f = ext::Split(c.command.args, ',');
    if (f.size() != 2 || f[0].empty() || f[1].empty() || f[0].find(' ') != std::string::npos ||
        f[1].find(' ') != std::string::npos)
        return SimReply::Ng();
    p.bbBlocks = f[0];
    p.bbMode = f[1];
    return SimReply::Ok();
}

QV_SIM_REGISTER_COMMAND("DBR", OnDbr);
QV_SIM_REGISTER_COMMAND("DBW", OnDbw);
QV_SIM_REGISTER_COMMAND("CR", OnCr);
QV_SIM_REGISTER_COMMAND("DT", OnDt);
QV_SIM_REGISTER_COMMAND("XCR", OnXcr);
QV_SIM_REGISTER_COMMAND("XCP", OnXcp);
QV_SIM_REGISTER_COMMAND("XSN", OnXsn);
QV_SIM_REGISTER_COMMAND("ACK", OnAck);
QV_SIM_REGISTER_COMMAND("CAL", OnCal);

}  // namespace

size_t SimCanDatabaseItems(const SimCardParams& p) {
    size_t n = 0;
    for (const auto& [number, r] : p.records) n += (r.dataType >= 2 && r.dataType <= 4) ? 2 : 1;
    return n < 128 ? n : 128;
}

bool SimIsCanCard(int t) { return t == 10 || t == 11 || t == 12; }
bool SimIsCanQCard(int t) { return t == 10 || t == 12; }

// Brings the entry in line with the card on each access: if the card type or channel count differs
// from what the parameters were made for, for example after a new card set, InitParams rebuilds
// them. The reference stays good while other slots are added, since std::map does not move its
// elements.
SimCardParams& SimCardParamsLocked(SimState& s, int slotPosition) {
    auto& st = s.family<PassThroughState>();
    SimCardParams& p = st.slots[slotPosition];
    const SimSlot* slot = s.slotAt(slotPosition);
    // No card at this position: leftovers of an earlier card are wiped, and the caller gets plain
    // defaults.
    if (!slot) {
        p = SimCardParams{};
        return p;
    }
    if (p.cardType != slot->cardType || p.items != slot->channels.size()) InitParams(p, *slot);
    return p;
}

SimCardParams SimCardParamsOf(SimRecorder& r, int slotNumber) {
    std::lock_guard<std::mutex> lk(r.state().mutex());
    int index = SimSlotIndexByNumber(r.state(), slotNumber);
    if (index < 0) return {};
    return SimCardParamsLocked(r.state(), r.state().config.slots[index].position);
}

bool SimSetCanDatabase(SimRecorder& r, int slotNumber, std::vector<SimCanRecord> records) {
    std::lock_guard<std::mutex> lk(r.state().mutex());
    int index = SimSlotIndexByNumber(r.state(), slotNumber);
    if (index < 0 || !SimIsCanCard(r.state().config.slots[index].cardType)) return false;
    auto& p = SimCardParamsLocked(r.state(), r.state().config.slots[index].position);
    p.records.clear();
    // Among records with the same number the last one wins. The card's channels are left as they
    // are.
    for (auto& rec : records) p.records[rec.number] = rec;
    return true;
}

}  // namespace qvsim
