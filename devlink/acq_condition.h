// The recorder's acquisition condition ("GDC", "SDC", "UAI") and its SAcqInfo form.
#pragma once

#include <string>
#include <string_view>

#include "devlink/link_records.h"

class qv580ctrl;

// A "GDC" answer: rate code, pre time, post time, fourth and fifth parameter, base name.
// Missing fields read as 0 or empty.
acq_condition parse_condition_reply(std::string_view reply);
// "SDC %d,%f,%f,%d,%d,%s" with the six fields (times with six decimals).
std::string condition_command(const acq_condition& c);

// Fills the caller's record from a condition.
void fill_acq_info(SAcqInfo& info, const acq_condition& c);
// Takes the caller's record into a condition; an empty or unknown rate name keeps the code.
void apply_acq_info(acq_condition& c, const SAcqInfo& info);

// "GDC" into the link's condition; false when no reply came.
bool get_data_condition(qv580ctrl& link);
// "SDC" with the link's condition; false when no reply came.
bool set_data_condition(qv580ctrl& link);
