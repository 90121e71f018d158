// Placeholder until the inventory, discovery and rate-table code lands.
#include "devlink/inventory.h"

bool read_inventory(qv580ctrl&) { return true; }
int protocol_flag_for(const std::string&) { return 0; }
double rate_hz_for_code(int) { return 0.0; }
