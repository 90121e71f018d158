// Layout of the records that cross the library boundary, for both pointer sizes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "devlink/qv580dll.h"

namespace {

// Stand-ins for a pointer field of the 32-bit and the 64-bit build.
struct ptr32 {
    uint32_t v;
};
struct ptr64 {
    // Some 32-bit builds align a uint64_t member to 4 bytes only. Forcing 8 keeps the 64-bit model
    // right on those builds too.
    alignas(8) uint64_t v;
};

// The pointer type is a parameter, so one compiler run can check the layouts of both pointer
// sizes.
template <class P>
struct sig_con_info {
    // Four 16-bit fields fill 8 bytes, so the pointer starts at offset 8 in both layouts without
    // padding.
    int16_t slot_id, valid, card_type;
    uint16_t channel_count;
    P channels;
};

template <class P>
struct data_dir_info {
    char full_path[260];
    char rel_path[260];
    uint32_t file_count;
    P files;
};

template <class P>
struct data_info {
    int16_t valid;
    uint32_t card_value;
    int32_t card_size_kb;
    uint32_t dir_count;
    P dirs;
};

// The 32-bit layout.
static_assert(offsetof(sig_con_info<ptr32>, channels) == 8);
static_assert(sizeof(sig_con_info<ptr32>) == 12);
static_assert(offsetof(data_dir_info<ptr32>, file_count) == 520);
// 260 + 260 + 4 = 524, which is already a multiple of 4.
static_assert(offsetof(data_dir_info<ptr32>, files) == 524);
static_assert(sizeof(data_dir_info<ptr32>) == 528);
// Two bytes of padding after valid bring card_value to offset 4, so the three 32-bit fields end at
// 16.
static_assert(offsetof(data_info<ptr32>, dirs) == 16);
static_assert(sizeof(data_info<ptr32>) == 20);

// The 64-bit layout.
static_assert(offsetof(sig_con_info<ptr64>, channels) == 8);
static_assert(sizeof(sig_con_info<ptr64>) == 16);
// An 8-byte pointer can't start at 524, so four padding bytes move it to 528 and the size becomes
// 536.
static_assert(offsetof(data_dir_info<ptr64>, files) == 528);
static_assert(sizeof(data_dir_info<ptr64>) == 536);
static_assert(offsetof(data_info<ptr64>, dirs) == 16);
static_assert(sizeof(data_info<ptr64>) == 24);

// The public records equal the model of this build's pointer size.
using native_ptr = std::conditional_t<sizeof(void*) == 4, ptr32, ptr64>;
// Size and pointer offset are compared at compile time, so a changed field or packing setting that
// alters them stops the build.
static_assert(sizeof(SSigConInfo) == sizeof(sig_con_info<native_ptr>));
static_assert(offsetof(SSigConInfo, channels) == offsetof(sig_con_info<native_ptr>, channels));
static_assert(sizeof(SDataDirInfo) == sizeof(data_dir_info<native_ptr>));
static_assert(offsetof(SDataDirInfo, files) == offsetof(data_dir_info<native_ptr>, files));
static_assert(sizeof(SDataInfo) == sizeof(data_info<native_ptr>));
static_assert(offsetof(SDataInfo, dirs) == offsetof(data_info<native_ptr>, dirs));

TEST(CmdRecords, FixedRecordsHaveTheSameSizeOnEveryBuild) {
    EXPECT_EQ(sizeof(SAcqInfo), 312u);
    EXPECT_EQ(sizeof(SSigConChInfo), 124u);
    EXPECT_EQ(sizeof(SDataFileInfo), 516u);
    // With the size of 312 this leaves four bytes from cond_param4 to the end. The same holds for
    // trigger2_level, at 120 of 124.
    EXPECT_EQ(offsetof(SAcqInfo, cond_param4), 308u);
    EXPECT_EQ(offsetof(SSigConChInfo, trigger2_level), 120u);
}

}  // namespace
