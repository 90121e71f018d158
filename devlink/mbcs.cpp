/*
 * Cuts, searches and replaces in CP932 text without splitting double-byte characters. The
 * functions walk from the start of the text, because a byte's role depends on the bytes before it:
 * 0x5C may be a backslash or the second half of a character.
 */
#include "devlink/mbcs.h"

namespace qvmbcs {

bool is_lead_byte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

namespace {

// Length of the character starting at pos: 2 for a lead byte with a byte after it, else 1.
std::size_t char_length(std::string_view text, std::size_t pos) {
    return is_lead_byte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}

}  // namespace

std::size_t cut_length(std::string_view text, std::size_t max) {
    // Text that fits is returned whole, even with a lone lead byte at its end; whole_length is the
    // one that drops that.
    if (text.size() <= max) return text.size();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t n = char_length(text, pos);
        // For a single byte followed by two double-byte characters, max 4 gives 3: the last
        // character would end at 5.
        if (pos + n > max) break;
        pos += n;
    }
    return pos;
}

std::string_view cut(std::string_view text, std::size_t max) {
    return text.substr(0, cut_length(text, max));
}

std::size_t whole_length(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (is_lead_byte(static_cast<unsigned char>(text[pos])) && pos + 1 == text.size()) break;
        pos += char_length(text, pos);
    }
    return pos;
}

std::size_t find_last(std::string_view text, char sep) {
    std::size_t found = std::string_view::npos;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t n = char_length(text, pos);
        if (n == 1 && text[pos] == sep) found = pos;
        pos += n;
    }
    return found;
}

// A text ending in a double-byte character whose second byte equals sep gives false.
bool ends_with(std::string_view text, char sep) {
    return !text.empty() && find_last(text, sep) == text.size() - 1;
}

std::string replace_all(std::string_view text, char from, char to) {
    std::string out(text);
    for (std::size_t pos = 0; pos < out.size();) {
        const std::size_t n = char_length(out, pos);
        if (n == 1 && out[pos] == from) out[pos] = to;
        pos += n;
    }
    return out;
}

}  // namespace qvmbcs
