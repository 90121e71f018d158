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

// States of a link's data stream, returned by KbtGetStreamStatus. The stream of an arming
// runs from the armed edge until the recorder ends it; 3 to 8 are the ends of a stream that
// the link did not ask for.
enum {
    QV_STREAM_NONE = 0,             // no stream since the link was opened or last armed
    QV_STREAM_RUNNING = 1,
    QV_STREAM_ENDED = 2,            // the end block after the link disarmed the recorder
    QV_STREAM_CLOSED = 3,           // the recorder closed the data connection (FIN)
    QV_STREAM_FAILED = 4,           // the data connection was reset or failed
    QV_STREAM_TIMEOUT = 5,          // no data within the data connection's time-out
    QV_STREAM_END_WHILE_ARMED = 6,  // an end block although the link had not disarmed it
    QV_STREAM_BAD_BLOCK = 7,        // a block longer than the largest the recorder can send
    QV_STREAM_NOT_STARTED = 8       // the stream could not be read (no block buffer)
};

// Sync roles.
enum { QV_SYNC_SINGLE = 10, QV_SYNC_MASTER = 11 };

// ---- Records crossing the boundary ----
//
// Plain records filled or read in place. Texts are NUL-terminated byte arrays; the library
// never writes past an array (a longer text is cut to the array size less one, then NUL).
// The layout is that of natural alignment: 32-bit builds match the recorder software's
// records byte for byte; on 64-bit builds the pointer fields widen and the records with
// them (library and program are built from this one header).

// Acquisition condition (KbtGetAcqCondition, KbtSetAcqCondition).
typedef struct SAcqInfo {
    int16_t valid;            // get: 1
    uint32_t cond_param5;     // fifth condition field, carried unchanged (the program writes 0)
    int32_t pre_time;         // pre-trigger time, whole seconds
    int32_t post_time;        // post-trigger time, whole seconds
    char rate[32];            // rate name, e.g. "1kHz"
    char base_file_name[260]; // base name of the recorder's recording files
    uint32_t cond_param4;     // fourth condition field, carried unchanged (the program writes 3)
} SAcqInfo;

// One channel's signal conditioning.
typedef struct SSigConChInfo {
    int16_t in_use;           // get: 1 for an item filled from the inventory, 0 on card type 10
    int16_t reserved;         // get: 0
    int16_t on;               // 1 on, 0 off; set: any non-zero value is on
    char range[32];
    char filter[32];
    char param1[16];          // card-specific text
    char param2[16];          // card-specific text
    uint16_t param3;          // card-specific number
    uint16_t param4;          // card-specific number
    int16_t di_mask;          // get: 0
    int32_t trigger_type;     // 0 none, 1 ABS, 2 UP, 3 DWN
    int32_t trigger_level;    // get: 32 bits; set: the low 16 bits, signed
    int32_t trigger2_type;
    int32_t trigger2_level;
} SSigConChInfo;

// One slot's signal conditioning (KbtGetScCondition, KbtSetScCondition).
typedef struct SSigConInfo {
    int16_t slot_id;          // get: the slot's id as the recorder reported it
    int16_t valid;            // get: 1
    int16_t card_type;        // get: the card type code
    uint16_t channel_count;   // items in channels
    SSigConChInfo* channels;  // get: owned by the library until KbtCloseQv580; set: the caller's
} SSigConInfo;

// One recording file on the memory card.
typedef struct SDataFileInfo {
    char name[256];           // name with its extension
    char date[256];           // "YYYY/MM/DD hh:mm:ss"
    uint32_t size;            // bytes
} SDataFileInfo;

// One folder of the memory card.
typedef struct SDataDirInfo {
    char full_path[260];      // "C:\" for the root
    char rel_path[260];       // full_path without "C:\", with "\" appended; "" for the root
    uint32_t file_count;
    SDataFileInfo* files;     // owned by the library until KbtCloseQv580
} SDataDirInfo;

// Memory-card status (KbtGetDataStatus).
typedef struct SDataInfo {
    int16_t valid;            // 1 when filled
    uint32_t card_value;      // third number of the card-size answer, carried unchanged
    int32_t card_size_kb;     // card size in KiB
    uint32_t dir_count;
    SDataDirInfo* dirs;       // owned by the library until KbtCloseQv580
} SDataInfo;

