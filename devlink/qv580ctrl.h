// The device link: one opened recorder with its command connection (port 11111), its data
// connection (port 11112), status word, armed-edge detection, acquisition thread and
// real-data ring buffer.
//
// Locks, always taken in this order and never the other way round:
//   status_lock one status read: its "GST" exchange and the edge step its word makes, so that
//               status reads of several threads reach the edge step in the order they ran
//   edge_lock   armed-edge step, acquisition thread start/stop, data connection replacement
//   lock        one command exchange (or a whole exclusive exchange, see with_command_lock)
//   ring_lock   (qv580ctrldll) ring reset against the reader
// conn_lock only guards the connection pointers for the wake-up shutdown on close; nothing
// blocking happens under it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devlink/clientsock.h"
#include "devlink/link_records.h"
#include "devlink/qv580dll.h"
#include "devlink/ring_memory.h"

// Block geometry from the recorder's "GDI" answer.
struct data_geometry {
    int samples_per_block = 0;    // all channels together
    int channel_count = 0;
    int samples_per_channel = 0;  // samples_per_block / channel_count
    int rate_code = 0;
};

class qv580ctrl {
public:
    static constexpr int command_port = 11111;
    static constexpr int data_port = 11112;
    static constexpr size_t max_command_length = 1022;
    static constexpr uint32_t no_reply_status = 0x8001;

    qv580ctrl();
    virtual ~qv580ctrl();
    qv580ctrl(const qv580ctrl&) = delete;
    qv580ctrl& operator=(const qv580ctrl&) = delete;

    // Connects port 11111 then 11112; timeout_s bounds the wait for each reply byte
    // (0: 5 s). False leaves no connection and an empty address.
    bool open_qv580(const std::string& address, int timeout_s);
    // Stops the acquisition thread, closes both connections, clears the address.
    // Safe while other threads use the link: their calls fail.
    void close_qv580();

