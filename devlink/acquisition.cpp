// The acquisition thread of a link: "GDI" geometry, the block reader on the data connection,
// and the armed-edge step that starts it.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "devlink/inventory.h"
#include "devlink/qv580ctrl.h"
#include "devlink/status_word.h"
#include "devlink/trace.h"
#include "devlink/tunables.h"

namespace {

// Field i of a comma-separated reply as a decimal int (as atoi: leading blanks, a sign,
// digits; 0 when missing or not a number; saturated).
int reply_int(const std::string& reply, size_t index)
{
    // Each round moves pos just past the next comma: for "4,400,12" and index 1 it ends at 2, on
    // the "4" of "400".
    size_t pos = 0;
    for (size_t i = 0; i < index; ++i) {
        pos = reply.find(',', pos);
        if (pos == std::string::npos)
            return 0;
        ++pos;
    }
    while (pos < reply.size() && (reply[pos] == ' ' || reply[pos] == '\t'))
        ++pos;
    bool neg = false;
    if (pos < reply.size() && (reply[pos] == '+' || reply[pos] == '-'))
        neg = reply[pos++] == '-';
    long long v = 0;
    for (; pos < reply.size() && reply[pos] >= '0' && reply[pos] <= '9'; ++pos) {
        v = v * 10 + (reply[pos] - '0');
        // Holding v at 2147483648 keeps a long digit string from overflowing, yet still lets
        // "-2147483648" through exactly; without the sign the clamp below gives 2147483647.
        if (v > 0x7FFFFFFFLL)
            v = 0x80000000LL;
    }
    v = neg ? -v : v;
    return static_cast<int>(std::clamp<long long>(v, -0x7FFFFFFFLL - 1, 0x7FFFFFFFLL));
}

// The block buffer follows the geometry, but is never smaller than the first (a small
// geometry would read the stream in tiny pieces) nor larger than the second; longer blocks
// are read in pieces of the buffer's size.
constexpr uint32_t kMinBlockBuffer = 64u << 10;
constexpr uint32_t kMaxBlockBuffer = 4u << 20;

// Why a read of the data connection failed, as a stream state and its text.
int read_failure(const clientsock* d, int timeout_s, std::string& why)
{
    // A missing connection is reported as ENOTCONN and so ends in the general failure text at the
    // bottom. An error of 0 stands for an orderly close by the other side.
    const int e = d ? d->receive_failure() : ENOTCONN;
    char line[160];
    if (e == ETIMEDOUT) {
        std::snprintf(line, sizeof line, "no data for %d s", timeout_s);
        why = line;
        return QV_STREAM_TIMEOUT;
    }
    if (e == 0) {
        why = "data connection closed by the recorder";
        return QV_STREAM_CLOSED;
    }
    if (e == ECONNRESET) {
        why = "data connection reset by the recorder";
        return QV_STREAM_FAILED;
    }
    std::snprintf(line, sizeof line, "data connection failed (%s)", std::strerror(e));
    why = line;
    return QV_STREAM_FAILED;
}

void raise_thread_priority()
{
    // Shared by all acquisition threads, so a process without the right to raise priorities writes
    // the message once and not at every arming.
    static std::atomic<bool> reported{false};
    const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
    // getpriority() can return -1 as a valid value, so only errno, cleared beforehand, tells an
    // error. On Linux the thread id limits the change to this thread, and a nice value lower by 2
    // means a higher priority.
    errno = 0;
    int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno != 0 || ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), current - 2) != 0) {
        if (!reported.exchange(true))
            devlink::trace("acquiring() thread priority not raised.\n");
    }
}

} // namespace

// Asks for the geometry and stores it only after both counts have been checked, so a refused or
// malformed reply leaves the old one in place. A reply "4,400,12" means 4 channels, 400 samples
// per block over all channels, hence 100 per channel, and rate code 12. No stream may be running,
// because acquiring() and the ring writer use these values without a lock.
bool qv580ctrl::get_data_info()
{
    std::string reply = command_base_qv580("GDI");
    if (reply.empty() || reply == "NG") {
        devlink::trace("get_data_info() failed [%s].\n", reply.c_str());
        return false;
    }
    const int nch = reply_int(reply, 0);
    const int spb = reply_int(reply, 1);
    const int rate = reply_int(reply, 2);
    if (nch <= 0 || spb <= 0) {
        devlink::trace("get_data_info() invalid geometry [%s].\n", reply.c_str());
        return false;
    }
    geom.channel_count = nch;
    geom.samples_per_block = spb;
    geom.samples_per_channel = spb / nch;
    geom.rate_code = rate;
    // Samples still in the ring belong to the previous stream and are discarded here.
    reset_real_buffer();
    return true;
}

