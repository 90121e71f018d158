/*
 * Reads and writes the signal conditioning of one slot through two exported calls. Both resolve
 * the handle, look up the slot and then branch on its card type. A type-10 card is queried and set
 * directly by text commands, and its items carry just an on flag. Other cards are served from the
 * channel records in the link's inventory: a read converts records to items, while a write changes
 * the records and then sends the full channel list. The inventory mutex is held just while records
 * are looked up, copied or edited, not during the exchange with the recorder.
 */
#include "devlink/sigcon.h"

#include <algorithm>
#include <cstdint>

#include "devlink/inventory_commands.h"
#include "devlink/link_access.h"
#include "devlink/trace.h"
#include "devlink/wire_text.h"

// The two sides number the same directions differently: record code 3 (ABS) becomes item code 1. A
// record code with no counterpart becomes 0, so reading cannot fail on it.
int item_direction_from_record(int record_code) {
    switch (record_code) {
    case dir_up: return 2;
    case dir_down: return 3;
    case dir_abs: return 1;
    default: return 0;
    }
}

// Inverse of item_direction_from_record for the codes 0 to 3. The caller passes the record's
// present code as the fallback, so an unknown item code does not erase a stored direction.
int record_direction_from_item(int item_code, int unchanged) {
    switch (item_code) {
    case 0: return dir_none;
    case 1: return dir_abs;
    case 2: return dir_up;
    case 3: return dir_down;
    default: return unchanged;
    }
}

void fill_item(SSigConChInfo& item, const channel_record& r) {
    item.in_use = 1;
    item.reserved = 0;
    item.on = r.on ? 1 : 0;
    qvwire::copy_text(item.range, r.range);
    qvwire::copy_text(item.filter, r.filter);
    qvwire::copy_text(item.param1, r.text13);
    qvwire::copy_text(item.param2, r.text16);
    // Just the low 16 bits fit the item: 65537 is reported as 1, and -1 as 65535.
    item.param3 = static_cast<uint16_t>(static_cast<uint32_t>(r.num14) & 0xFFFFu);
    item.param4 = static_cast<uint16_t>(static_cast<uint32_t>(r.num15) & 0xFFFFu);
    item.di_mask = 0;
    item.trigger_type = item_direction_from_record(r.dir1);
    item.trigger_level = qvwire::trunc_to_int32(r.level1);
    item.trigger2_type = item_direction_from_record(r.dir2);
    item.trigger2_level = qvwire::trunc_to_int32(r.level2);
}

namespace {

// Reads the low 16 bits as a signed number: 65535 gives -1, and 40000 gives 40000 - 65536 =
// -25536. Values from -32768 to 32767 pass unchanged.
double low16_signed(int32_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu));
}

}  // namespace

// Overwrites the record's switch, texts, numbers and levels without checking them, so set_other
// tests the texts with item_texts_plain beforehand. The directions alone can keep their old value.
void apply_item(channel_record& r, const SSigConChInfo& item) {
    r.on = item.on != 0;
    r.range = qvwire::array_text(item.range);
    r.filter = qvwire::array_text(item.filter);
    r.text13 = qvwire::array_text(item.param1);
    r.text16 = qvwire::array_text(item.param2);
    r.num14 = item.param3;
    r.num15 = item.param4;
    r.dir1 = record_direction_from_item(item.trigger_type, r.dir1);
    r.dir2 = record_direction_from_item(item.trigger2_type, r.dir2);
    r.level1 = low16_signed(item.trigger_level);
    r.level2 = low16_signed(item.trigger2_level);
    r.num10 = 1.0;
    r.num11 = 0.0;
}

bool item_texts_plain(const SSigConChInfo& item) {
    return qvwire::is_plain_field(qvwire::array_text(item.range)) &&
           qvwire::is_plain_field(qvwire::array_text(item.filter)) &&
           qvwire::is_plain_field(qvwire::array_text(item.param1)) &&
           qvwire::is_plain_field(qvwire::array_text(item.param2));
}

