// Exported API: open, close, status, arming, acquisition and the real-data ring.
#include "devlink/qv580dll.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "devlink/inventory.h"
#include "devlink/link_table.h"
#include "devlink/qv580ctrl.h"
#include "devlink/status_word.h"
#include "devlink/trace.h"
#include "devlink/tunables.h"

using devlink::trace;

namespace {

// A file name that can stand as one field of "SFN %s,%X": no comma, no control byte.
bool plain_file_name(const char* name)
{
    // Read as unsigned because bytes from 0x80 up, as in double-byte names, would be negative as
    // signed char and fail the test against 0x20. A comma would shift the fields: "a,b" would give
    // "SFN a,b,3".
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        if (*p == ',' || *p < 0x20)
            return false;
    return true;
}

// A status reply that names a state: not missing, not an error word.
bool known_state(const std::optional<uint32_t>& word)
{
    if (!word)
        return false;
    // The callers test single bits of the word, and in an error word those bits do not describe a
    // state.
    if (!devlink::is_state_word(*word)) {
        trace("error status %X: no arming state.\n", *word);
        return false;
    }
    return true;
}

int clamp_int(uint64_t v)
{
    // Compared in 64 bits before the cast: 3,000,000,000 gives 2,147,483,647 instead of a negative
    // number, which callers would confuse with the -1 for no handle.
    return v > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(v);
}

} // namespace

