// qv580dll: the QV580 device link library.
//
// Flat C API. Every function except KbtFindQv580, KbtSetQv580IP and KbtGetVersion takes the
// handle that KbtOpenQv580 returned; 0 (or a handle that is not open) means "no recorder".
// Most functions return 1 for success and 0 for failure.
#pragma once

#include <stdint.h>
#include <time.h>

#if defined(QV580DLL_STATIC)
#define QV580DLL_API
#elif defined(QV580DLL_BUILD)
#define QV580DLL_API __attribute__((visibility("default")))
#else
#define QV580DLL_API
#endif

// Recorder handle: 32 bits on every platform, 0 for none.
typedef uint32_t QvHandle;

// Recorder states returned by KbtGetStatus.
enum {
    QV_STATE_NO_HANDLE = -1,
    QV_STATE_IDLE = 0,
    QV_STATE_ARMED = 1,
    QV_STATE_ACQUIRING = 2,
    QV_STATE_CARD_OPERATION = 20,
    QV_STATE_ERROR = -99
};

// Sync roles.
enum { QV_SYNC_SINGLE = 10, QV_SYNC_MASTER = 11 };

// ---- Records crossing the boundary ----

// ---- end of records ----

#ifdef __cplusplus
extern "C" {
#endif

// ---- Inventory, conditions, discovery, balance, clock, pass-through, card ----

// ---- end of inventory, conditions, discovery, balance, clock, pass-through, card ----

// ---- Open, close, status, arming and acquisition ----

// Opens the command (11111) and data (11112) connections to a recorder and reads its
// inventory. timeout_s bounds the wait for each byte of a command reply (0: 5 s).
// Returns the handle, 0 on failure.
QV580DLL_API QvHandle KbtOpenQv580(const char* address, uint32_t timeout_s);
// Closes the link, stops its acquisition thread, frees every array it handed out.
QV580DLL_API int KbtCloseQv580(QvHandle handle);

// -1 no handle; -99 status word above 0xFFFF or no reply; 0 idle; 2 acquiring;
// 20 card operation; 1 armed.
QV580DLL_API int KbtGetStatus(QvHandle handle);
// Arms an idle recorder with a real-data ring of ring_bytes bytes and waits (bounded)
// until it reports armed.
QV580DLL_API int KbtGotoArmed(QvHandle handle, uint32_t ring_bytes);
QV580DLL_API int KbtStopArmed(QvHandle handle);
// Starts recording on an armed recorder; file_name may be null (recorder's own name).
QV580DLL_API int KbtStartAcq(QvHandle handle, const char* file_name, int unused);
QV580DLL_API int KbtStopAcq(QvHandle handle);
// on != 0: online control on with a ring of ring_bytes bytes; on == 0: off.
QV580DLL_API int KbtSetOnlineCtrl(QvHandle handle, char on, uint32_t ring_bytes);

// Both send nothing and return 1 for any handle; the recorder always reports SINGLE.
QV580DLL_API int KbtGetSyncMode(QvHandle handle, int& mode);
QV580DLL_API int KbtSetSyncMode(QvHandle handle, int mode);

// Real-data ring: bytes waiting / bytes copied (-1 for no handle).
QV580DLL_API int KbtGetRealDataCount(QvHandle handle);
QV580DLL_API int KbtGetRealData(QvHandle handle, char* buffer, int size);
// Bytes dropped since the last arming because the ring was full (-1 for no handle).
QV580DLL_API int KbtGetRealDataLost(QvHandle handle);

// Do nothing; return 0.
QV580DLL_API int KbtSetCtrlMode(QvHandle handle, char mode);
QV580DLL_API int KbtGetADValueSCW(QvHandle handle, int channel, char* out, int size);

#ifdef __cplusplus
}
#endif