// Brings up one stream: end the previous thread, make sure of a data connection, read the
// geometry, set the time-out, then start acquiring(). set_status() calls it with edge_lock held,
// which keeps two starts from overlapping. On false no new thread runs, and the caller may try
// again.
bool qv580ctrl::start_acquire_thread(bool armed)
{
    if (!armed)
        return true;
    const devlink::tunables t = devlink::get_tunables();
    // The old thread must be gone before anything below replaces the connection, the geometry or
    // the ring it works on.
    join_stream_locked(t.join_wait_ms);
    // The wait above can be long, so a close that began meanwhile is noticed here.
    if (closing.load())
        return false;
    if ((data_broken.load() || !data) && !reconnect_data_locked())
        return false;
    if (!get_data_info())
        return false;
    // The "GDI" exchange may have opened the command connection again after a reply time-out.
    if (data_broken.load() && !reconnect_data_locked())
        return false;

    // Receive time-out: at least 20 s, and long enough for two blocks at the reported rate.
    int timeout = 20;
    // With 100 samples per channel at 3 Hz, two blocks take 66.7 s; adding 5 s and rounding up
    // gives 72 s. The result is capped at one day, and a rate of 0 or less keeps the 20 s.
    const double hz = rate_hz_for_code(geom.rate_code);
    if (hz > 0) {
        double need = 2.0 * geom.samples_per_channel / hz + 5.0;
        if (need > timeout)
            timeout = need > 86400.0 ? 86400 : static_cast<int>(need + 0.999);
    }
    // A positive tunable replaces the computed time-out, even when it is shorter.
    if (t.data_timeout_s > 0)
        timeout = t.data_timeout_s;
    data_timeout_s.store(timeout);
    data->set_timeout(timeout);

    // Cleared before the thread exists, so that acquiring() judges its end block by a disarm of
    // this run and not of the last.
    disarm_sent.store(false);
    {
        std::lock_guard<std::mutex> g(end_lock);
        set_stream_locked(QV_STREAM_RUNNING, std::string());
    }
    // Set before the thread is created. Set afterwards, it could overwrite the false that a very
    // short run had already stored, and waiters would then wait for a thread that had ended.
    thread_running.store(true, std::memory_order_release);
    try {
        stream = std::thread([this] { acquiring(); });
    } catch (...) {
        // std::thread throws when the system cannot create a thread; the state and the flag are
        // put back so that nobody waits for it.
        std::lock_guard<std::mutex> g(end_lock);
        set_stream_locked(QV_STREAM_NONE, std::string());
        thread_running.store(false, std::memory_order_release);
        devlink::trace("start_acquire_thread() could not start the thread.\n");
        return false;
    }
    started_threads.fetch_add(1);
    return true;
}

