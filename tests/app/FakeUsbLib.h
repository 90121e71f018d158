// The controls of the stand-in USB input library (fakeusb/FakeTusbsIn.cpp), reached by
// opening the same absolute path the program loads.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include "tests/support/TestPaths.h"

// Loads the library at run time and forwards calls through function pointers looked up by name.
// Opening a path that is already loaded yields the same library object, so the settings made and
// counts read here belong to the copy the program uses in this process. The constructor calls
// Reset once the lookups are done, and the destructor calls it again before giving up the handle.
class FakeUsbLib {
public:
    // The values go to FakeTusbs_Count as plain ints, so they must match its numbering.
    enum Count { Open = 0, Read = 1, Close = 2, Held = 3 };   // Held: reads held now

    FakeUsbLib() : m_Handle(::dlopen(QV_FAKE_USB_LIB, RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(m_Handle, nullptr) << ::dlerror();
        if (!m_Handle) return;
        // dlsym returns an untyped pointer, so the compiler cannot check these signatures against
        // the library's.
        m_SetInputs = reinterpret_cast<void (*)(int, int)>(::dlsym(m_Handle, "FakeTusbs_SetInputs"));
        m_SetOpen = reinterpret_cast<void (*)(int)>(::dlsym(m_Handle, "FakeTusbs_SetOpenResult"));
        m_SetRead = reinterpret_cast<void (*)(int)>(::dlsym(m_Handle, "FakeTusbs_SetReadResult"));
        m_Reset = reinterpret_cast<void (*)()>(::dlsym(m_Handle, "FakeTusbs_Reset"));
        m_Count = reinterpret_cast<long (*)(int)>(::dlsym(m_Handle, "FakeTusbs_Count"));
        m_SetHold = reinterpret_cast<void (*)(int)>(::dlsym(m_Handle, "FakeTusbs_SetReadHold"));
        m_WaitHeld = reinterpret_cast<int (*)(long)>(::dlsym(m_Handle, "FakeTusbs_WaitHeld"));
        EXPECT_TRUE(m_SetInputs && m_SetOpen && m_SetRead && m_Reset && m_Count && m_SetHold && m_WaitHeld);
        Reset();
    }
    ~FakeUsbLib()
    {
        if (m_Handle) {
            // This must precede dlclose, which may unmap the code m_Reset points to.
            Reset();
            ::dlclose(m_Handle);
        }
    }
    // A copy would close the same handle a second time.
    FakeUsbLib(const FakeUsbLib&) = delete;
    FakeUsbLib& operator=(const FakeUsbLib&) = delete;

    static std::string Path() { return QV_FAKE_USB_LIB; }
    void SetInputs(int in1, int in2) { m_SetInputs(in1, in2); }
    void SetOpenResult(int r) { m_SetOpen(r); }
    void SetReadResult(int r) { m_SetRead(r); }
    // While on, a read does not return.
    void SetReadHold(bool on) { m_SetHold(on ? 1 : 0); }
    // Waits (bounded) until a read is held; true when one is.
    bool WaitHeldRead(std::chrono::milliseconds timeout) { return m_WaitHeld(static_cast<long>(timeout.count())) != 0; }
    void Reset() { m_Reset(); }
    long Calls(Count which) const { return m_Count(which); }

private:
    void* m_Handle = nullptr;
    void (*m_SetInputs)(int, int) = nullptr;
    void (*m_SetOpen)(int) = nullptr;
    void (*m_SetRead)(int) = nullptr;
    void (*m_Reset)() = nullptr;
    long (*m_Count)(int) = nullptr;
    void (*m_SetHold)(int) = nullptr;
    int (*m_WaitHeld)(long) = nullptr;
};
