/*
 * Reads the recorder's slots and channels into the link's inventory, writes channel conditions
 * back, and answers queries from callers. The slot list must be read first, because its types and
 * channel counts decide which channels are asked for. Each reader collects its records in a local
 * list and stores them under the inventory mutex at the end, while writers send from a copy, so
 * the mutex is not held while the recorder is answering. An empty reply stands for a failed
 * exchange throughout.
 */
#include "devlink/inventory.h"

#include "devlink/inventory_commands.h"
#include "devlink/link_access.h"
#include "devlink/qv580ctrl.h"
#include "devlink/trace.h"
#include "devlink/wire_text.h"

using qvwire::field_at;

// The comparison is exact and case-sensitive. The "X" that direction_word sends for no direction
// comes back as dir_none.
int direction_from_word(std::string_view word) {
    if (word == "UP") return dir_up;
    if (word == "DWN") return dir_down;
    if (word == "ABS") return dir_abs;
    return dir_none;
}

const char* direction_word(int code) {
    switch (code) {
    case dir_up: return "UP";
    case dir_down: return "DWN";
    case dir_abs: return "ABS";
    default: return "X";
    }
}

std::optional<slot_record> parse_slot_reply(std::string_view reply) {
    std::vector<std::string> f = qvwire::split(reply, ',');
    if (reply.empty() || f.size() != 4) return std::nullopt;
    slot_record s;
    s.id = qvwire::to_int(f[0]);
    s.type = qvwire::to_int(f[2]);
    s.channel_count = qvwire::to_int(f[3]);
    return s;
}

// Wire field n sits at index n - 1, so level1, field 5, is read from index 4. The order must match
// channel_condition_command, which writes the same fields back.
channel_record parse_channel_reply(std::string_view reply, int slot_index, int channel_index) {
    std::vector<std::string> f = qvwire::split(reply, ',');
    channel_record r;
    r.slot_index = slot_index;
    r.channel_index = channel_index;
    r.on = qvwire::to_int64(field_at(f, 0)) != 0;
    r.range = field_at(f, 1);
    r.filter = field_at(f, 2);
    r.text4 = field_at(f, 3);
    r.level1 = qvwire::to_double(field_at(f, 4));
    r.dir1 = direction_from_word(field_at(f, 5));
    r.level2 = qvwire::to_double(field_at(f, 6));
    r.dir2 = direction_from_word(field_at(f, 7));
    r.num9 = qvwire::to_int(field_at(f, 8));
    r.num10 = qvwire::to_double(field_at(f, 9));
    r.num11 = qvwire::to_double(field_at(f, 10));
    r.num12 = qvwire::to_double(field_at(f, 11));
    r.text13 = field_at(f, 12);
    r.num14 = qvwire::to_int(field_at(f, 13));
    r.num15 = qvwire::to_int(field_at(f, 14));
    r.text16 = field_at(f, 15);
    return r;
}

// Both indexes go out as four hex digits: slot 0, channel 10 gives "GCI 0000,000A".
std::string channel_query_command(int slot_index, int channel_index) {
    return "GCI " + qvwire::hex_pad(static_cast<uint32_t>(slot_index), 4) + "," +
           qvwire::hex_pad(static_cast<uint32_t>(channel_index), 4);
}

std::string channel_condition_command(const channel_record& r) {
    std::string c = "SCI ";
    c += qvwire::hex_pad(static_cast<uint32_t>(r.slot_index), 4);
    c += ',';
    c += qvwire::hex_pad(static_cast<uint32_t>(r.channel_index), 4);
    // A blank, not a comma, separates the channel address from the 16 condition fields.
    c += ' ';
    c += r.on ? "1" : "0";
    c += ',' + r.range;
    c += ',' + r.filter;
    c += ',' + r.text4;
    c += ',' + qvwire::fixed6(r.level1);
    c += ',';
    c += direction_word(r.dir1);
    c += ',' + qvwire::fixed6(r.level2);
    c += ',';
    c += direction_word(r.dir2);
    c += ',' + qvwire::dec(r.num9);
    c += ',' + qvwire::fixed6(r.num10);
    c += ',' + qvwire::fixed6(r.num11);
    c += ',' + qvwire::fixed6(r.num12);
    c += ',' + r.text13;
    c += ',' + qvwire::dec(r.num14);
    c += ',' + qvwire::dec(r.num15);
    c += ',' + r.text16;
    return c;
}