// Thread body for one stream. The data connection carries a 4-byte length, least significant byte
// first, followed by that many bytes of 2-byte samples, and a length of 0 ends the stream. Each
// block passes accept_block() and then, piece by piece, put_real_data(). Whatever the outcome, the
// function reports through on_acquire_end() and then publishes text, code and state for the
// waiting threads.
void qv580ctrl::acquiring()
{
    raise_thread_priority();
    devlink::trace("acquiring() A\n");

    // Geometry and the data connection do not change while this thread runs (replacing
    // them waits for it to end).
    const data_geometry g = geom;
    clientsock* const d = data.get();
    const int timeout_s = data_timeout_s.load();
    std::string text;
    int code = -1;
    int state = QV_STREAM_NOT_STARTED;
    std::string why;

    if (g.channel_count <= 0) {
        devlink::trace("nch is invalid.\n");
        text = "invalid channnel number.";
        why = text;
    } else {
        // Two bytes per sample: 400 samples want 800 bytes and get the minimum of 65536. The size
        // is even, so a piece boundary never splits a sample.
        const uint64_t wanted = 2ull * static_cast<uint64_t>(g.samples_per_block);
        const uint32_t buf_bytes =
            static_cast<uint32_t>(std::clamp<uint64_t>(wanted, kMinBlockBuffer, kMaxBlockBuffer)) & ~1u;
        // A longer block is not the recorder's: the stream is out of step.
        const uint64_t longest = std::max<uint64_t>(max_block_bytes, wanted);
        // The nothrow form gives null instead of an exception, which would end the process if it
        // left the thread. Null skips the loop and takes the failure path below.
        std::unique_ptr<char[]> block(new (std::nothrow) char[buf_bytes]);
        const unsigned pbuf = static_cast<unsigned>(reinterpret_cast<uintptr_t>(block.get()));
        uint64_t total = 0;
        const auto start = std::chrono::steady_clock::now();
        bool ok = false;
        if (!block)
            why = "no memory for the block buffer";
        while (block) {
            devlink::trace("acquiring() B\n");
            unsigned char head[4];
            if (!d || !d->get_data(reinterpret_cast<char*>(head), 4)) {
                devlink::trace("getting data size failed.\n");
                state = read_failure(d, timeout_s, why);
                break;
            }
            // Built from single bytes, so the host's byte order does not matter: 10 27 00 00 in
            // hex gives 10000.
            const uint32_t len = static_cast<uint32_t>(head[0]) | static_cast<uint32_t>(head[1]) << 8 |
                                 static_cast<uint32_t>(head[2]) << 16 | static_cast<uint32_t>(head[3]) << 24;
            devlink::trace("acquiring() C _dtsize:%d pbuf:%X nbytes:%d\n", g.samples_per_block, pbuf,
                           static_cast<int>(len));
            if (len == 0) {
                devlink::trace("target notified armed terminated.\n");
                ok = true;
                break;
            }
            if (len > longest) {
                char line[160];
                std::snprintf(line, sizeof line, "block of %u bytes, longer than the largest of %llu bytes", len,
                              static_cast<unsigned long long>(longest));
                why = line;
                devlink::trace("acquiring() %s.\n", line);
                state = QV_STREAM_BAD_BLOCK;
                break;
            }
            devlink::trace("acquiring() D\n");
            // A block that does not fit the ring whole is read and dropped; one longer than the
            // block buffer is read in pieces. An odd last byte is dropped.
            const bool store = accept_block(len & ~1u);
            // Storing is decided once for the whole block, so the ring does not end up with half
            // of one. The decision holds through all pieces because this thread is the only writer
            // and a reader can only add free space.
            uint32_t remaining = len;
            bool read_ok = true;
            while (remaining > 0) {
                // With a 65536-byte buffer, a block of 100001 bytes is read as 65536 and 34465.
                // The second piece stores 17232 samples, which makes 100000 bytes in all, the
                // amount accept_block() was asked for.
                const uint32_t piece = std::min(remaining, buf_bytes);
                // The bytes are read even when they are not stored, since the next length follows
                // directly after them.
                if (!d->get_data(block.get(), static_cast<int>(piece))) {
                    read_ok = false;
                    break;
                }
                remaining -= piece;
                devlink::trace("acquiring() E\n");
                if (store)
                    put_real_data(block.get(), static_cast<int>(piece / 2));
                devlink::trace("acquiring() F\n");
            }
            if (!read_ok) {
                devlink::trace("getting actual data failed. _dtsize:%d pbuf:%X nbytes:%d\n", g.samples_per_block,
                               pbuf, static_cast<int>(len));
                state = read_failure(d, timeout_s, why);
                break;
            }
            // Dropped blocks count too: this is what was received, not what was stored.
            total += len;
            devlink::trace("acquiring() G\n");
        }
        if (ok) {
            const long long secs =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
            char line[256];
            std::snprintf(line, sizeof line, "acquire thread terminated. length:%d bytes time:%d sec\n%d bytes/sec\n",
                          static_cast<int>(total), static_cast<int>(secs),
                          secs > 0 ? static_cast<int>(total / static_cast<uint64_t>(secs)) : 0);
            text = line;
            code = 0;
            // Both cases report code 0 and the same text; only the stream state tells whether the
            // end was asked for.
            if (disarm_sent.load()) {
                state = QV_STREAM_ENDED;
            } else {
                state = QV_STREAM_END_WHILE_ARMED;
                why = "end block although the recorder was not disarmed";
            }
        } else {
            if (!block)
                devlink::trace("acquiring() no memory for the block buffer.\n");
            text = "Data transefer error";
            // The connection is out of step now: it is shut down here and reopened before the
            // next arming.
            data_broken.store(true);
            // Only shut down, not destroyed: the link owns the socket, and reconnect_data_locked()
            // replaces it after this thread has been joined.
            if (d)
                d->shutdown_both();
        }
    }
    devlink::trace("%s", text.c_str());
    // Called before thread_running is cleared and without end_lock, so whoever waits for the end
    // finds this call finished. During the call last_acquire_end() still returns the previous
    // result.
    on_acquire_end(text, code);
    {
        // Result, state and flag change under one lock, so a thread woken from wait_stream_end()
        // sees them all, and no wake-up is lost between its test and its sleep.
        std::lock_guard<std::mutex> g2(end_lock);
        end_text = text;
        end_code = code;
        set_stream_locked(state, state == QV_STREAM_ENDED ? std::string() : why);
        thread_running.store(false, std::memory_order_release);
    }
    end_cv.notify_all();
}