    // One exchange: the command and its NUL, then the reply up to its NUL (first 1023 bytes).
    // Empty on failure.
    std::string command_base_qv580(const std::string& command);
    // The same; cut tells whether the reply was longer than the 1023 bytes returned.
    std::string command_base_qv580(const std::string& command, bool& cut);
    // Formats as printf (C locale) and exchanges; refuses (sends nothing, returns the empty
    // text) when the text would exceed 1022 characters. Never pass caller text as format.
    std::string command_qv580(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // "GST": the status word, or 0x8001 when no reply came.
    uint32_t get_status();
    // "GST": the status word, or nothing when no reply came. A reply is stored and passed to
    // set_status; no reply changes nothing.
    std::optional<uint32_t> read_status();

    // Runs fn(clientsock* command_connection) under the command lock, after the channel was
    // brought back in step (see begin_exchange_locked); the pointer is null when there is no
    // command connection. For exchanges that are more than one request and one reply (card
    // download).
    template <class F>
    auto with_command_lock(F&& fn) -> decltype(fn(static_cast<clientsock*>(nullptr)))
    {
        std::lock_guard<std::mutex> g(lock);
        struct end_guard {
            qv580ctrl* self;
            ~end_guard() { self->end_exchange_locked(); }
        } guard{this};
        return fn(begin_exchange_locked(""));
    }

    virtual std::string get_address() const;
    virtual void put_real_data(const char* block, int samples);
    virtual void set_status(uint32_t word);
    virtual void on_acquire_end(const std::string& text, int code);
    virtual void reset_real_buffer();

    // "GDI": stores the geometry and resets the ring.
    bool get_data_info();
    // Rising edge: geometry, then the thread. Falling edge: nothing. Called under edge_lock.
    bool start_acquire_thread(bool armed);
    // The thread body.
    void acquiring();

    // Before an arming (KbtGotoArmed, KbtSetOnlineCtrl): waits for the previous stream
    // thread to end (bounded, then ends it), reconnects the data connection when it was
    // closed after a failed stream, sets the ring size and resets the ring. With
    // keep_running_stream a stream that still runs is left alone (its ring is kept).
    // False when the data connection cannot be reopened or the ring cannot be allocated.
    bool prepare_arming(uint32_t ring_bytes, bool keep_running_stream);
    // Whether a block of this many bytes is to be stored; false drops it (counted).
    virtual bool accept_block(uint32_t bytes);
    // The text and code the last acquisition thread ended with.
    std::string last_acquire_end(int* code = nullptr) const;
    // The state of the stream (QV_STREAM_...) and, once it ended, why (text).
    int stream_status(std::string* text = nullptr) const;
    // The link asks the recorder to end its stream (a disarm): the end block that follows
    // is the stream's normal end.
    void note_disarm() { disarm_sent.store(true); }
    // Blocks longer than this, and longer than the block the recorder announced, end the
    // stream as not the recorder's.
    static constexpr uint32_t max_block_bytes = 16u << 20;

    uint32_t status_word() const { return status.load(std::memory_order_acquire); }
    bool previous_armed() const;
    data_geometry geometry() const;
    int get_protocol_flag() const { return protocol_flag.load(); }
    void set_protocol_flag(int flag) { protocol_flag.store(flag); }
    bool is_connected() const { return !get_address().empty(); }
    int reply_timeout() const;
    int data_timeout() const;
    // Command replies (late replies awaited included) that did not come within the per-byte
    // time-out since the link was opened.
    uint32_t reply_timeouts() const { return timed_out_replies.load(std::memory_order_acquire); }
    // Acquisition threads started over the link's life (tests).
    int threads_started() const { return started_threads.load(); }
    bool stream_running() const { return thread_running.load(std::memory_order_acquire); }
    // Waits until the acquisition thread (if any) has ended; false on time-out.
    bool wait_stream_end(int timeout_ms);

protected:
    // Joins the previous acquisition thread: waits up to wait_ms for it to end on its own,
    // then shuts the data connection down to end it. Called under edge_lock.
    void join_stream_locked(int wait_ms);
    bool reconnect_data_locked();
    // Sets the stream's state; under end_lock.
    void set_stream_locked(int code, std::string text);
    void drain_stale_locked(const std::string& command);
    // After a reply time-out the channel is out of step: the reply may still be on its way.
    // While no stream runs, the command connection is closed at once and the next exchange
    // opens it again; while one runs (a new command connection could end it), the next
    // exchange first awaits the late reply for up to the per-byte time-out and drops it.
    //
    // Before an exchange, under lock: brings the channel back in step, then discards stale
    // bytes. Returns the command connection, null when there is none.
    clientsock* begin_exchange_locked(const std::string& command);
    // After an exchange, under lock: notes a reply time-out.
    void end_exchange_locked();
    void close_command_locked();
    bool reconnect_command_locked();
    void discard_late_reply_locked(const std::string& command);
    void set_address(const std::string& a);

    std::mutex status_lock;
    mutable std::mutex edge_lock;
    mutable std::mutex lock;
    mutable std::mutex address_lock;
    std::mutex conn_lock;

    std::string address;
    std::unique_ptr<clientsock> command;
    std::unique_ptr<clientsock> data;

    // ---- inventory, acquisition condition and handed-out arrays (devlink-commands) ----

public:
    link_inventory inventory;   // slots, channels and acquisition condition
    handed_out_arrays arrays;   // freed with the link
    // Entries the last card listing could not take (answer cut), as far as they came.
    std::vector<std::string> unlisted_card_entries;
protected:

    // ---- end of inventory, acquisition condition and handed-out arrays ----

    data_geometry geom;                       // under edge_lock (the thread reads a copy)
    std::atomic<uint32_t> status{0};
    bool prev_armed = false;                  // under edge_lock
    std::atomic<int> protocol_flag{0};
    int reply_timeout_s = 5;
    bool out_of_step = false;                 // under lock: a reply timed out
    std::atomic<uint32_t> timed_out_replies{0};
    std::atomic<int> data_timeout_s{20};

    std::thread stream;
    std::atomic<bool> thread_running{false};
    std::atomic<bool> data_broken{false};
    std::atomic<bool> closing{false};
    std::atomic<int> started_threads{0};
    mutable std::mutex end_lock;
    std::condition_variable end_cv;
    std::string end_text;
    int end_code = 0;
    int stream_code = QV_STREAM_NONE;         // under end_lock
    std::string stream_text;                  // under end_lock
    std::atomic<bool> disarm_sent{false};
};

// The link the library makes: adds the real-data ring.
// One writer (the acquisition thread) and one reader (the caller) share it without a lock;
// each position is stored by one side only (release) and loaded by the other (acquire).
// The writer never overwrites unread bytes: a block that does not fit whole is dropped and
// counted.
class qv580ctrldll : public qv580ctrl {
public:
    qv580ctrldll();
    ~qv580ctrldll() override;

    void put_real_data(const char* block, int samples) override;
    void set_status(uint32_t word) override;
    void reset_real_buffer() override;
    bool accept_block(uint32_t bytes) override;

    // Copies at most n waiting bytes; returns how many.
    int read_real_data(char* buffer, int n);
    // Bytes waiting.
    uint32_t real_data_count() const;
    // Bytes dropped since the last reset.
    uint64_t real_data_lost() const { return lost.load(std::memory_order_relaxed); }
    // Free room for the writer (size - 1 - waiting).
    uint32_t real_data_free() const;

    void set_ring_size(uint32_t bytes) { ring_size_next.store(bytes); }
    uint32_t ring_size() const;
    // False when the last reset could not allocate the ring.
    bool ring_allocated() const;

    // Positions, for tests of the ring arithmetic. Only while no thread writes or reads.
    void set_positions_for_test(uint32_t write_pos, uint32_t read_pos);
    uint32_t write_position() const { return wpos.load(); }
    uint32_t read_position() const { return rpos.load(); }

private:
    mutable std::mutex ring_lock;             // reset against read/count
    ring_memory ring;
    uint32_t size = 0;
    std::atomic<uint32_t> ring_size_next{0};
    std::atomic<uint32_t> wpos{0};
    std::atomic<uint32_t> rpos{0};
    std::atomic<uint64_t> lost{0};
    bool alloc_failed = false;
};
