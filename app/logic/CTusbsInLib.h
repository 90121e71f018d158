// The USB digital-input library, loaded at run time by absolute path only (a bare name
// would let the loader's search path choose the code). Its three C functions:
//   short Tusbs02in_Device_Open(short device)            0: opened
//   short Tusbs02in_Read(short device, unsigned char* in1, unsigned char* in2)   0: read
//   void  Tusbs02in_Device_Close(short device)
// The library stays loaded while the object lives.
#pragma once

#include <string>

enum class UsbLibLoad {
    Loaded,
    NotAbsolute,       // the path is not absolute: not tried
    NotLoaded,         // missing or not a loadable library
    MissingFunction,   // one of the three functions is not there
};

class CTusbsInLib {
public:
    CTusbsInLib() = default;
    ~CTusbsInLib() { Unload(); }
    CTusbsInLib(const CTusbsInLib&) = delete;
    CTusbsInLib& operator=(const CTusbsInLib&) = delete;

    [[nodiscard]] UsbLibLoad Load(const std::string& path);
    void Unload();
    bool IsLoaded() const { return m_Handle != nullptr; }

    // Only while loaded.
    [[nodiscard]] short DeviceOpen(short device) const { return m_Open(device); }
    [[nodiscard]] short Read(short device, unsigned char* in1, unsigned char* in2) const
    {
        return m_Read(device, in1, in2);
    }
    void DeviceClose(short device) const { m_Close(device); }

    // Whether the library at path loads with its three functions (it is freed again).
    static bool Probe(const std::string& path);

private:
    using OpenFn = short (*)(short);
    using ReadFn = short (*)(short, unsigned char*, unsigned char*);
    using CloseFn = void (*)(short);

    void* m_Handle = nullptr;
    OpenFn m_Open = nullptr;
    ReadFn m_Read = nullptr;
    CloseFn m_Close = nullptr;
};
