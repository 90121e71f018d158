// The real pointer and keyboard of the X display (the XTest extension), driven from a thread
// of its own over a display connection of its own: the window's thread may be inside a wait
// that pumps the window events, where the toolkit's simulator (which pumps the events itself)
// cannot run. The X server hands the input to the program as a user's. The X libraries are
// loaded at run time, so no X header meets the toolkit's in this file's batch.
#pragma once

#include <dlfcn.h>

#include <chrono>
#include <thread>
#include <utility>

class CXTestInput {
public:
    // X key symbols used here.
    static constexpr unsigned long kEscape = 0xff1b;
    static constexpr unsigned long kAltLeft = 0xffe9;

    CXTestInput()
    {
        m_X11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        m_Xtst = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!m_X11 || !m_Xtst) return;
        m_OpenDisplay = reinterpret_cast<OpenFn>(::dlsym(m_X11, "XOpenDisplay"));
        m_CloseDisplay = reinterpret_cast<CloseFn>(::dlsym(m_X11, "XCloseDisplay"));
        m_Sync = reinterpret_cast<SyncFn>(::dlsym(m_X11, "XSync"));
        m_KeysymToKeycode = reinterpret_cast<KeycodeFn>(::dlsym(m_X11, "XKeysymToKeycode"));
        m_Motion = reinterpret_cast<MotionFn>(::dlsym(m_Xtst, "XTestFakeMotionEvent"));
        m_Button = reinterpret_cast<ButtonFn>(::dlsym(m_Xtst, "XTestFakeButtonEvent"));
        m_Key = reinterpret_cast<KeyFn>(::dlsym(m_Xtst, "XTestFakeKeyEvent"));
        if (m_OpenDisplay && m_CloseDisplay && m_Sync && m_KeysymToKeycode && m_Motion && m_Button && m_Key)
            m_Display = m_OpenDisplay(nullptr);
    }
    ~CXTestInput()
    {
        Join();
        if (m_Display) m_CloseDisplay(m_Display);
        if (m_Xtst) ::dlclose(m_Xtst);
        if (m_X11) ::dlclose(m_X11);
    }
    CXTestInput(const CXTestInput&) = delete;
    CXTestInput& operator=(const CXTestInput&) = delete;

    bool Available() const { return m_Display != nullptr; }

    // On a thread of its own: the pointer to (x, y) on the screen, then a left click there.
    void ClickAt(int x, int y)
    {
        Run([this, x, y] {
            Move(x, y);
            m_Button(m_Display, 1, 1, 0);
            Settle();
            m_Button(m_Display, 1, 0, 0);
            m_Sync(m_Display, 0);
        });
    }
    // On a thread of its own: the pointer to (x, y), then the key pressed and released.
    void KeyAt(int x, int y, unsigned long keysym)
    {
        Run([this, x, y, keysym] {
            Move(x, y);
            const unsigned int code = m_KeysymToKeycode(m_Display, keysym);
            m_Key(m_Display, code, 1, 0);
            Settle();
            m_Key(m_Display, code, 0, 0);
            m_Sync(m_Display, 0);
        });
    }
    // On a thread of its own: the pointer to (x, y), then key pressed and released while
    // modifier is held (a mnemonic: Alt and a letter).
    void ChordAt(int x, int y, unsigned long modifier, unsigned long keysym)
    {
        Run([this, x, y, modifier, keysym] {
            Move(x, y);
            const unsigned int mod = m_KeysymToKeycode(m_Display, modifier);
            const unsigned int code = m_KeysymToKeycode(m_Display, keysym);
            m_Key(m_Display, mod, 1, 0);
            Settle();
            m_Key(m_Display, code, 1, 0);
            Settle();
            m_Key(m_Display, code, 0, 0);
            Settle();
            m_Key(m_Display, mod, 0, 0);
            m_Sync(m_Display, 0);
        });
    }
    // Waits until the input sent last has reached the X server.
    void Join()
    {
        if (m_Thread.joinable()) m_Thread.join();
    }

private:
    using OpenFn = void* (*)(const char*);
    using CloseFn = int (*)(void*);
    using SyncFn = int (*)(void*, int);
    using KeycodeFn = unsigned char (*)(void*, unsigned long);
    using MotionFn = int (*)(void*, int, int, int, unsigned long);
    using ButtonFn = int (*)(void*, unsigned int, int, unsigned long);
    using KeyFn = int (*)(void*, unsigned int, int, unsigned long);

    template <class F>
    void Run(F&& f)
    {
        Join();
        if (!Available()) return;
        m_Thread = std::thread(std::forward<F>(f));
    }
    void Move(int x, int y)
    {
        m_Motion(m_Display, -1, x, y, 0);
        Settle();
    }
    void Settle()
    {
        m_Sync(m_Display, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }

    void* m_X11 = nullptr;
    void* m_Xtst = nullptr;
    void* m_Display = nullptr;
    OpenFn m_OpenDisplay = nullptr;
    CloseFn m_CloseDisplay = nullptr;
    SyncFn m_Sync = nullptr;
    KeycodeFn m_KeysymToKeycode = nullptr;
    MotionFn m_Motion = nullptr;
    ButtonFn m_Button = nullptr;
    KeyFn m_Key = nullptr;
    std::thread m_Thread;
};
