// A channel of a document named by position: the recorder's index in the document's
// list and the channel's index in that recorder's channel list (or in its calculated
// channels). Views and traces keep these instead of pointers, so a condition that is
// read again never leaves them pointing at freed channels; every use resolves the
// reference with bounds checks.
#pragma once

#include <memory>
#include <vector>

class CChCnd;
class CRecCnd;

using CondList = std::vector<std::unique_ptr<CRecCnd>>;

struct SChRef {
    int rec = -1;
    int index = -1;
    bool calc = false;   // index counts the recorder's calculated channels
    bool operator==(const SChRef&) const = default;
};

// The channel, or nullptr when the reference names none (any more).
CChCnd* ResolveChannel(const CondList& conds, const SChRef& ref);
