/*
 * Carries the acquisition condition between three forms: the recorder's comma-separated text, the
 * acq_condition kept in the link's inventory, and the caller's SAcqInfo. Reading goes from "GDC"
 * through the inventory to the record, and writing goes from the record through the inventory to
 * "SDC". The inventory's mutex guards the shared condition and is held only for copies and edits,
 * not during an exchange with the recorder.
 */
#include "devlink/acq_condition.h"

#include "devlink/link_access.h"
#include "devlink/rate_table.h"
#include "devlink/trace.h"
#include "devlink/wire_text.h"

acq_condition parse_condition_reply(std::string_view reply) {
    std::vector<std::string> f = qvwire::split(reply, ',');
    acq_condition c;
    c.rate_code = qvwire::to_int(qvwire::field_at(f, 0));
    c.pre_time = qvwire::to_double(qvwire::field_at(f, 1));
    c.post_time = qvwire::to_double(qvwire::field_at(f, 2));
    c.param4 = qvwire::to_int(qvwire::field_at(f, 3));
    c.param5 = qvwire::to_int(qvwire::field_at(f, 4));
    c.base_file_name = qvwire::field_at(f, 5);
    return c;
}

std::string condition_command(const acq_condition& c) {
    return "SDC " + qvwire::dec(c.rate_code) + "," + qvwire::fixed6(c.pre_time) + "," +
           qvwire::fixed6(c.post_time) + "," + qvwire::dec(c.param4) + "," + qvwire::dec(c.param5) + "," +
           c.base_file_name;
}

void fill_acq_info(SAcqInfo& info, const acq_condition& c) {
    info.valid = 1;
    info.cond_param5 = static_cast<uint32_t>(c.param5);
    // The record holds whole numbers: a pre time of 2.75 becomes 2, and a later set from the same
    // record sends 2.000000.
    info.pre_time = qvwire::trunc_to_int32(c.pre_time);
    info.post_time = qvwire::trunc_to_int32(c.post_time);
    qvwire::copy_text(info.rate, qvrate::rate_name(c.rate_code));
    qvwire::copy_text(info.base_file_name, c.base_file_name);
    info.cond_param4 = static_cast<uint32_t>(c.param4);
}

void apply_acq_info(acq_condition& c, const SAcqInfo& info) {
    c.param5 = static_cast<int>(info.cond_param5);
    c.pre_time = info.pre_time;
    c.post_time = info.post_time;
    c.rate_code = qvrate::rate_code_for(qvwire::array_text(info.rate), c.rate_code);
    c.base_file_name = qvwire::array_text(info.base_file_name);
    c.param4 = static_cast<int>(info.cond_param4);
}

bool get_data_condition(qv580ctrl& link) {
    std::string reply = exchange(link, "GDC");
    acq_condition c = parse_condition_reply(reply);
    std::lock_guard<std::mutex> g(link.inventory.mutex);
    link.inventory.condition = c;
    return !reply.empty();
}

bool set_data_condition(qv580ctrl& link) {
    // A private copy lets the exchange run without the inventory's mutex.
    acq_condition c;
    {
        std::lock_guard<std::mutex> g(link.inventory.mutex);
        c = link.inventory.condition;
    }
    return !exchange(link, condition_command(c)).empty();
}

extern "C" {

int KbtGetAcqCondition(QvHandle handle, SAcqInfo* info) {
    devlink::trace("KbtGetAcqCondition()\n");
    auto link = link_of(handle);
    if (!link || info == nullptr) return 0;
    if (!get_data_condition(*link)) return 0;
    acq_condition c;
    {
        std::lock_guard<std::mutex> g(link->inventory.mutex);
        c = link->inventory.condition;
    }
    fill_acq_info(*info, c);
    return 1;
}

int KbtSetAcqCondition(QvHandle handle, SAcqInfo* info) {
    devlink::trace("KbtSetAcqCondition()\n");
    auto link = link_of(handle);
    if (!link || info == nullptr) return 0;
    // The name goes into the comma-separated command as it stands, so it is checked before
    // anything is sent.
    if (!qvwire::is_plain_field(qvwire::array_text(info->base_file_name))) {
        devlink::trace("KbtSetAcqCondition() base file name not allowed.\n");
        return 0;
    }
    // The current condition is read first because apply_acq_info() falls back on its rate code
    // when the record's rate name is not known.
    if (!get_data_condition(*link)) return 0;
    {
        std::lock_guard<std::mutex> g(link->inventory.mutex);
        apply_acq_info(link->inventory.condition, *info);
    }
    if (!set_data_condition(*link)) return 0;
    // The answer to "UAI" is not looked at; success depends on "SDC" alone.
    exchange(*link, "UAI");
    return 1;
}

}  // extern "C"
