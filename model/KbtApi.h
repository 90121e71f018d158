// The device library functions the recorder model calls, as one table.
// The table points at qv580dll; a test may install a table of its own for the
// few recorder answers the real library cannot produce, forwarding the rest.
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
};

// The functions of qv580dll.
const SKbtApi& RealKbtApi();
// The installed table (the real library unless a test installed another).
const SKbtApi& Kbt();
// Installs a table (nullptr: the real library); returns the previous one. The
// caller keeps the table alive while it is installed. Not thread-safe: tests
// install before they start recorder operations (and before an acquisition
// worker starts, which calls the table too) and restore after they end.
const SKbtApi* SetKbtApi(const SKbtApi* api);