bool get_slot_info(qv580ctrl& link) {
    {
        std::lock_guard<std::mutex> g(link.inventory.mutex);
        // Clearing first means that a failed count query leaves an empty list rather than the
        // slots of an earlier read.
        link.inventory.slots.clear();
    }
    std::string reply = exchange(link, "GSN");
    if (reply.empty()) return false;
    // The count is hexadecimal: "10" means 16 slots. It is checked as 64 bits before the cast to
    // int, so a huge value cannot turn into a small or negative one.
    uint64_t count = qvwire::to_hex(reply);
    if (count > static_cast<uint64_t>(kMaxSlots)) {
        devlink::trace("get_slot_info() slot count [%s] too large.\n", reply.c_str());
        return false;
    }
    std::vector<slot_record> slots;
    bool ok = true;
    for (int i = 0; i < static_cast<int>(count); ++i) {
        std::string r = exchange(link, "GSI " + qvwire::dec(i));
        if (r.empty()) continue;
        std::optional<slot_record> s = parse_slot_reply(r);
        if (!s) continue;
        // A count outside 0 to 1024 ends the reading and makes the result false, but the slots
        // read before it are still stored. An empty or malformed answer, by contrast, is skipped
        // without failing the read.
        if (s->channel_count < 0 || s->channel_count > kMaxChannelsPerSlot) {
            devlink::trace("get_slot_info() channel count [%s] too large.\n", r.c_str());
            ok = false;
            break;
        }
        slots.push_back(*s);
    }
    std::lock_guard<std::mutex> g(link.inventory.mutex);
    link.inventory.slots = std::move(slots);
    return ok;
}

bool get_channel_info(qv580ctrl& link) {
    std::vector<slot_record> slots;
    {
        std::lock_guard<std::mutex> g(link.inventory.mutex);
        link.inventory.channels.clear();
        // Working on a copy lets the mutex go before the exchanges below, which can take long.
        slots = link.inventory.slots;
    }
    std::vector<channel_record> channels;
    bool ok = true;
    // The test of ok ends the outer loop too, since the break below leaves only the channel loop.
    for (int si = 0; ok && si < static_cast<int>(slots.size()); ++si) {
        if (slots[si].type == kType10Slot) continue;
        for (int ci = 0; ci < slots[si].channel_count; ++ci) {
            std::string cmd = channel_query_command(si, ci);
            std::string reply = exchange(link, cmd);
            if (reply.empty()) {
                devlink::trace("command_qv580() %s error.\n", cmd.c_str());
                ok = false;
                break;
            }
            devlink::trace("slot:%d channel:%d %s\n", si, ci, reply.c_str());
            channels.push_back(parse_channel_reply(reply, si, ci));
        }
    }
    std::lock_guard<std::mutex> g(link.inventory.mutex);
    link.inventory.channels = std::move(channels);
    return ok;
}

// Records accepted before a refusal are not taken back, so false can mean that a part of the
// conditions is already set.
bool send_channel_conditions(qv580ctrl& link, const std::vector<channel_record>& records) {
    for (const channel_record& r : records) {
        if (exchange(link, channel_condition_command(r)) != "OK") return false;
    }
    return true;
}

bool set_channel_condition(qv580ctrl& link) {
    std::vector<channel_record> records;
    {
        std::lock_guard<std::mutex> g(link.inventory.mutex);
        // The copy fixes what is sent: a change to the list during the exchanges does not affect
        // this call.
        records = link.inventory.channels;
    }
    return send_channel_conditions(link, records);
}

bool read_inventory(qv580ctrl& link) {
    bool slots_ok = get_slot_info(link);
    // The channels are read even when the slot read failed, so a partial slot list still gets its
    // channels. Joining the two calls with && would skip them.
    bool channels_ok = get_channel_info(link);
    return slots_ok && channels_ok;
}

extern "C" {

int KbtQv580Exist(QvHandle handle, char* flags) {
    devlink::trace("KbtQv580Exist()\n");
    auto link = link_of(handle);
    if (!link || flags == nullptr) return 0;
    std::lock_guard<std::mutex> g(link->inventory.mutex);
    int n = static_cast<int>(link->inventory.slots.size());
    // Only the first n entries are set and the rest are left alone, so the caller must clear the
    // array beforehand to tell them apart.
    for (int i = 0; i < n && i < 256; ++i) flags[i] = 1;
    return n;
}

int KbtGetINQ(QvHandle handle, int slot, const char* items, char* out) {
    devlink::trace("KbtGetINQ()\n");
    auto link = link_of(handle);
    if (!link || items == nullptr || out == nullptr) return 0;
    slot_record rec;
    {
        std::lock_guard<std::mutex> g(link->inventory.mutex);
        // Callers count slots from 1: slot 1 is slots[0], and slot 0 is refused.
        if (slot < 1 || slot > static_cast<int>(link->inventory.slots.size())) return 0;
        rec = link->inventory.slots[static_cast<std::size_t>(slot - 1)];
    }
    // Below flag 1 the recorder is addressed by the slot's id padded to five places, otherwise by
    // the caller's slot number. For slot 3 the newer form with items "A" is "3INQ A".
    std::string cmd = link->get_protocol_flag() < 1 ? qvwire::dec_pad(rec.id, 5) + "INQ " + items
                                                    : qvwire::dec(slot) + "INQ " + items;
    std::string reply = exchange(*link, cmd);
    if (reply.empty()) return 0;
    // The size is fixed, so the caller's buffer must have room for 256 bytes.
    qvwire::copy_text(out, 256, reply);
    return 1;
}

}  // extern "C"