std::optional<int> parse_type10_item_count(std::string_view reply) {
    if (reply == "NG") return std::nullopt;
    std::size_t comma = reply.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    std::string_view rest = reply.substr(comma + 1);
    std::size_t end = rest.find(',');
    // With no second comma, end is npos and substr takes all that remains. For "0, 16,5" the
    // number text is " 16".
    std::string_view number = rest.substr(0, end);
    std::size_t i = 0;
    while (i < number.size() && number[i] == ' ') ++i;
    // Requires a digit after the blanks, so an empty field or a sign is refused here instead of
    // being left to the conversion. " 16" passes, "-1" does not.
    if (i >= number.size() || number[i] < '0' || number[i] > '9') return std::nullopt;
    int64_t n = qvwire::to_int64(number);
    if (n < 0 || n > kMaxType10Items) return std::nullopt;
    return static_cast<int>(n);
}

// Starts behind the first comma, so the leading field is skipped: "0,1,5" gives 1 and 5, and a
// reply without a comma gives an empty list. The numbers are not range-checked here; get_type10
// does that before it uses them as indexes.
std::vector<int> parse_type10_on_channels(std::string_view reply) {
    std::vector<int> out;
    std::size_t pos = reply.find(',');
    while (pos != std::string_view::npos) {
        out.push_back(qvwire::to_int(reply.substr(pos + 1)));
        pos = reply.find(',', pos + 1);
    }
    return out;
}

// Channel numbers on the wire start at 1. With slot 2 and three items on, off, on, the result is
// "2CAQ 0,1,3"; with no item on, or a null array, it is just "2CAQ 0".
std::string type10_set_command(int slot, const SSigConChInfo* items, int count) {
    std::string c = qvwire::dec(slot) + "CAQ 0";
    for (int k = 0; items != nullptr && k < count; ++k) {
        if (items[k].on != 0) c += "," + qvwire::dec(k + 1);
    }
    return c;
}

