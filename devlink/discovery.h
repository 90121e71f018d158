// Recorder discovery by UDP broadcast, the table of found recorders, and the IP setting.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kDiscoveryPort = 23284;
// Buffer size of KbtFindQv580's output, NUL included.
inline constexpr std::size_t kFindOutputSize = 256;

struct discovery_entry {
    std::string address;
    int protocol_flag = 0;
};

// Address (seventh field) and protocol flag (the number after the '.' of the second field,
// or the whole second field when it has no '.') of a discovery reply; nothing for a reply
// with fewer than seven fields, an empty address or a version without digits.
std::optional<discovery_entry> parse_discovery_reply(std::string_view reply);

// "N;" then every reply followed by ";", as many whole replies as fit in limit - 1 bytes;
// N counts every reply.
std::string build_find_output(const std::vector<std::string>& replies, std::size_t limit);

// Table of found recorders: address text -> protocol flag.
void record_found_recorder(const std::string& address, int flag);
void forget_found_recorders();

// True for a dotted IPv4 text of four decimal parts 0-255.
bool is_dotted_ipv4(const char* text);
