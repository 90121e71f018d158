/*
 * Parses the hexadecimal status reply by hand into a 32-bit word and maps that word to a state
 * code. Out-of-range input becomes 0xFFFFFFFF, which is_state_word rejects, so it ends up as state
 * -99.
 */
#include "devlink/status_word.h"

namespace devlink {

uint32_t parse_status_word(const std::string& reply)
{
    size_t i = 0;
    while (i < reply.size() && (reply[i] == ' ' || (reply[i] >= '\t' && reply[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < reply.size() && (reply[i] == '+' || reply[i] == '-')) {
        negative = reply[i] == '-';
        ++i;
    }
    // For "0x" with no digit after it, the scan reads the 0 and stops at the x, giving 0.
    if (i + 1 < reply.size() && reply[i] == '0' &&
        (reply[i + 1] == 'x' || reply[i + 1] == 'X')) {
        // "0x" counts as a prefix only when a hex digit follows.
        char c = i + 2 < reply.size() ? reply[i + 2] : '\0';
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (hex)
            i += 2;
    }
    uint64_t v = 0;
    bool saturated = false;
    for (; i < reply.size(); ++i) {
        char c = reply[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        // Once past 32 bits the value stops growing, so v cannot overflow however many digits
        // follow.
        if (!saturated) {
            v = v * 16 + static_cast<uint64_t>(d);
            if (v > 0xFFFFFFFFull)
                saturated = true;
        }
    }
    if (saturated)
        return 0xFFFFFFFFu;
    if (negative && v != 0)
        return 0xFFFFFFFFu;  // a negated value wraps far above 0xFFFF
    return static_cast<uint32_t>(v);
}

bool is_state_word(uint32_t word)
{
    return word <= 0xFFFF;
}

int state_of_status_word(uint32_t word)
{
    if (!is_state_word(word))
        return -99;
    // The order of the tests sets the priority: 0x10 is 0 because bit 0 is clear, 0x13 is 2
    // because bit 1 wins over bit 4, and 0x11 is 20.
    if (!(word & 0x1))
        return 0;
    if (word & 0x2)
        return 2;
    if (word & 0x10)
        return 20;
    return 1;
}

} // namespace devlink
