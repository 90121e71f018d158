// What a device link remembers about its recorder beyond the connections: the slot and
// channel inventory read at open, the acquisition condition, and the arrays it handed out.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devlink/qv580dll.h"

// One slot as the recorder's "GSI" answer describes it.
struct slot_record {
    int id = 0;
    int type = 0;
    int channel_count = 0;
};

// Level-trigger directions as the link keeps them ("UP", "DWN", "ABS" on the wire).
enum direction_code { dir_none = 0, dir_up = 1, dir_down = 2, dir_abs = 3 };

// One channel's condition: the 16 fields of "GCI" and "SCI", numbered as on the wire.
struct channel_record {
    int slot_index = 0;     // position in the slot list, 0-based
    int channel_index = 0;  // 0-based
    bool on = false;        // 1
    std::string range;      // 2
    std::string filter;     // 3
    std::string text4;      // 4
    double level1 = 0;      // 5
    int dir1 = dir_none;    // 6
    double level2 = 0;      // 7
    int dir2 = dir_none;    // 8
    int num9 = 0;           // 9
    double num10 = 0;       // 10
    double num11 = 0;       // 11
    double num12 = 0;       // 12
    std::string text13;     // 13
    int num14 = 0;          // 14
    int num15 = 0;          // 15
    std::string text16;     // 16
};

// The recorder's acquisition condition in the order of the "GDC"/"SDC" fields.
struct acq_condition {
    int rate_code = 0;
    double pre_time = 0;
    double post_time = 0;
    int param4 = 0;
    int param5 = 0;
    std::string base_file_name;
};

// Inventory and condition of one link. The lists are filled at open and changed afterwards
// only by a signal-conditioning write; the mutex guards them against concurrent callers.
// It is never held during a command exchange.
struct link_inventory {
    mutable std::mutex mutex;
    std::vector<slot_record> slots;
    std::vector<channel_record> channels;
    acq_condition condition;
};

// Arrays a link handed out to its caller. Each call makes new ones; all stay valid until
// the link is destroyed.
class handed_out_arrays {
public:
    SSigConChInfo* new_items(std::size_t n);
    SDataDirInfo* new_dirs(std::size_t n);
    SDataFileInfo* new_files(std::size_t n);
    void free_all();
    std::size_t count() const;

private:
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<SSigConChInfo[]>> items;
    std::vector<std::unique_ptr<SDataDirInfo[]>> dirs;
    std::vector<std::unique_ptr<SDataFileInfo[]>> files;
};