extern "C" {

QvHandle KbtOpenQv580(const char* address, uint32_t timeout_s)
{
    trace("KbtOpenQv580()\n");
    if (!address)
        return 0;
    auto link = std::make_shared<qv580ctrldll>();
    // Capped before the cast, since 0xFFFFFFFF would turn into -1 and open_qv580() would then use
    // the default time-out instead of a long one.
    const int timeout = static_cast<int>(std::min<uint32_t>(timeout_s, 1000000u));
    if (!link->open_qv580(address, timeout))
        return 0;
    read_inventory(*link);
    link->set_protocol_flag(protocol_flag_for(address));
    // Registered last, so that no other thread can reach the link by its handle before the
    // inventory and the protocol flag are set.
    return devlink::register_link(std::move(link));
}

int KbtCloseQv580(QvHandle handle)
{
    trace("KbtCloseQv580()\n");
    // Taken out of the table first: later calls with this handle no longer find the link, and a
    // second close returns 0.
    std::shared_ptr<qv580ctrldll> link = devlink::remove_link(handle);
    if (!link)
        return 0;
    link->close_qv580();
    // The link and every array it handed out go with the last reference (normally this one;
    // a call still running on another thread holds its own until it returns).
    link.reset();
    return 1;
}

int KbtGetStatus(QvHandle handle)
{
    // The shared pointer keeps the link alive until this call returns, even if another thread
    // closes the handle meanwhile. The other functions rely on the same.
    auto link = devlink::find_link(handle);
    if (!link)
        return QV_STATE_NO_HANDLE;
    // read_status() keeps a missing reply apart from a word; get_status() would deliver 0x8001
    // here, to be decoded like a real one.
    std::optional<uint32_t> word = link->read_status();
    if (!word)
        return QV_STATE_ERROR;
    return devlink::state_of_status_word(*word);
}

int KbtGotoArmed(QvHandle handle, uint32_t ring_bytes)
{
    trace("KbtGotoArmed()\n");
    auto link = devlink::find_link(handle);
    if (!link)
        return 0;
    std::optional<uint32_t> word = link->read_status();
    // Bit 0 must be clear because KbtStopArmed sends the very same "RMT 80": the state of the
    // recorder decides whether the command arms or disarms.
    if (!known_state(word) || (*word & 1u))
        return 0;
    // The ring and the data connection must be ready before the command, as the recorder may start
    // to send as soon as it is armed.
    if (!link->prepare_arming(ring_bytes, false))
        return 0;
    if (link->command_qv580("RMT %X", 0x80).empty())
        return 0;

    const devlink::tunables t = devlink::get_tunables();
    // The steady clock keeps the wait independent of changes to the system time. The span starts
    // after the command was answered.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(t.arm_wait_ms);
    for (;;) {
        // Each poll also passes its word to set_status, so the armed edge is noticed here and not
        // only by a later KbtGetStatus.
        word = link->read_status();
        if (!word) {
            trace("KbtGotoArmed() no status reply while waiting for ARMED.\n");
            return 0;
        }
        if (!devlink::is_state_word(*word)) {
            trace("KbtGotoArmed() error status %X while waiting for ARMED.\n", *word);
            return 0;
        }
        if (*word & 1u)
            return 1;
        // Tested after the status, so the recorder is asked at least once even with a wait of 0
        // ms. The time a reply takes can carry the call past the deadline.
        if (std::chrono::steady_clock::now() >= deadline) {
            trace("KbtGotoArmed() recorder not ARMED after %d ms.\n", t.arm_wait_ms);
            return 0;
        }
        // At least 1 ms, so that a poll setting of 0 or less does not flood the recorder with
        // status commands.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(t.arm_poll_ms, 1)));
    }
}

int KbtStopArmed(QvHandle handle)
{
    trace("KbtStopArmed()\n");
    auto link = devlink::find_link(handle);
    if (!link)
        return 0;
    std::optional<uint32_t> word = link->read_status();
    // Bit 0 must be set; on an idle recorder the command below would arm it.
    if (!known_state(word) || !(*word & 1u))
        return 0;
    // Noted before the command goes out, because the end block can arrive before the reply and
    // must already count as the stream's normal end.
    link->note_disarm();
    return link->command_qv580("RMT %X", 0x80).empty() ? 0 : 1;
}

int KbtStartAcq(QvHandle handle, const char* file_name, int)
{
    trace("KbtStartAcq() [%s] %d\n", file_name ? file_name : "(null)", 3);
    auto link = devlink::find_link(handle);
    if (!link)
        return 0;
    if (file_name && !plain_file_name(file_name)) {
        trace("KbtStartAcq() file name refused.\n");
        return 0;
    }
    std::optional<uint32_t> word = link->read_status();
    // Armed but not yet acquiring: a word ending in binary 01 passes, 00 and 11 are refused.
    if (!known_state(word) || !(*word & 1u) || (*word & 2u))
        return 0;
    // The name has to be accepted before the start command is sent. A null name leaves its field
    // blank, giving "SFN ,3"; the 3 is fixed and does not come from the caller's last argument.
    if (link->command_qv580("SFN %s,%X", file_name ? file_name : "", 3).empty())
        return 0;
    return link->command_qv580("RMT %X", 0x40).empty() ? 0 : 1;
}

int KbtStopAcq(QvHandle handle)
{
    trace("KbtStopAcq()\n");
    auto link = devlink::find_link(handle);
    if (!link)
        return 0;
    std::optional<uint32_t> word = link->read_status();
    // Both bits are needed: 3 passes, while 1, armed without acquiring, is refused.
    if (!known_state(word) || (*word & 3u) != 3u)
        return 0;
    return link->command_qv580("RMT %X", 0x20).empty() ? 0 : 1;
}

int KbtSetOnlineCtrl(QvHandle handle, char on, uint32_t ring_bytes)
{
    trace("KbtSetOnlineCtrl()\n");
    auto link = devlink::find_link(handle);
    if (!link)
        return 0;
    link->read_status();  // may see an armed edge; the value is not tested
    // With true, a stream that still runs keeps its ring, and ring_bytes then has no effect.
    if (on != 0 && !link->prepare_arming(ring_bytes, true))
        return 0;
    if (on == 0)
        link->note_disarm();
    // The argument is inverted: switching on sends "SOL 0", switching off "SOL 1".
    return link->command_qv580("SOL %X", on != 0 ? 0 : 1).empty() ? 0 : 1;
}

int KbtGetSyncMode(QvHandle, int& mode)
{
    trace("KbtGetSyncMode()\n");
    mode = QV_SYNC_SINGLE;
    return 1;
}

int KbtSetSyncMode(QvHandle, int)
{
    trace("KbtSetSyncMode()\n");
    return 1;
}

int KbtGetRealDataCount(QvHandle handle)
{
    auto link = devlink::find_link(handle);
    if (!link)
        return -1;
    return clamp_int(link->real_data_count());
}

int KbtGetRealData(QvHandle handle, char* buffer, int size)
{
    auto link = devlink::find_link(handle);
    if (!link)
        return -1;
    // A null buffer or a size of 0 or less gives 0, the same as an empty ring; only a missing link
    // gives -1.
    if (!buffer || size <= 0)
        return 0;
    return link->read_real_data(buffer, size);
}

int KbtGetRealDataLost(QvHandle handle)
{
    auto link = devlink::find_link(handle);
    if (!link)
        return -1;
    return clamp_int(link->real_data_lost());
}

int KbtGetStreamStatus(QvHandle handle, char* text, int size)
{
    auto link = devlink::find_link(handle);
    if (!link)
        return -1;
    std::string why;
    const int state = link->stream_status(&why);
    // One byte is kept for the NUL: size 8 takes at most 7 characters, size 1 only the NUL. The
    // state is returned even when no text is wanted.
    if (text && size > 0) {
        // The texts are ASCII: a cut never splits a character.
        const size_t n = std::min(why.size(), static_cast<size_t>(size) - 1);
        std::memcpy(text, why.data(), n);
        text[n] = '\0';
    }
    return state;
}

int KbtGetReplyTimeouts(QvHandle handle)
{
    auto link = devlink::find_link(handle);
    if (!link)
        return -1;
    return clamp_int(link->reply_timeouts());
}

int KbtSetCtrlMode(QvHandle, char)
{
    return 0;
}

int KbtGetADValueSCW(QvHandle, int, char*, int)
{
    // The buffer is not written, so the caller must not read a value from it.
    return 0;
}

} // extern "C"
