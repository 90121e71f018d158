// Window-free parts of finding and choosing recorders: the discovery reply, the
// dotted address text, the scan loop with its time limit, the initial check marks of
// the connection choice, and the hints the option sheet sends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace connect {

// Fills `addresses` from a discovery reply: "<count>;<entry>;<entry>;..." where each
// entry's address is the text after its last ','. Entries whose address is not a
// dotted IPv4 text, and repeated addresses, are dropped. The list is then sorted by
// the last number of each address (stable: equal numbers keep their order).
void ParseFindReply(const std::string& reply, std::vector<std::string>& addresses);

// Stable sort by the number after the third '.' (compared as an integer).
void SortByLastOctet(std::vector<std::string>& addresses);

// Strict dotted quad: four decimal numbers 0..255, nothing else.
bool ParseDottedQuad(const std::string& text, std::uint32_t& value);
// The dotted text of value, first number in the highest byte.
std::string FormatDottedQuad(std::uint32_t value);

// The scan loop: calls find until it yields at least one address, cancel() returns
// true, or limitMs have passed (measured with nowMs). progress(elapsedMs) is called
// after each pass that found nothing. Returns the addresses (empty: none or cancelled).
struct ScanHooks {
    std::function<bool(std::string& reply)> find;      // one discovery round
    std::function<long long()> nowMs;                  // monotonic clock
    std::function<bool()> cancel;                      // polled before each round
    std::function<void(long long elapsedMs)> progress; // after a round without result
};
constexpr long long kScanLimitMs = 10000;
std::vector<std::string> RunScanLoop(const ScanHooks& hooks, long long limitMs = kScanLimitMs);

// The progress text and bar position for an elapsed time of the scan.
std::string ScanProgressText(long long elapsedMs);
int ScanProgressPos(long long elapsedMs, long long limitMs = kScanLimitMs);

// Initial check flags of the connection choice: the first only in single-check mode,
// otherwise the first two.
std::vector<int> InitialChecks(std::size_t count, bool singleCheck);

// Removes every address whose flag is 0 (from the last to the first).
void KeepChecked(std::vector<std::string>& addresses, const std::vector<int>& flags);

// Single-check toggling over a flag vector: in single-check mode every other row is
// unticked first; then the row is inverted.
void ToggleFlag(std::vector<int>& flags, std::size_t row, bool singleCheck);

// Update hints of the option sheet: every hint that applies to the changed values,
// in the order 1 (balance threshold), 4 (chart width) or else 5 (grid), 11, 16.
struct ChartOptions {
    int balWarnPercent = 0;
    int xWidth = 0;
    double xGrid = 0;
    int yGridCnt = 0;
    int decimalDigit = 0;
};
std::vector<int> ChooseUpdateHints(const ChartOptions& before, const ChartOptions& after);

} // namespace connect
