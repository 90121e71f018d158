// Bounds of the arming wait and the data reconnect before an arming, with shortened
// tunables (127.0.0.39 - 127.0.0.41, 127.0.0.241).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "devlink/link_table.h"
#include "devlink/qv580dll.h"
#include "devlink/trace.h"
#include "devlink/tunables.h"
#include "tests/devlink/sim_fixture.h"

using namespace std::chrono_literals;
using qvsim::SimFault;
using qvsim::SimFaultKind;
using clk = std::chrono::steady_clock;

namespace {
devlink::tunables quick_arming()
{
    devlink::tunables t;
    t.arm_wait_ms = 1000;
    t.join_wait_ms = 300;
    t.data_timeout_s = 1;
    return t;
}
} // namespace

TEST(ArmingWait, RecorderThatNeverArmsEndsTheWaitWithFailure)
{
    devlink::scoped_tunables st(quick_arming());
    auto rec = simtest::start_recorder("127.0.0.39");
    QvHandle h = KbtOpenQv580("127.0.0.39", 2);
    ASSERT_NE(h, 0u);
    rec->faults().add(SimFault::On(SimFaultKind::NeverArm));
    devlink::trace_capture cap;
    auto t0 = clk::now();
    EXPECT_EQ(KbtGotoArmed(h, 1000), 0);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clk::now() - t0).count();
    // Ended by the 1-s arming wait, not by the recorder (a loaded machine may add to it).
    EXPECT_GE(ms, 900);
    EXPECT_LT(ms, 10000);
    EXPECT_TRUE(cap.contains("KbtGotoArmed() recorder not ARMED after 1000 ms.\n"));
    EXPECT_EQ(KbtStopArmed(h), 0);  // still not armed
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(ArmingWait, NoStatusReplyWhileWaitingIsAFailure)
{
    devlink::scoped_tunables st(quick_arming());
    auto rec = simtest::start_recorder("127.0.0.40");
    rec->setArmDelay(500ms);
    QvHandle h = KbtOpenQv580("127.0.0.40", 1);
    ASSERT_NE(h, 0u);
    // The first status read after "RMT 80" gets no answer.
    rec->faults().add(SimFault::On(SimFaultKind::Silence, "GST").Nth(2));
    devlink::trace_capture cap;
    EXPECT_EQ(KbtGotoArmed(h, 1000), 0);
    EXPECT_TRUE(cap.contains("KbtGotoArmed() no status reply while waiting for ARMED.\n"));
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(ArmingWait, DataConnectionIsReopenedBeforeArmingOrTheArmingFails)
{
    devlink::scoped_tunables st(quick_arming());
    auto rec = simtest::start_recorder("127.0.0.41");
    QvHandle h = KbtOpenQv580("127.0.0.41", 2);
    ASSERT_NE(h, 0u);
    auto link = devlink::find_link(h);
    // A broken stream closes the data connection.
    rec->faults().add(SimFault::On(SimFaultKind::TruncateThenFin).Nth(2));
    ASSERT_EQ(KbtGotoArmed(h, 1 << 20), 1);
    ASSERT_TRUE(link->wait_stream_end(5000));
    EXPECT_EQ(KbtStopArmed(h), 1);
    // The recorder now refuses a new data connection: the arming fails and sends no RMT.
    rec->faults().add(SimFault::On(SimFaultKind::RefuseData).Permanent());
    const size_t before = rec->commands(0).size();
    devlink::trace_capture cap;
    EXPECT_EQ(KbtGotoArmed(h, 1 << 20), 0);
    auto after = rec->commands(0);
    EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<long>(before), after.end()),
              std::vector<std::string>{"GST"});
    EXPECT_TRUE(cap.contains("data connection to [127.0.0.41] failed.\n"));
    // Once it accepts again, arming works and streams.
    rec->faults().remove(SimFaultKind::RefuseData);
    EXPECT_EQ(KbtGotoArmed(h, 1 << 20), 1);
    EXPECT_TRUE(simtest::eventually([&] { return KbtGetRealDataCount(h) > 0; }));
    EXPECT_EQ(KbtStopArmed(h), 1);
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(ArmingWait, RingTheSystemCannotGiveFailsTheArmingBeforeRmt)
{
    devlink::scoped_tunables st(quick_arming());
    auto rec = simtest::start_recorder("127.0.0.241");
    QvHandle h = KbtOpenQv580("127.0.0.241", 2);
    ASSERT_NE(h, 0u);
    // The address space may grow by 1 GiB only: a ring of nearly 4 GiB cannot be mapped.
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    ASSERT_GT(pages, 0u);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    rlimit small = old;
    small.rlim_cur = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + (1ull << 30);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &small), 0);
    const size_t before = rec->commands(0).size();
    devlink::trace_capture cap;
    const int armed = KbtGotoArmed(h, 0xFFFFFFF0u);
    setrlimit(RLIMIT_AS, &old);
    EXPECT_EQ(armed, 0);
    EXPECT_TRUE(cap.contains("ring of 4294967280 bytes could not be allocated.\n"));
    auto after = rec->commands(0);
    EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<long>(before), after.end()),
              std::vector<std::string>{"GST"});
    // A ring that fits arms as usual.
    EXPECT_EQ(KbtGotoArmed(h, 1 << 20), 1);
    EXPECT_EQ(KbtStopArmed(h), 1);
    EXPECT_EQ(KbtCloseQv580(h), 1);
}
