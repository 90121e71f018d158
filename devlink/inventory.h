// What the link core needs from the inventory, discovery and rate-table code.
#pragma once

#include <string>

class qv580ctrl;

// Reads the slot and then the channel inventory of a freshly opened link. Called by
// KbtOpenQv580 after a successful open; its outcome does not change the open's result.
bool read_inventory(qv580ctrl& link);

// The protocol flag that discovery recorded for this exact address text; 0 when discovery
// never reported the address.
int protocol_flag_for(const std::string& address);

// The sampling rate in Hz of a rate code; 0 when the code names no rate. Used to size the
// data connection's receive time-out.
double rate_hz_for_code(int code);
