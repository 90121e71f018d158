// The device calls in flight: what a command gives up, and what the caller learns.
#include "model/CallsInFlight.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// Reply time-out counts per link, as the library would report them.
std::map<QvHandle, int>& Counts()
{
    // The map outlives each test, because it is created on first use and kept until the program
    // ends; SetUp clears it.
    static std::map<QvHandle, int> counts;
    return counts;
}

int CountOf(QvHandle handle)
{
    // Looks up with find, so asking about a link adds no entry; a link without an entry counts as
    // 0.
    const auto it = Counts().find(handle);
    return it == Counts().end() ? 0 : it->second;
}

class COwner final : public CCallsInFlight::IOwner {
public:
    std::set<std::string> covered, refused, silent;

    bool Covers(const std::string& key) const override { return covered.count(key) != 0; }
    bool Refuses(const std::string& key) const override { return refused.count(key) != 0; }
    // True only when the key was not yet marked, since insert reports whether it added something.
    bool MarkSilent(const std::string& key) override { return silent.insert(key).second; }
};

class CallsInFlight : public ::testing::Test {
protected:
    void SetUp() override
    {
        Counts().clear();
        // Without this function ReplyTimeouts gives -1 and no reply could count as missed.
        calls.SetReplyTimeoutsFunction(&CountOf);
        // "C" is left out on purpose: a call begun with it belongs to another owner.
        owner.covered = {"A", "B"};
    }
    CCallsInFlight calls;
    COwner owner;
};

} // namespace

TEST_F(CallsInFlight, ACallThatEndsNormallyWasNotGivenUp)
{
    const auto begun = calls.Begin(3, "A");
    EXPECT_EQ(begun.timeoutsAtStart, 0);
    EXPECT_EQ(calls.Count(), 1u);
    EXPECT_TRUE(calls.Check(owner, false).links.empty());
    EXPECT_FALSE(calls.End(begun.id));
    EXPECT_EQ(calls.Count(), 0u);
    EXPECT_FALSE(calls.End(begun.id));   // already ended
}

TEST_F(CallsInFlight, AMissedReplyMarksTheRecorderSilentAndGivesUpItsLink)
{
    const auto a1 = calls.Begin(3, "A");
    const auto a2 = calls.Begin(3, "A");
    const auto b = calls.Begin(4, "B");
    // Both calls on link 3 began at count 0, so 1 now means a missed reply for each; link 4 stays
    // at 0.
    Counts()[3] = 1;
    const auto given = calls.Check(owner, false);
    // Two calls share link 3, yet the link is listed once, so the caller closes it once.
    EXPECT_EQ(given.links, (std::vector<QvHandle>{3}));
    EXPECT_EQ(given.recorders, (std::vector<std::string>{"A"}));
    EXPECT_EQ(owner.silent, (std::set<std::string>{"A"}));
    EXPECT_TRUE(calls.End(a1.id));
    EXPECT_TRUE(calls.End(a2.id));
    EXPECT_FALSE(calls.End(b.id));
    // Given up once: a second check gives nothing more.
    EXPECT_TRUE(calls.Check(owner, false).links.empty());
}

TEST_F(CallsInFlight, CancelGivesUpEveryCallOfTheOwnersRecordersOnly)
{
    calls.Begin(3, "A");
    calls.Begin(4, "B");
    const auto other = calls.Begin(5, "C");
    const auto given = calls.Check(owner, true);
    EXPECT_EQ(given.links, (std::vector<QvHandle>{3, 4}));
    EXPECT_EQ(given.recorders, (std::vector<std::string>{"A", "B"}));
    // Cancel gives up links without a missed reply, so no recorder is marked silent.
    EXPECT_TRUE(owner.silent.empty());
    EXPECT_FALSE(calls.End(other.id));
}

TEST_F(CallsInFlight, ARefusedRecorderIsGivenUpWithoutAMissedReply)
{
    // No count changes in this test; the refusal alone makes Check give up link 4, while "A" on
    // link 3 goes on.
    owner.refused = {"B"};
    calls.Begin(3, "A");
    const auto b = calls.Begin(4, "B");
    const auto given = calls.Check(owner, false);
    EXPECT_EQ(given.links, (std::vector<QvHandle>{4}));
    EXPECT_TRUE(calls.End(b.id));
}

TEST_F(CallsInFlight, AnOpeningHasNoLinkToCloseAndStaysInFlight)
{
    const auto opening = calls.Begin(0, "A");
    // Handle 0 means there is no link yet, so there is no count to remember and the start value is
    // -1.
    EXPECT_EQ(opening.timeoutsAtStart, -1);
    calls.Begin(4, "B");
    const auto given = calls.Check(owner, true);
    EXPECT_EQ(given.links, (std::vector<QvHandle>{4}));
    // The opening's recorder comes first among those given up; its call is not given up.
    EXPECT_EQ(given.recorders, (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(calls.End(opening.id));
    // Without Cancel an opening is not named.
    calls.Begin(0, "A");
    EXPECT_TRUE(calls.Check(owner, false).recorders.empty());
}

TEST_F(CallsInFlight, GivingUpALinkCountsForEveryCallOnIt)
{
    const auto a = calls.Begin(3, "A");
    const auto b = calls.Begin(4, "B");
    // GiveUp takes the link handle, not a call id, and works without Check; End then reports it
    // for the call on that link.
    calls.GiveUp(3);
    EXPECT_TRUE(calls.End(a.id));
    EXPECT_FALSE(calls.End(b.id));
}

TEST_F(CallsInFlight, WithoutACountFunctionNoReplyIsMissed)
{
    CCallsInFlight bare;
    EXPECT_EQ(bare.ReplyTimeouts(3), -1);
    EXPECT_FALSE(bare.MissedReply(3, -1));
    calls.SetReplyTimeoutsFunction(&CountOf);
    EXPECT_EQ(calls.ReplyTimeouts(0), -1);
    Counts()[3] = 2;
    // A reply is missed when the count has risen since the start: 2 against 1 is missed, 2 against
    // 2 is not. A start of -1 means unknown and never counts, although 2 is greater than -1.
    EXPECT_TRUE(calls.MissedReply(3, 1));
    EXPECT_FALSE(calls.MissedReply(3, 2));
    EXPECT_FALSE(calls.MissedReply(3, -1));
}
