// The links of the recorders: handle to recorder, and what a closed link still tells.
#include "model/RecorderLinks.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Any address: the registry never dereferences a device.
CDevice* FakeDevice(int n)
{
    return reinterpret_cast<CDevice*>(static_cast<std::uintptr_t>(0x1000 * n));
}

} // namespace

TEST(RecorderLinks, AnOpenLinkNamesItsRecorderAndDevice)
{
    CRecorderLinks links;
    links.Note(7, "127.0.0.21", FakeDevice(1));
    links.Note(9, "127.0.0.22", FakeDevice(2));
    links.Note(11, "127.0.0.21", FakeDevice(1));
    EXPECT_EQ(links.KeyOf(7), "127.0.0.21");
    EXPECT_EQ(links.DeviceOf(9), FakeDevice(2));
    EXPECT_EQ(links.HandlesOf("127.0.0.21"), (std::vector<QvHandle>{7, 11}));
    EXPECT_TRUE(links.HandlesOf("127.0.0.23").empty());
}

TEST(RecorderLinks, AClosedLinkKeepsItsAddressButNotItsDevice)
{
    CRecorderLinks links;
    links.Note(7, "127.0.0.21", FakeDevice(1));
    links.Forget(7);
    EXPECT_EQ(links.KeyOf(7), "127.0.0.21");
    EXPECT_EQ(links.DeviceOf(7), nullptr);
    EXPECT_TRUE(links.HandlesOf("127.0.0.21").empty());
    links.Forget(8);   // never noted: nothing happens
    EXPECT_EQ(links.KeyOf(8), "handle 8");
}

TEST(RecorderLinks, HandleZeroIsNoLink)
{
    CRecorderLinks links;
    links.Note(0, "127.0.0.21", FakeDevice(1));
    EXPECT_EQ(links.KeyOf(0), "handle 0");
    EXPECT_EQ(links.DeviceOf(0), nullptr);
    EXPECT_TRUE(links.HandlesOf("127.0.0.21").empty());
}