// Returns true once the flag is cleared, which happens shortly before the thread function returns,
// so a join is still needed. A time-out of 0 or less only tests the flag.
bool qv580ctrl::wait_stream_end(int timeout_ms)
{
    std::unique_lock<std::mutex> g(end_lock);
    return end_cv.wait_for(g, std::chrono::milliseconds(std::max(timeout_ms, 0)),
                           [this] { return !thread_running.load(std::memory_order_acquire); });
}

std::string qv580ctrl::last_acquire_end(int* code) const
{
    std::lock_guard<std::mutex> g(end_lock);
    if (code)
        *code = end_code;
    return end_text;
}

int qv580ctrl::stream_status(std::string* text) const
{
    std::lock_guard<std::mutex> g(end_lock);
    if (text)
        *text = stream_text;
    return stream_code;
}

// The caller holds end_lock. Only a change of code or text is traced, so repeated settings stay
// out of the trace.
void qv580ctrl::set_stream_locked(int code, std::string text)
{
    if (code != stream_code || text != stream_text)
        devlink::trace("stream state %d [%s]\n", code, text.c_str());
    stream_code = code;
    stream_text = std::move(text);
}

// On return no stream thread exists. It first gives the thread wait_ms to finish by itself and
// then forces it, so the final join can take longer than wait_ms.
void qv580ctrl::join_stream_locked(int wait_ms)
{
    if (!stream.joinable())
        return;
    if (!wait_stream_end(wait_ms)) {
        devlink::trace("acquiring() previous stream still running: stopping it.\n");
        // The shutdown makes a blocked read in acquiring() fail, which ends its loop. The mark
        // makes the next start open a new connection, and conn_lock, released before the join,
        // keeps the socket from being replaced during the call.
        data_broken.store(true);
        std::lock_guard<std::mutex> c(conn_lock);
        if (data)
            data->shutdown_both();
    }
    stream.join();
}

// The stream thread must have been joined before, because acquiring() keeps a plain pointer to the
// socket that is destroyed here.
bool qv580ctrl::reconnect_data_locked()
{
    const std::string addr = get_address();
    if (addr.empty() || closing.load())
        return false;
    const devlink::tunables t = devlink::get_tunables();
    // The new socket is connected before it takes the old one's place, so a failure leaves data as
    // it was, and conn_lock is not held during a slow connect. The 20 s set here last until
    // start_acquire_thread() sets the stream's own time-out.
    auto d = std::make_unique<clientsock>(data_port, addr);
    d->ready_for_server();
    d->set_timeout(20);
    d->set_connect_timeout(t.connect_timeout_s);
    if (!d->connect_server()) {
        devlink::trace("data connection to [%s] failed.\n", addr.c_str());
        return false;
    }
    {
        std::lock_guard<std::mutex> c(conn_lock);
        data = std::move(d);
    }
    data_broken.store(false);
    devlink::trace("data connection to [%s] reopened.\n", addr.c_str());
    return true;
}

