// The link openings kept until their threads have ended.
#include "model/LinkOpenings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A stand-in for an opening that waits in the library until released.
struct SGate {
    // The mutex guards open; ended is atomic because the ended check reads it from another thread
    // without taking the lock.
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    std::atomic<bool> ended{false};

    void Release()
    {
        // The flag changes under the mutex, so a waiter cannot test it, miss the notify and then
        // sleep for good.
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        cv.notify_all();
    }
};

void Keep(CLinkOpenings& openings, const std::shared_ptr<SGate>& gate)
{
    // Both lambdas hold the gate by shared_ptr, so it lives as long as the thread or the kept
    // check still needs it.
    openings.Keep(std::thread([gate] {
                      std::unique_lock<std::mutex> lock(gate->mutex);
                      gate->cv.wait(lock, [&] { return gate->open; });
                      gate->ended = true;
                  }),
                  [gate] { return gate->ended.load(); });
}

} // namespace

TEST(LinkOpenings, AnOpeningStillWaitingIsKeptAndJoinedOnceItEnds)
{
    CLinkOpenings openings;
    auto gate = std::make_shared<SGate>();
    Keep(openings, gate);
    openings.Reap();
    EXPECT_EQ(openings.Count(), 1u);
    // A wait of 0 ms with the gate closed must report failure and leave the opening counted.
    EXPECT_FALSE(openings.JoinWithin(0ms));
    EXPECT_EQ(openings.Count(), 1u);
    gate->Release();
    EXPECT_TRUE(openings.JoinWithin(10s));
    EXPECT_EQ(openings.Count(), 0u);
}

TEST(LinkOpenings, KeepingAnOpeningJoinsThoseThatEndedBefore)
{
    CLinkOpenings openings;
    auto first = std::make_shared<SGate>();
    auto second = std::make_shared<SGate>();
    Keep(openings, first);
    first->Release();
    // The first has ended once its flag says so; the next Keep joins it.
    while (!first->ended.load()) std::this_thread::sleep_for(1ms);
    Keep(openings, second);
    EXPECT_EQ(openings.Count(), 1u);
    second->Release();
    EXPECT_TRUE(openings.JoinWithin(10s));
}

TEST(LinkOpenings, TheDestructorJoinsWhatIsStillKept)
{
    auto gate = std::make_shared<SGate>();
    std::thread releaser;
    {
        CLinkOpenings openings;
        Keep(openings, gate);
        // The destructor runs at the end of this block, while the gate is normally still shut, so
        // it has to wait about 20 ms. The releasing thread is declared outside the block so that
        // it can be joined afterwards.
        releaser = std::thread([gate] {
            std::this_thread::sleep_for(20ms);
            gate->Release();
        });
    }
    EXPECT_TRUE(gate->ended.load());
    releaser.join();
}