#ifdef __cplusplus
#include <cstddef>
#define QV580_LAYOUT(rec, field, off32, off64) \
    static_assert(offsetof(rec, field) == (sizeof(void*) == 4 ? (off32) : (off64)), #rec "." #field)
#define QV580_SIZE(rec, size32, size64) \
    static_assert(sizeof(rec) == (sizeof(void*) == 4 ? (size32) : (size64)), "sizeof " #rec)
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8, "32-bit or 64-bit pointers");

QV580_LAYOUT(SAcqInfo, valid, 0, 0);
QV580_LAYOUT(SAcqInfo, cond_param5, 4, 4);
QV580_LAYOUT(SAcqInfo, pre_time, 8, 8);
QV580_LAYOUT(SAcqInfo, post_time, 12, 12);
QV580_LAYOUT(SAcqInfo, rate, 16, 16);
QV580_LAYOUT(SAcqInfo, base_file_name, 48, 48);
QV580_LAYOUT(SAcqInfo, cond_param4, 308, 308);
QV580_SIZE(SAcqInfo, 312, 312);

QV580_LAYOUT(SSigConChInfo, in_use, 0, 0);
QV580_LAYOUT(SSigConChInfo, reserved, 2, 2);
QV580_LAYOUT(SSigConChInfo, on, 4, 4);
QV580_LAYOUT(SSigConChInfo, range, 6, 6);
QV580_LAYOUT(SSigConChInfo, filter, 38, 38);
QV580_LAYOUT(SSigConChInfo, param1, 70, 70);
QV580_LAYOUT(SSigConChInfo, param2, 86, 86);
QV580_LAYOUT(SSigConChInfo, param3, 102, 102);
QV580_LAYOUT(SSigConChInfo, param4, 104, 104);
QV580_LAYOUT(SSigConChInfo, di_mask, 106, 106);
QV580_LAYOUT(SSigConChInfo, trigger_type, 108, 108);
QV580_LAYOUT(SSigConChInfo, trigger_level, 112, 112);
QV580_LAYOUT(SSigConChInfo, trigger2_type, 116, 116);
QV580_LAYOUT(SSigConChInfo, trigger2_level, 120, 120);
QV580_SIZE(SSigConChInfo, 124, 124);

QV580_LAYOUT(SSigConInfo, slot_id, 0, 0);
QV580_LAYOUT(SSigConInfo, valid, 2, 2);
QV580_LAYOUT(SSigConInfo, card_type, 4, 4);
QV580_LAYOUT(SSigConInfo, channel_count, 6, 6);
QV580_LAYOUT(SSigConInfo, channels, 8, 8);
QV580_SIZE(SSigConInfo, 12, 16);

QV580_LAYOUT(SDataFileInfo, name, 0, 0);
QV580_LAYOUT(SDataFileInfo, date, 256, 256);
QV580_LAYOUT(SDataFileInfo, size, 512, 512);
QV580_SIZE(SDataFileInfo, 516, 516);

QV580_LAYOUT(SDataDirInfo, full_path, 0, 0);
QV580_LAYOUT(SDataDirInfo, rel_path, 260, 260);
QV580_LAYOUT(SDataDirInfo, file_count, 520, 520);
QV580_LAYOUT(SDataDirInfo, files, 524, 528);
QV580_SIZE(SDataDirInfo, 528, 536);

QV580_LAYOUT(SDataInfo, valid, 0, 0);
QV580_LAYOUT(SDataInfo, card_value, 4, 4);
QV580_LAYOUT(SDataInfo, card_size_kb, 8, 8);
QV580_LAYOUT(SDataInfo, dir_count, 12, 12);
QV580_LAYOUT(SDataInfo, dirs, 16, 16);
QV580_SIZE(SDataInfo, 20, 24);

#undef QV580_LAYOUT
#undef QV580_SIZE
#endif

// ---- end of records ----

#ifdef __cplusplus
extern "C" {
#endif

// ---- Inventory, conditions, discovery, balance, clock, pass-through, card ----

// Slot inventory: one flag byte set to 1 per slot (flags holds 256 bytes); returns the
// number of slots.
QV580DLL_API int KbtQv580Exist(QvHandle handle, char* flags);
// Passes a card inquiry for slot (1-based) through; out (256 bytes) receives the reply.
QV580DLL_API int KbtGetINQ(QvHandle handle, int slot, const char* items, char* out);
// One slot's signal conditioning (slot 1-based). The item array handed out by the get is
// owned by the library until KbtCloseQv580. The set reads channel_count items.
QV580DLL_API int KbtGetScCondition(QvHandle handle, int slot, SSigConInfo* info);
QV580DLL_API int KbtSetScCondition(QvHandle handle, int slot, SSigConInfo* info);

// Acquisition condition.
QV580DLL_API int KbtGetAcqCondition(QvHandle handle, SAcqInfo* info);
QV580DLL_API int KbtSetAcqCondition(QvHandle handle, SAcqInfo* info);

// Discovery: broadcasts the model name on every local interface (or those named in
// QV580_NET_INTERFACES) and writes "N;reply1;reply2;...;" into out (256 bytes; only whole
// replies are written, N counts them all). 1 when a recorder answered.
QV580DLL_API uint32_t KbtFindQv580(char* out);
// Sets a recorder's address, mask and gateway (dotted IPv4 texts); 1 when it answered "OK".
QV580DLL_API int KbtSetQv580IP(const char* address, const char* new_address, const char* mask,
                               const char* gateway);

// Memory card: card-present number (0: none), status and directory, file operations.
// Copies download into a temporary file that replaces the target only when complete.
QV580DLL_API int KbtCardExist(QvHandle handle);
QV580DLL_API int KbtGetDataStatus(QvHandle handle, SDataInfo* info);
// An entry the last KbtGetDataStatus could not list (its answer was longer than 1023
// bytes; the listing went on without it), named as far as the answer came: 1 and the
// text in out (cut to size - 1 bytes), 0 when there is no such entry.
QV580DLL_API int KbtGetUnlistedCardEntry(QvHandle handle, int index, char* out, int size);
QV580DLL_API int KbtCopy(QvHandle handle, const char* pc_file, const char* card_file);
QV580DLL_API int KbtMove(QvHandle handle, const char* pc_file, const char* card_file);
QV580DLL_API int KbtDelete(QvHandle handle, const char* card_file);
QV580DLL_API int KbtFormat(QvHandle handle);

// Bridge balance. selection: "slot-channel" items separated by commas ("3-1,3-2,5-1").
// The Do functions wait (bounded) for the balance to end and write the result text
// ("3-1:FFF0,3-2:0003,") into out, at most size bytes with the NUL.
QV580DLL_API int KbtDoBalanceAll(QvHandle handle, char* out, int size);
QV580DLL_API int KbtDoBalanceSpecifyCh(QvHandle handle, const char* selection, char* out, int size);
// Start balancing without waiting; return the length of the last reply (0: failure).
QV580DLL_API int KbtStartDoBalanceAll(QvHandle handle);
QV580DLL_API int KbtStartDoBalanceSpecifyCh(QvHandle handle, const char* selection);
// Reads the balance values of every qualifying slot.
QV580DLL_API int KbtGetBalanceAll(QvHandle handle, char* out, int size);
QV580DLL_API int KbtGetBalanceAllFromMem(QvHandle handle, char* out, int size);

// Recorder clock: tm_year is the full year, tm_mon runs from 1 to 12.
QV580DLL_API int KbtSetRtc(QvHandle handle, struct tm* time);
QV580DLL_API int KbtGetRtc(QvHandle handle, struct tm* time);
// A mark in the running card recording.
QV580DLL_API int KbtMark(QvHandle handle);

// Pass-through of a command text. Set: ack becomes 6 for the reply "OK", 21 otherwise.
// Get: size is the capacity of out on entry and the reply length on return; fails when the
// reply and its NUL do not fit.
QV580DLL_API int KbtSetCommand(QvHandle handle, const char* command, int unused, unsigned char& ack);
QV580DLL_API int KbtGetCommand(QvHandle handle, const char* command, int unused, char* out, int& size);
// The library's version: four 8-bit parts, the first in the highest byte.
QV580DLL_API uint32_t KbtGetVersion(void);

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
// Bytes dropped since the last arming because the ring was full (-1 for no handle). The
// count stops at INT_MAX (2,147,483,647): from there on it only says "at least that many".
QV580DLL_API int KbtGetRealDataLost(QvHandle handle);
// The state of the link's data stream (QV_STREAM_...; -1 for no handle). Every byte the
// stream delivered is in the ring before an end is reported. text (may be null) receives,
// cut to size bytes with its NUL, why the stream ended ("data connection closed by the
// recorder", "no data for 20 s", ...), or "" while it runs. Not traced (it is polled).
QV580DLL_API int KbtGetStreamStatus(QvHandle handle, char* text, int size);
// How many command replies of the link did not come within its time-out since it was
// opened (a late reply awaited before the next command counts too); -1 for no handle. A
// caller that notes the count before a call sees by it whether the recorder fell silent.
// Not traced (it is polled).
QV580DLL_API int KbtGetReplyTimeouts(QvHandle handle);

// Do nothing; return 0.
QV580DLL_API int KbtSetCtrlMode(QvHandle handle, char mode);
QV580DLL_API int KbtGetADValueSCW(QvHandle handle, int channel, char* out, int size);

#ifdef __cplusplus
}
#endif