// Does the slow or fallible work before the recorder is armed: ending the old stream, reopening
// the connection and allocating the ring. With keep_running_stream set, a running stream and its
// ring are left untouched and ring_bytes is ignored.
bool qv580ctrl::prepare_arming(uint32_t ring_bytes, bool keep_running_stream)
{
    // Keeps set_status() from starting a thread while the ring is being replaced.
    std::lock_guard<std::mutex> e(edge_lock);
    if (closing.load() || get_address().empty())
        return false;
    if (keep_running_stream && stream_running()) {
        devlink::trace("ring kept: acquisition thread running.\n");
        return true;
    }
    join_stream_locked(devlink::get_tunables().join_wait_ms);
    {
        std::lock_guard<std::mutex> g(end_lock);
        set_stream_locked(QV_STREAM_NONE, std::string());
    }
    if ((data_broken.load() || !data) && !reconnect_data_locked())
        return false;
    // Only the derived class has a ring; for any other object the connection alone decides the
    // result.
    if (auto* self = dynamic_cast<qv580ctrldll*>(this)) {
        self->set_ring_size(ring_bytes);
        self->reset_real_buffer();
        if (!self->ring_allocated()) {
            devlink::trace("ring of %u bytes could not be allocated.\n", ring_bytes);
            return false;
        }
    }
    return true;
}

// ---- qv580ctrldll: armed edge and real-data ring ----

qv580ctrldll::qv580ctrldll() = default;

qv580ctrldll::~qv580ctrldll()
{
    // The thread writes into this object's ring: it ends before the ring goes.
    close_qv580();
}

// Turns repeated status words into edges of bit 0. A change from 0 to 1 starts the stream; a
// change back is only remembered, and the thread goes on until its end block or a read error.
// Words that repeat the known state do nothing.
void qv580ctrldll::set_status(uint32_t word)
{
    if (!devlink::is_state_word(word)) {
        // An error word says nothing about the armed bit: no edge either way.
        devlink::trace("set_status() error status:%X ignored\n", word);
        return;
    }
    std::lock_guard<std::mutex> e(edge_lock);
    const bool armed = (word & 1u) && !get_address().empty() && !closing.load();
    devlink::trace("set_status() prev_armed:%X armed:%X status:%X\n", prev_armed ? 1u : 0u, armed ? 1u : 0u, word);
    if (armed == prev_armed)
        return;
    if (armed && !start_acquire_thread(true)) {
        // Not latched: the next status read tries again.
        devlink::trace("set_status() acquisition thread not started.\n");
        return;
    }
    prev_armed = armed;
}

uint32_t qv580ctrldll::ring_size() const
{
    std::lock_guard<std::mutex> g(ring_lock);
    return size;
}

bool qv580ctrldll::ring_allocated() const
{
    std::lock_guard<std::mutex> g(ring_lock);
    return !alloc_failed;
}

// Empties the ring and applies a new size if one was requested. The writer must not be running:
// ring_lock holds off the readers, but put_real_data() does not take it.
void qv580ctrldll::reset_real_buffer()
{
    std::lock_guard<std::mutex> g(ring_lock);
    const uint32_t want = ring_size_next.load();
    if (!(ring && want == size)) {
        // A ring of the same size is kept and only emptied.
        ring.release();
        // With size 0 the writer drops its data and the readers get 0 bytes, so a failed
        // allocation needs no further checks. A requested size of 0 also leaves no ring but does
        // not count as a failure.
        size = 0;
        alloc_failed = false;
        if (want > 0) {
            // Nothing is written here: a request of several GiB either fails now or is backed
            // page by page as the stream fills it.
            if (ring.allocate(want))
                size = want;
            else
                alloc_failed = true;
        }
    }
    wpos.store(0, std::memory_order_release);
    rpos.store(0, std::memory_order_release);
    lost.store(0, std::memory_order_relaxed);
}

namespace {
// Equal positions mean empty. With size 16, w 3 and r 12, 7 bytes wait: 4 up to the end and 3 from
// the start. A sum beyond 32 bits does no harm, as unsigned arithmetic wraps back on the
// subtraction.
inline uint32_t waiting_bytes(uint32_t w, uint32_t r, uint32_t size)
{
    return w >= r ? w - r : w + size - r;
}
} // namespace

