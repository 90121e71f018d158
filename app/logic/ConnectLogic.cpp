/*
 * Finds devices by repeated searches, keeps the check flags of the resulting address list and
 * works out which chart updates a change of options needs. RunScanLoop reaches the clock, the
 * search, progress and cancelling through hooks, and passes each reply to ParseFindReply until
 * that yields an address. Flags pair with addresses by index, so both lists must keep the same
 * order between calls.
 */
#include "app/logic/ConnectLogic.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace connect {

namespace {

// An empty string still yields one piece, which is why ParseFindReply can read fields[0] without a
// check.
std::vector<std::string> SplitSemicolon(const std::string& s)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t p = s.find(';', start);
        if (p == std::string::npos) {
            out.push_back(s.substr(start));
            break;
        }
        out.push_back(s.substr(start, p - start));
        start = p + 1;
    }
    return out;
}

// The last number of an address (after the third '.'); 0 when there is none.
long LastOctet(const std::string& address)
{
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        pos = address.find('.', pos);
        if (pos == std::string::npos)
            return 0;
        ++pos;
    }
    long v = 0;
    std::from_chars(address.data() + pos, address.data() + address.size(), v);
    return v;
}

} // namespace

bool ParseDottedQuad(const std::string& text, std::uint32_t& value)
{
    std::uint32_t out = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (p == end || *p != '.')
                return false;
            ++p;
        }
        const char* start = p;
        unsigned v = 0;
        // Stopping after three digits keeps v at 999 or less; the fourth digit of "1234" is left
        // over and fails the test below.
        while (p < end && *p >= '0' && *p <= '9' && p - start < 3) {
            v = v * 10 + static_cast<unsigned>(*p - '0');
            ++p;
        }
        if (p == start || v > 255 || (p < end && *p >= '0' && *p <= '9'))
            return false;
        out = (out << 8) | v;
    }
    if (p != end)
        return false;
    // Written only here, so a refused text leaves the caller's value unchanged.
    value = out;
    return true;
}

std::string FormatDottedQuad(std::uint32_t value)
{
    char buf[20];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (value >> 24) & 0xFF, (value >> 16) & 0xFF,
                  (value >> 8) & 0xFF, value & 0xFF);
    return buf;
}

void SortByLastOctet(std::vector<std::string>& addresses)
{
    // The comparison is numeric, so a last part of 9 sorts before 10, and addresses with equal
    // last parts keep their order.
    std::stable_sort(addresses.begin(), addresses.end(),
                     [](const std::string& a, const std::string& b) { return LastOctet(a) < LastOctet(b); });
}

void ParseFindReply(const std::string& reply, std::vector<std::string>& addresses)
{
    std::vector<std::string> fields = SplitSemicolon(reply);
    long count = 0;
    const std::string& head = fields[0];
    auto r = std::from_chars(head.data(), head.data() + head.size(), count);
    if (r.ec != std::errc())
        count = 0;
    // The count is only an upper limit: entries beyond it are ignored, and a count that is too
    // high ends at the last field.
    for (long i = 1; i <= count; ++i) {
        if (static_cast<size_t>(i) >= fields.size())
            break;
        const std::string& entry = fields[static_cast<size_t>(i)];
        if (entry.empty())
            continue;
        // Taking the last comma lets the text before the address contain commas itself.
        size_t comma = entry.rfind(',');
        if (comma == std::string::npos || comma == 0)
            continue;
        std::string address = entry.substr(comma + 1);
        std::uint32_t packed;
        // Only the plain form is kept ("010.0.0.1" is refused, as the socket layer would).
        if (!ParseDottedQuad(address, packed) || FormatDottedQuad(packed) != address)
            continue;
        if (std::find(addresses.begin(), addresses.end(), address) != addresses.end())
            continue;
        addresses.push_back(address);
    }
    SortByLastOctet(addresses);
}

std::vector<std::string> RunScanLoop(const ScanHooks& hooks, long long limitMs)
{
    std::vector<std::string> addresses;
    const long long start = hooks.nowMs();
    // Time is tested after the search, so even a limit of 0 allows one attempt, and a slow search
    // can run past the limit. The loop does not wait by itself; hooks.find sets its pace.
    // Cancelling and running out of time both return an empty list.
    for (;;) {
        if (hooks.cancel && hooks.cancel())
            return {};
        std::string reply;
        if (hooks.find(reply)) {
            addresses.clear();
            ParseFindReply(reply, addresses);
            if (!addresses.empty())
                return addresses;
        }
        long long elapsed = hooks.nowMs() - start;
        if (hooks.progress)
            hooks.progress(elapsed);
        if (elapsed >= limitMs)
            return {};
    }
}

std::string ScanProgressText(long long elapsedMs)
{
    return "Scanning Device ..." + std::to_string(static_cast<unsigned long>(elapsedMs / 1000)) + " seconds";
}

int ScanProgressPos(long long elapsedMs, long long limitMs)
{
    if (limitMs <= 0)
        return 100;
    // 1500 of 6000 ms gives 25; the clamp holds the bar at 100 when the last search overruns.
    long long pos = elapsedMs * 100 / limitMs;
    return static_cast<int>(std::clamp<long long>(pos, 0, 100));
}

std::vector<int> InitialChecks(std::size_t count, bool singleCheck)
{
    std::vector<int> flags(count, 0);
    for (std::size_t i = 0; i < count && i < (singleCheck ? 1u : 2u); ++i)
        flags[i] = 1;
    return flags;
}

void KeepChecked(std::vector<std::string>& addresses, const std::vector<int>& flags)
{
    // Going from the end keeps the lower indexes in step with their flags while addresses are
    // erased. An address without a flag counts as unchecked.
    for (std::size_t i = addresses.size(); i-- > 0;)
        if (i >= flags.size() || flags[i] == 0)
            addresses.erase(addresses.begin() + static_cast<std::ptrdiff_t>(i));
}

void ToggleFlag(std::vector<int>& flags, std::size_t row, bool singleCheck)
{
    if (row >= flags.size())
        return;
    if (singleCheck)
        for (std::size_t i = 0; i < flags.size(); ++i)
            if (i != row)
                flags[i] = 0;
    // The row toggles in single mode too, so clicking the checked one leaves none checked.
    flags[row] = flags[row] ? 0 : 1;
}

std::vector<int> ChooseUpdateHints(const ChartOptions& before, const ChartOptions& after)
{
    std::vector<int> hints;
    if (before.balWarnPercent != after.balWarnPercent)
        hints.push_back(1);
    // A width change takes the place of the grid hint: if both differ, 4 is sent without 5.
    if (before.xWidth != after.xWidth)
        hints.push_back(4);
    else if (before.xGrid != after.xGrid)
        hints.push_back(5);
    if (before.yGridCnt != after.yGridCnt)
        hints.push_back(11);
    if (before.decimalDigit != after.decimalDigit)
        hints.push_back(16);
    return hints;
}

} // namespace connect
