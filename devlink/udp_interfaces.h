// Local interface table and datagram helpers of the UDP socket class.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devlink {

struct interface_row {
    std::string name;
    uint32_t address = 0;  // network byte order
    uint32_t mask = 0;     // network byte order
};

// The interface names that QV580_NET_INTERFACES (comma-separated) allows; empty: all.
std::vector<std::string> interface_filter();
// IPv4 interfaces that are up, in the system's order, loopback included, restricted by
// QV580_NET_INTERFACES. False when the table cannot be read.
bool local_interfaces(std::vector<interface_row>& rows);
// A datagram's text: up to its first NUL, never more than 256 bytes.
std::string datagram_text(const char* data, int n);
// Appends text unless an equal text is already listed (no-op for a null list).
void append_unique(std::vector<std::string>* list, const std::string& text);

} // namespace devlink