uint32_t qv580ctrldll::real_data_free() const
{
    // Writer side: size is stable while the writer runs.
    if (size == 0)
        return 0;
    const uint32_t w = wpos.load(std::memory_order_relaxed);
    // Pairs with the release in read_real_data(): space counts as free only after the reader has
    // copied it out.
    const uint32_t r = rpos.load(std::memory_order_acquire);
    // One byte stays unused, or a full ring would look empty. With size 16 and 7 bytes waiting, 8
    // are free.
    return size - 1 - waiting_bytes(w, r, size);
}

bool qv580ctrldll::accept_block(uint32_t bytes)
{
    if (bytes <= real_data_free())
        return true;
    lost.fetch_add(bytes, std::memory_order_relaxed);
    devlink::trace("ring overflow: block of %u bytes dropped.\n", bytes);
    return false;
}

// Called by the stream thread only, which makes wpos its own; it takes no lock, so a reader cannot
// hold up the stream. Data that does not fit is dropped whole and counted in lost.
void qv580ctrldll::put_real_data(const char* block, int samples)
{
    if (samples <= 0 || !block)
        return;
    const uint64_t b64 = 2ull * static_cast<uint64_t>(samples);
    if (b64 > real_data_free()) {
        lost.fetch_add(b64, std::memory_order_relaxed);
        devlink::trace("ring overflow: %llu bytes dropped.\n", static_cast<unsigned long long>(b64));
        return;
    }
    const uint32_t b = static_cast<uint32_t>(b64);
    uint32_t w = wpos.load(std::memory_order_relaxed);
    if (w + b < size) {
        std::memcpy(ring.get() + w, block, b);
        w += b;
    } else {
        // With size 16, w 12 and 6 bytes, rest is 2: 4 bytes go to the end, 2 to the start, and w
        // becomes 2. An exact fit gives rest 0 and w 0, so the position never equals size.
        const uint32_t rest = w + b - size;
        std::memcpy(ring.get() + w, block, b - rest);
        if (rest > 0)
            std::memcpy(ring.get(), block + (b - rest), rest);
        w = rest;
    }
    // Stored after the copy and with release order, so a reader that sees the new position also
    // sees the bytes.
    wpos.store(w, std::memory_order_release);
}

uint32_t qv580ctrldll::real_data_count() const
{
    std::lock_guard<std::mutex> g(ring_lock);
    if (size == 0)
        return 0;
    return waiting_bytes(wpos.load(std::memory_order_acquire), rpos.load(std::memory_order_relaxed), size);
}

// Takes up to n bytes without waiting and returns how many, 0 when nothing is there. ring_lock
// keeps the ring from being replaced during the copy and lets only one reader move rpos.
int qv580ctrldll::read_real_data(char* buffer, int n)
{
    if (!buffer || n <= 0)
        return 0;
    std::lock_guard<std::mutex> g(ring_lock);
    if (size == 0)
        return 0;
    const uint32_t w = wpos.load(std::memory_order_acquire);
    uint32_t r = rpos.load(std::memory_order_relaxed);
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(n), waiting_bytes(w, r, size));
    // The sum is taken in 64 bits because r and count can together exceed 32 in a large ring. With
    // size 16, r 12 and 7 bytes, 4 come from the end, 3 from the start, and r becomes 3.
    if (r + static_cast<uint64_t>(count) > size) {
        const uint32_t first = size - r;
        std::memcpy(buffer, ring.get() + r, first);
        std::memcpy(buffer + first, ring.get(), count - first);
        r = r + count - size;
    } else {
        std::memcpy(buffer, ring.get() + r, count);
        r += count;
        if (r == size)
            r = 0;
    }
    // From here on the writer may overwrite these bytes, so this must follow the copies.
    rpos.store(r, std::memory_order_release);
    return static_cast<int>(count);
}

void qv580ctrldll::set_positions_for_test(uint32_t write_pos, uint32_t read_pos)
{
    std::lock_guard<std::mutex> g(ring_lock);
    wpos.store(size ? write_pos % size : 0);
    rpos.store(size ? read_pos % size : 0);
}
