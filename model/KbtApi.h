// The device library functions the recorder model calls, as one table.
// The table points at qv580dll; a test may install a table of its own for the
// few recorder answers the real library cannot produce, forwarding the rest.
//
// The functions of the real table that wait for a recorder (every one that sends a command,
// opens a link or searches the network) go through the recorder command that runs
// (model/RecorderCommand.h): called on the user-interface thread they run on a thread of
// their own while the command waits behind its window; a call for a recorder the command
// found silent, or after its Cancel, fails at once, on any thread. A call on the
// user-interface thread from inside a wait's event loop, or outside any command, is a
// programming error (ReportProgrammingError). Closing a link and reading what a link has
// already received never wait and are always direct.
#pragma once

#include "devlink/qv580dll.h"

struct SKbtApi {
    QvHandle (*OpenQv580)(const char* address, uint32_t timeout_s);
    int (*CloseQv580)(QvHandle handle);
    int (*GetStatus)(QvHandle handle);
    int (*Qv580Exist)(QvHandle handle, char* flags);
    int (*GetINQ)(QvHandle handle, int slot, const char* items, char* out);
    int (*GetScCondition)(QvHandle handle, int slot, SSigConInfo* info);
    int (*SetScCondition)(QvHandle handle, int slot, SSigConInfo* info);
    int (*GetAcqCondition)(QvHandle handle, SAcqInfo* info);
    int (*SetAcqCondition)(QvHandle handle, SAcqInfo* info);
    int (*GetSyncMode)(QvHandle handle, int& mode);
    int (*SetSyncMode)(QvHandle handle, int mode);
    int (*CardExist)(QvHandle handle);
    int (*GetDataStatus)(QvHandle handle, SDataInfo* info);
    int (*DoBalanceAll)(QvHandle handle, char* out, int size);
    int (*DoBalanceSpecifyCh)(QvHandle handle, const char* selection, char* out, int size);
    int (*GetBalanceAll)(QvHandle handle, char* out, int size);
    int (*SetRtc)(QvHandle handle, struct tm* time);
    int (*GetRtc)(QvHandle handle, struct tm* time);
    int (*SetCommand)(QvHandle handle, const char* command, int unused, unsigned char& ack);
    int (*GetCommand)(QvHandle handle, const char* command, int unused, char* out, int& size);
    // Arming, recording and remote control.
    int (*GotoArmed)(QvHandle handle, uint32_t ring_bytes);
    int (*StopArmed)(QvHandle handle);
    int (*StartAcq)(QvHandle handle, const char* file_name, int unused);
    int (*StopAcq)(QvHandle handle);
    int (*SetOnlineCtrl)(QvHandle handle, char on, uint32_t ring_bytes);
    // Streamed samples waiting in the link's ring.
    int (*GetRealDataCount)(QvHandle handle);
    int (*GetRealData)(QvHandle handle, char* buffer, int size);
    // Bytes the link dropped because its ring was full (whole blocks).
    int (*GetRealDataLost)(QvHandle handle);
    // Card entries the last card status could not list (may be null in a test's table).
    int (*GetUnlistedCardEntry)(QvHandle handle, int index, char* out, int size);
    // The state of the link's stream (QV_STREAM_...) and why it ended.
    int (*GetStreamStatus)(QvHandle handle, char* text, int size);
    // Discovery and the IP setting (no handle; may be null in a test's table).
    uint32_t (*FindQv580)(char* out);
    int (*SetQv580IP)(const char* address, const char* new_address, const char* mask, const char* gateway);
    // Memory-card files (may be null in a test's table).
    int (*Copy)(QvHandle handle, const char* pc_file, const char* card_file);
    int (*Delete)(QvHandle handle, const char* card_file);
    int (*Format)(QvHandle handle);
    // Replies of the link that did not come within its time-out (may be null in a test's
    // table: no recorder is then taken for silent).
    int (*GetReplyTimeouts)(QvHandle handle);
};

// The message of a command's wait window while nothing else was said.
inline constexpr const char* kRecorderAnswerWaitText = "Waiting for the recorder's answer...";

// The functions of qv580dll, waiting as above.
const SKbtApi& RealKbtApi();
// The installed table (the real library unless a test installed another).
const SKbtApi& Kbt();
// Installs a table (nullptr: the real library); returns the previous one. The
// caller keeps the table alive while it is installed. Not thread-safe: tests
// install before they start recorder operations (and before an acquisition
// worker starts, which calls the table too) and restore after they end.
const SKbtApi* SetKbtApi(const SKbtApi* api);
// Replaces the library functions the real table calls (nullptr: qv580dll's), each on the
// thread the real table chooses for it; returns the previous ones. For tests, on the terms
// of SetKbtApi; every function of the table given must be set.
const SKbtApi* SetKbtLibrary(const SKbtApi* library);
