// Link openings that may outlive the wait that started them.
//
// The library's open cannot be cut short: a command opens a link on a thread of its own and
// gives the opening up when it takes too long, while the thread still waits in the library
// (it ends within the library's time-out). Each such thread is kept here until it has ended;
// the program joins them before it ends (JoinRecorderOpenings, model/RecorderCommand.h), so
// no thread of it outlives the program.
//
// Threads: any thread. The destructor joins what is still kept.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CLinkOpenings {
public:
    CLinkOpenings() = default;
    ~CLinkOpenings();
    CLinkOpenings(const CLinkOpenings&) = delete;
    CLinkOpenings& operator=(const CLinkOpenings&) = delete;

    // Keeps the thread of an opening until ended says it has ended (asked under the lock,
    // from any thread; what it holds is released when the thread is joined). The openings
    // kept before that have ended are joined first.
    void Keep(std::thread thread, std::function<bool()> ended);
    // Joins the openings that have ended.
    void Reap();
    // Waits up to bound for the openings kept, joining those that end; true when none is left.
    [[nodiscard]] bool JoinWithin(std::chrono::milliseconds bound);
    // The openings kept, those that ended but are not joined yet included.
    std::size_t Count() const;

    // How often JoinWithin looks again.
    static constexpr std::chrono::milliseconds kPoll{20};

private:
    struct SOpening {
        std::thread thread;
        std::function<bool()> ended;
    };

    mutable std::mutex m_Mutex;
    std::vector<SOpening> m_Openings;
};