namespace {

// The slot record at a 1-based position, or nothing.
std::optional<slot_record> slot_at(qv580ctrl& link, int slot) {
    std::lock_guard<std::mutex> g(link.inventory.mutex);
    if (slot < 1 || slot > static_cast<int>(link.inventory.slots.size())) return std::nullopt;
    // Returns a copy, so the caller can go on using the record after the lock is released.
    return link.inventory.slots[static_cast<std::size_t>(slot - 1)];
}

// Takes two exchanges: "CRD 0" gives the number of items, which sizes the array, and "CRD 1" lists
// the channels that are on. The order matters because the list is checked against the count.
int get_type10(qv580ctrl& link, int slot, const slot_record& rec, SSigConInfo* info) {
    std::string reply = exchange(link, qvwire::dec(slot) + "CRD 0");
    std::optional<int> count = parse_type10_item_count(reply);
    if (!count) {
        // Traces just replies that had a comma but no usable number; an empty reply, "NG" or one
        // without a comma fails quietly.
        if (!reply.empty() && reply != "NG" && reply.find(',') != std::string::npos)
            devlink::trace("KbtGetScCondition() item count [%s] out of range.\n", reply.c_str());
        return 0;
    }
    info->slot_id = static_cast<int16_t>(rec.id);
    info->valid = 1;
    info->card_type = kType10Slot;
    info->channel_count = static_cast<uint16_t>(*count);
    info->channels = link.arrays.new_items(static_cast<std::size_t>(*count));

    reply = exchange(link, qvwire::dec(slot) + "CRD 1");
    if (reply.empty() || reply == "NG") return 0;
    for (int k : parse_type10_on_channels(reply)) {
        // The numbers come from the reply, so one outside 1 to count is ignored instead of writing
        // outside the array.
        if (k >= 1 && k <= *count) info->channels[k - 1].on = 1;
    }
    return 1;
}

int get_other(qv580ctrl& link, int slot, const slot_record& rec, SSigConInfo* info) {
    std::vector<channel_record> records;
    {
        std::lock_guard<std::mutex> g(link.inventory.mutex);
        // Records store the slot from 0 while callers count from 1, so slot 3 matches slot_index
        // 2.
        for (const channel_record& r : link.inventory.channels)
            if (r.slot_index == slot - 1) records.push_back(r);
    }
    // Sized for the larger of the two counts, so the fill loop stays in bounds when the inventory
    // holds more records than the slot declares. With 4 declared and 6 found, room is 6. A
    // negative declared count is treated as 0 here.
    std::size_t room = std::max<std::size_t>(static_cast<std::size_t>(std::max(rec.channel_count, 0)),
                                             records.size());
    SSigConChInfo* items = link.arrays.new_items(room);
    for (std::size_t k = 0; k < records.size(); ++k) fill_item(items[k], records[k]);
    info->slot_id = static_cast<int16_t>(rec.id);
    info->valid = 1;
    info->card_type = static_cast<int16_t>(rec.type);
    info->channel_count = static_cast<uint16_t>(rec.channel_count);
    info->channels = items;
    return 1;
}

int set_type10(qv580ctrl& link, int slot, const SSigConInfo* info) {
    int count = info->channel_count;
    // A count of zero may come with a null array: the command then goes out without channel
    // numbers.
    if (count > 0 && info->channels == nullptr) return 0;
    if (count > kMaxType10Items) {
        devlink::trace("KbtSetScCondition() item count %d too large.\n", count);
        return 0;
    }
    std::string reply = exchange(link, type10_set_command(slot, info->channels, count));
    return reply.empty() ? 0 : 1;
}

int set_other(qv580ctrl& link, int slot, const SSigConInfo* info) {
    // Without an item array there is nothing to write: the stored condition stays as it is.
    if (info->channels == nullptr) return 0;
    const int count = info->channel_count;
    // All items are checked before the first record is touched, so one bad text leaves the whole
    // slot unchanged.
    for (int k = 0; k < count; ++k) {
        if (!item_texts_plain(info->channels[k])) {
            devlink::trace("KbtSetScCondition() channel %d: text not allowed.\n", k + 1);
            return 0;
        }
    }
    std::vector<channel_record> records;
    {
        std::lock_guard<std::mutex> g(link.inventory.mutex);
        int k = 0;
        for (channel_record& r : link.inventory.channels) {
            if (r.slot_index != slot - 1) continue;
            SSigConChInfo zero{};
            // Items pair with the slot's records in inventory order. Records beyond the caller's
            // count get an all-zero item, which switches them off and clears their texts,
            // directions and levels: with 2 items for 4 channels, channels 3 and 4 are reset.
            apply_item(r, k < count ? info->channels[k] : zero);
            ++k;
        }
        if (k == 0) {
            // No channel of this slot is known (the inventory ended early): nothing of the
            // condition would reach the recorder.
            devlink::trace("KbtSetScCondition() slot %d has no channel records.\n", slot);
            return 0;
        }
        // Copies the channels of every slot, not just this one, so that the sending below runs
        // without the lock.
        records = link.inventory.channels;
    }
    return send_channel_conditions(link, records) ? 1 : 0;
}

}  // namespace

extern "C" {

// Returns 1 on success and 0 on failure. An unknown handle, a null info or a slot outside the
// inventory ends the call before anything is sent or written to info.
int KbtGetScCondition(QvHandle handle, int slot, SSigConInfo* info) {
    devlink::trace("KbtGetScCondition()\n");
    auto link = link_of(handle);
    if (!link || info == nullptr) return 0;
    std::optional<slot_record> rec = slot_at(*link, slot);
    if (!rec) return 0;
    if (rec->type == kType10Slot) return get_type10(*link, slot, *rec, info);
    return get_other(*link, slot, *rec, info);
}

int KbtSetScCondition(QvHandle handle, int slot, SSigConInfo* info) {
    devlink::trace("KbtSetScCondition()\n");
    auto link = link_of(handle);
    if (!link || info == nullptr) return 0;
    std::optional<slot_record> rec = slot_at(*link, slot);
    if (!rec) return 0;
    // The card type comes from the inventory; the card_type in the caller's info is not consulted.
    if (rec->type == kType10Slot) return set_type10(*link, slot, info);
    return set_other(*link, slot, info);
}

}  // extern "C"
