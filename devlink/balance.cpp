/*
 * Balances bridge and strain channels and reads back the values. A selection becomes one
 * balance_template per slot, and send_balance_commands() sends these in turn with a mode: "BAL"
 * starts balancing, "STS" asks for progress and "BLR" fetches the values. The blocking calls run
 * all three through balance_and_wait(), while the others send a single mode and return. Slots and
 * channels are copied under the inventory's mutex, so no exchange with the recorder holds it.
 */
#include "devlink/balance.h"

#include <chrono>
#include <map>
#include <thread>

#include "devlink/link_access.h"
#include "devlink/trace.h"
#include "devlink/command_tunables.h"
#include "devlink/wire_text.h"

namespace {

constexpr int kSlotTypeBridge = 7;
constexpr int kSlotTypeStrain = 19;

// A channel that is off never qualifies. In a strain slot the range text must also contain "uST";
// in a bridge slot any range will do.
bool channel_qualifies(const slot_record& s, const channel_record& c) {
    if (!c.on) return false;
    if (s.type == kSlotTypeBridge) return true;
    if (s.type == kSlotTypeStrain) return c.range.find("uST") != std::string::npos;
    return false;
}

struct inventory_copy {
    std::vector<slot_record> slots;
    std::vector<channel_record> channels;
};

inventory_copy copy_inventory(qv580ctrl& link) {
    std::lock_guard<std::mutex> g(link.inventory.mutex);
    return {link.inventory.slots, link.inventory.channels};
}

}  // namespace

std::string balance_template::command(std::string_view mode) const {
    std::string c = qvwire::dec_pad(slot, 5);
    c += mode;
    if (mode == "STS") return c;  // the part before the blank only
    c += ' ';
    c += channels;
    return c;
}

// Takes an index counted from 0, while balance_template::slot counts from 1. One qualifying
// channel is enough.
bool slot_qualifies(int slot_index, const std::vector<slot_record>& slots,
                    const std::vector<channel_record>& channels) {
    if (slot_index < 0 || slot_index >= static_cast<int>(slots.size())) return false;
    const slot_record& s = slots[static_cast<std::size_t>(slot_index)];
    if (s.type != kSlotTypeBridge && s.type != kSlotTypeStrain) return false;
    for (const channel_record& c : channels)
        if (c.slot_index == slot_index && channel_qualifies(s, c)) return true;
    return false;
}

// An empty selection gives "ALL" for each qualifying slot. Otherwise "2-1,1-2,1-3" gives slot 1
// with "2,3" and slot 2 with "1". Selected slots are not checked here; send_balance_commands()
// leaves out those that do not qualify.
std::vector<balance_template> build_balance_commands(std::string_view selection,
                                                     const std::vector<slot_record>& slots,
                                                     const std::vector<channel_record>& channels) {
    std::vector<balance_template> out;
    if (selection.empty()) {
        for (int i = 0; i < static_cast<int>(slots.size()); ++i)
            if (slot_qualifies(i, slots, channels)) out.push_back({i + 1, "ALL"});
        return out;
    }
    std::map<int, std::string> by_slot;
    for (const std::string& item : qvwire::split(selection, ',')) {
        std::size_t dash = item.find('-');
        // Without a dash the whole item is the slot number and its channel list stays empty.
        int s = qvwire::to_int(std::string_view(item).substr(0, dash));
        std::string c;
        if (dash != std::string::npos) {
            std::size_t next = item.find('-', dash + 1);
            // Only the text between the first two dashes counts: "1-2-9" selects channel 2 of slot
            // 1.
            c = item.substr(dash + 1, next == std::string::npos ? std::string::npos : next - dash - 1);
        }
        auto it = by_slot.find(s);
        if (it == by_slot.end())
            by_slot.emplace(s, c);
        else
            it->second += "," + c;
    }
    // The map yields slots in ascending order, whatever the order in the selection. Repeated
    // channels are kept as given.
    for (auto& [s, c] : by_slot) out.push_back({s, c});
    return out;
}

std::string format_balance_values(int slot, std::string_view reply) {
    std::string out;
    for (const std::string& item : qvwire::split(reply, ',')) {
        std::size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        // Two leading characters are skipped to reach the channel number: for slot 1, "CH3=12.5"
        // becomes "1-3:12.5,". Items without "=" are left out.
        int channel = item.size() > 2 ? qvwire::to_int(std::string_view(item).substr(2)) : 0;
        std::size_t end = item.find('=', eq + 1);
        std::string value = item.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
        // The comma after each value, the last one included, lets the texts of several slots be
        // joined directly.
        out += qvwire::dec(slot) + "-" + qvwire::dec(channel) + ":" + value + ",";
    }
    return out;
}

// Sends one command per template and gathers the replies by mode. Templates whose slot does not
// exist or does not qualify are skipped without an exchange. The first slot that does not answer
// ends the run and clears the text, so a caller never gets the values of only some slots as a
// result.
balance_result send_balance_commands(qv580ctrl& link, std::string_view mode,
                                     const std::vector<balance_template>& templates) {
    inventory_copy inv = copy_inventory(link);
    balance_result result;
    for (const balance_template& t : templates) {
        if (t.slot < 1 || t.slot > static_cast<int>(inv.slots.size())) continue;
        if (!slot_qualifies(t.slot - 1, inv.slots, inv.channels)) continue;
        std::string reply = exchange(link, t.command(mode));
        ++result.sent;
        if (reply.empty()) {
            result.answered = false;
            result.text.clear();
            return result;
        }
        // "BAL" keeps just the latest reply, whereas "STS" collects the last character of each, so
        // two slots answering with final "0" and "1" give "01".
        if (mode == "BAL")
            result.text = reply;
        else if (mode == "STS")
            result.text += reply.back();
        else
            result.text += format_balance_values(t.slot, reply);
    }
    return result;
}

