/*
 * Sends start, stop and status calls to a set of recorders; a start or stop result other than 1
 * counts as a failure. Starting goes one recorder at a time on the calling thread, because a
 * failure has to undo the starts made before it. Stopping and reading states of several recorders
 * run in parallel, and the threads are joined before the function returns, so they can borrow the
 * caller's list and the local variables. StartOrder and StopOrder give indices into that list, and
 * a failure carries such an index back.
 */
#include "app/logic/DeviceControl.h"

#include "app/logic/AcqSizing.h"
#include "model/KbtApi.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

int StartOne(const SAcqDevice& d, DeviceCmd kind, std::int64_t frames)
{
    const std::int64_t bytes = RingBytes(frames, d.frameWords);
    // The size is checked before it is narrowed to 32 bits below. Card recording passes no ring
    // size and skips the check. The 0 returned here is not 1, so StartDeviceList handles it as a
    // failed start.
    if (kind != DeviceCmd::CardAcq && (bytes > kMaxRingBytes || bytes < 0)) return 0;
    switch (kind) {
    case DeviceCmd::Arm: return Kbt().GotoArmed(d.handle, static_cast<std::uint32_t>(bytes));
    case DeviceCmd::CardAcq: return Kbt().StartAcq(d.handle, nullptr, 0);
    case DeviceCmd::Remote: return Kbt().SetOnlineCtrl(d.handle, 1, static_cast<std::uint32_t>(bytes));
    }
    return 0;
}

int StopOne(const SAcqDevice& d, DeviceCmd kind)
{
    switch (kind) {
    case DeviceCmd::Arm: return Kbt().StopArmed(d.handle);
    case DeviceCmd::CardAcq: return Kbt().StopAcq(d.handle);
    case DeviceCmd::Remote: return Kbt().SetOnlineCtrl(d.handle, 0, 0);
    }
    return 0;
}

std::string WithNumber(const char* text, int result) { return text + std::to_string(result); }

} // namespace

std::vector<int> StartOrder(const std::vector<SAcqDevice>& devices)
{
    std::vector<int> order;
    // Only the index of the last MASTER is kept. With MASTERs at 0 and 2 of four recorders the
    // order is 1, 3, 2.
    int lastMaster = -1;
    for (int i = 0; i < static_cast<int>(devices.size()); ++i) {
        if (devices[static_cast<std::size_t>(i)].master)
            lastMaster = i;
        else
            order.push_back(i);
    }
    if (lastMaster >= 0) order.push_back(lastMaster);
    return order;
}

std::vector<int> StopOrder(const std::vector<SAcqDevice>& devices)
{
    // Unlike StartOrder this keeps every MASTER: with MASTERs at 0 and 2 of four recorders the
    // order is 0, 2, 1, 3.
    std::vector<int> order;
    for (int i = 0; i < static_cast<int>(devices.size()); ++i)
        if (devices[static_cast<std::size_t>(i)].master) order.push_back(i);
    for (int i = 0; i < static_cast<int>(devices.size()); ++i)
        if (!devices[static_cast<std::size_t>(i)].master) order.push_back(i);
    return order;
}

std::vector<SDeviceFailure> StartDeviceList(const std::vector<SAcqDevice>& devices, DeviceCmd kind,
                                            std::int64_t frames)
{
    std::vector<int> started;
    for (int i : StartOrder(devices)) {
        const int result = StartOne(devices[static_cast<std::size_t>(i)], kind, frames);
        if (result != 1) {
            // The results of these stops are dropped, so the caller gets the start failure that
            // caused them.
            for (auto it = started.rbegin(); it != started.rend(); ++it)
                (void)StopOne(devices[static_cast<std::size_t>(*it)], kind);
            return {SDeviceFailure{i, result}};
        }
        started.push_back(i);
    }
    return {};
}

std::vector<SDeviceFailure> StopDeviceList(const std::vector<SAcqDevice>& devices, DeviceCmd kind)
{
    const std::size_t n = devices.size();
    std::vector<int> results(n, 1);
    if (n == 1) {
        results[0] = StopOne(devices[0], kind);
    } else if (n > 1) {
        std::mutex mutex;
        std::condition_variable cv;
        std::size_t mastersLeft = 0;
        // The count is complete before the first thread starts, so the wait below cannot see 0 too
        // early.
        for (const SAcqDevice& d : devices) mastersLeft += d.master ? 1 : 0;
        std::vector<std::thread> threads;
        const auto start = [&](std::size_t i) {
            const auto stop = [&, i] {
                // The recorder is called without the lock, otherwise the stops would run one after
                // another. The lock covers only the results and the count that the wait reads.
                const int result = StopOne(devices[i], kind);
                std::lock_guard<std::mutex> lock(mutex);
                results[i] = result;
                if (devices[i].master) --mastersLeft;
                cv.notify_all();
            };
            try {
                threads.emplace_back(stop);
            } catch (const std::system_error&) {
                // If no thread can be created the recorder is still stopped, on the calling
                // thread. The stop takes the mutex itself, so start must not be called with it
                // held.
                stop();
            }
        };
        for (std::size_t i = 0; i < n; ++i)
            if (devices[i].master) start(i);
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Returns at once when the list has no MASTER. A MASTER that outlasts the wait is
            // still joined below. The lock ends with this block, because the stops need it to
            // store their results.
            cv.wait_for(lock, kMasterFirstWait, [&] { return mastersLeft == 0; });
        }
        for (std::size_t i = 0; i < n; ++i)
            if (!devices[i].master) start(i);
        for (std::thread& t : threads) t.join();
    }
    std::vector<SDeviceFailure> failures;
    // All threads are joined by now, so the results are read without the lock.
    for (int i : StopOrder(devices))
        if (results[static_cast<std::size_t>(i)] != 1) failures.push_back({i, results[static_cast<std::size_t>(i)]});
    return failures;
}

std::vector<int> ReadDeviceStates(const std::vector<SAcqDevice>& devices)
{
    std::vector<int> states(devices.size(), -1);
    if (devices.size() == 1) {
        states[0] = Kbt().GetStatus(devices[0].handle);
        return states;
    }
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // Each thread writes only its own element and the vector is not resized, so no lock is
        // needed.
        const auto read = [&states, &devices, i] { states[i] = Kbt().GetStatus(devices[i].handle); };
        try {
            threads.emplace_back(read);
        } catch (const std::system_error&) {
            read();
        }
    }
    for (std::thread& t : threads) t.join();
    return states;
}

std::string StartFailedText(DeviceCmd kind, int result)
{
    switch (kind) {
    case DeviceCmd::Arm: return WithNumber("Start ARMED failed! ", result);
    case DeviceCmd::CardAcq: return WithNumber("Start ACQ failed! ", result);
    case DeviceCmd::Remote: return WithNumber("Set Remote failed! ", result);
    }
    return {};
}

std::string StopFailedText(DeviceCmd kind, int result)
{
    switch (kind) {
    case DeviceCmd::Arm: return WithNumber("Stop ARMED failed! ", result);
    case DeviceCmd::CardAcq: return WithNumber("Stop ACQ failed! ", result);
    case DeviceCmd::Remote: return WithNumber("Stop Remote failed! ", result);
    }
    return {};
}
