// Status word of the recorder ("GST") and the states reported for it.
#pragma once

#include <cstdint>
#include <string>

namespace devlink {

// Reads the reply as a hexadecimal number the way strtoul(…, 16) does (leading blanks, an
// optional sign and "0x", digits up to the first other character; no digits: 0), in any
// locale. Values that do not fit 32 bits saturate to 0xFFFFFFFF.
uint32_t parse_status_word(const std::string& reply);

// False for a word that KbtGetStatus reports as an error (above 0xFFFF): its bits tell
// nothing about arming or recording.
bool is_state_word(uint32_t word);

// KbtGetStatus mapping: -99 above 0xFFFF, 0 idle (bit 0 clear), 2 acquiring (bit 1),
// 20 card operation (bit 4), else 1 armed.
int state_of_status_word(uint32_t word);

} // namespace devlink
