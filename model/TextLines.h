// How every text reader of the program splits bytes into lines, and how lines are
// joined for writing.
//
// A line ends at LF; the CRs just before its LF (CR LF, or stray CRs) are not part of
// it. The bytes after the last LF are one more line; an empty input has no line. A
// line longer than the maximum arrives as several pieces of at most the maximum,
// each cut at a character boundary of the narrow code page (never after a lone lead
// byte).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "model/NumText.h"

namespace textlines {

// Hands the pieces of one line (its LF already taken off) to sink, which returns false
// to stop. Returns false when sink stopped.
template <typename Sink> bool EmitLine(std::string_view line, std::size_t maxLength, Sink&& sink) {
    while (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.size() <= maxLength)
        return sink(line);
    while (!line.empty()) {
        std::size_t cut = line.size() > maxLength ? MbBoundaryAtOrBefore(line, maxLength) : line.size();
        if (cut == 0)
            cut = 1; // a maximum shorter than one character
        if (!sink(line.substr(0, cut)))
            return false;
        line.remove_prefix(cut);
    }
    return true;
}

// What SplitLines did with its text.
struct SSplit {
    std::size_t used = 0;  // bytes taken: up to and with the last LF handed over
    bool stopped = false;  // sink asked to stop
};

// Hands every line of text that ends in LF to sink (EmitLine). atEnd says the input ends
// with text: the bytes after the last LF are then the last line. Without atEnd they stay
// for the next call (SSplit::used tells where they start).
template <typename Sink>
SSplit SplitLines(std::string_view text, bool atEnd, std::size_t maxLength, Sink&& sink) {
    SSplit r;
    while (r.used < text.size()) {
        const void* lf = std::memchr(text.data() + r.used, '\n', text.size() - r.used);
        if (!lf)
            break;
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
        const bool more = EmitLine(text.substr(r.used, end - r.used), maxLength, sink);
        r.used = end + 1;
        if (!more) {
            r.stopped = true;
            return r;
        }
    }
    if (atEnd && r.used < text.size()) {
        r.stopped = !EmitLine(text.substr(r.used), maxLength, sink);
        r.used = text.size();
    }
    return r;
}

// Reads fd to its end, handing each line to sink as a view that is valid during the call
// (sink returns false to stop reading). A line is copied only when a read ends inside it.
// Returns 0 or the errno of a failed read.
template <typename Sink> int ReadLines(int fd, std::size_t maxLength, Sink&& sink) {
    std::string buf(64 * 1024, '\0');
    std::size_t filled = 0; // bytes of buf not handed over yet, from its start
    for (;;) {
        if (filled == buf.size())
            buf.resize(buf.size() * 2); // one line longer than the buffer
        const ssize_t n = ::read(fd, buf.data() + filled, buf.size() - filled);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        const bool atEnd = n == 0;
        const std::size_t old = filled;
        filled += static_cast<std::size_t>(n);
        // Search for an LF only in the new bytes: the ones kept have none.
        std::size_t lastLf = std::string_view(buf.data() + old, filled - old).rfind('\n');
        if (lastLf == std::string_view::npos && !atEnd)
            continue;
        const std::size_t upTo = atEnd ? filled : old + lastLf + 1;
        const SSplit s = SplitLines(std::string_view(buf.data(), upTo), atEnd, maxLength, sink);
        if (s.stopped || atEnd)
            return 0;
        std::memmove(buf.data(), buf.data() + s.used, filled - s.used);
        filled -= s.used;
    }
}

// The lines joined, each followed by CR LF when newline is set.
inline std::string Join(const std::vector<std::string>& lines, bool newline = true) {
    std::size_t total = 0;
    for (const std::string& l : lines)
        total += l.size() + 2;
    std::string out;
    out.reserve(total);
    for (const std::string& l : lines) {
        out += l;
        if (newline)
            out += "\r\n";
    }
    return out;
}

} // namespace textlines