// One digit per slot: "00" is done and "01" is still busy. An empty text, as left by a missing
// answer, or a character that is not a digit means failure.
balance_progress read_balance_progress(std::string_view sts) {
    if (sts.empty()) return balance_progress::failed;
    bool done = true;
    for (char c : sts) {
        if (c < '0' || c > '9') return balance_progress::failed;
        if (c != '0') done = false;
    }
    return done ? balance_progress::done : balance_progress::busy;
}

namespace {

// Copies the result text with its NUL into out, never more than size bytes.
void copy_result(char* out, int size, const std::string& text) {
    if (size <= 0) return;
    qvwire::copy_text(out, static_cast<std::size_t>(size), text);
}

int balance_and_wait(qv580ctrl& link, const std::vector<balance_template>& templates, char* out, int size) {
    balance_result bal = send_balance_commands(link, "BAL", templates);
    // Empty when no slot qualified or one did not answer; polling would then have nothing to wait
    // for.
    if (bal.text.empty()) return 0;

    const devlink::command_tunables tune = devlink::get_command_tunables();
    const auto limit = std::chrono::milliseconds(tune.balance_wait_ms);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        balance_result sts = send_balance_commands(link, "STS", templates);
        // The pause comes before the status is judged, so even a balance that is already done
        // costs one poll interval.
        std::this_thread::sleep_for(std::chrono::milliseconds(tune.balance_poll_ms));
        balance_progress p = read_balance_progress(sts.text);
        if (p == balance_progress::done) break;
        if (p == balance_progress::failed) {
            devlink::trace("balance status [%s] failed.\n", sts.text.c_str());
            return 0;
        }
        // Checked only after a busy status, so at least one status is read however short the limit
        // is. The time spent in the exchanges counts too.
        if (std::chrono::steady_clock::now() - start > limit) {
            devlink::trace("balance did not end in %d ms.\n", static_cast<int>(limit.count()));
            return 0;
        }
    }

    balance_result blr = send_balance_commands(link, "BLR", templates);
    if (!blr.answered || blr.text.empty()) return 0;
    copy_result(out, size, blr.text);
    return 1;
}

}  // namespace

extern "C" {

int KbtDoBalanceAll(QvHandle handle, char* out, int size) {
    devlink::trace("KbtDoBalanceAll()\n");
    auto link = link_of(handle);
    if (!link || out == nullptr) return 0;
    inventory_copy inv = copy_inventory(*link);
    return balance_and_wait(*link, build_balance_commands("", inv.slots, inv.channels), out, size);
}

int KbtDoBalanceSpecifyCh(QvHandle handle, const char* selection, char* out, int size) {
    devlink::trace("KbtDoBalanceSpecifyCh()\n");
    auto link = link_of(handle);
    if (!link || selection == nullptr || out == nullptr) return 0;
    inventory_copy inv = copy_inventory(*link);
    return balance_and_wait(*link, build_balance_commands(selection, inv.slots, inv.channels), out, size);
}

int KbtStartDoBalanceAll(QvHandle handle) {
    devlink::trace("KbtStartDoBalanceAll()\n");
    auto link = link_of(handle);
    if (!link) return 0;
    inventory_copy inv = copy_inventory(*link);
    balance_result r = send_balance_commands(*link, "BAL", build_balance_commands("", inv.slots, inv.channels));
    // The length of the last "BAL" reply serves as the result: 0 means that nothing was sent or a
    // slot did not answer. The call does not wait for the balance to end.
    return static_cast<int>(r.text.size());
}

int KbtStartDoBalanceSpecifyCh(QvHandle handle, const char* selection) {
    devlink::trace("KbtStartDoBalanceSpecifyCh()\n");
    auto link = link_of(handle);
    if (!link || selection == nullptr) return 0;
    inventory_copy inv = copy_inventory(*link);
    balance_result r =
        send_balance_commands(*link, "BAL", build_balance_commands(selection, inv.slots, inv.channels));
    return static_cast<int>(r.text.size());
}

int KbtGetBalanceAll(QvHandle handle, char* out, int size) {
    devlink::trace("KbtGetBalanceAll()\n");
    auto link = link_of(handle);
    if (!link || out == nullptr) return 0;
    inventory_copy inv = copy_inventory(*link);
    balance_result r = send_balance_commands(*link, "BLR", build_balance_commands("", inv.slots, inv.channels));
    if (!r.answered) return 0;
    copy_result(out, size, r.text);
    return 1;
}

int KbtGetBalanceAllFromMem(QvHandle handle, char* out, int size) {
    devlink::trace("KbtGetBalanceAllFromMem()\n");
    // The values come from a "BLR" exchange here as well, not from a copy kept in the link.
    return KbtGetBalanceAll(handle, out, size);
}

}  // extern "C"
