/*
 * Binds a C library at run time: Load resolves the three entry points into locals and stores them
 * with the handle only when all are found, so the object is either fully bound or empty.
 */
#include "app/logic/CTusbsInLib.h"

#include <dlfcn.h>

UsbLibLoad CTusbsInLib::Load(const std::string& path)
{
    // Dropping the old library first means that a failed Load leaves nothing loaded, even if one
    // was in use before.
    Unload();
    if (path.empty() || path.front() != '/') return UsbLibLoad::NotAbsolute;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return UsbLibLoad::NotLoaded;
    auto open = reinterpret_cast<OpenFn>(::dlsym(handle, "Tusbs02in_Device_Open"));
    auto read = reinterpret_cast<ReadFn>(::dlsym(handle, "Tusbs02in_Read"));
    auto close = reinterpret_cast<CloseFn>(::dlsym(handle, "Tusbs02in_Device_Close"));
    if (!open || !read || !close) {
        ::dlclose(handle);
        return UsbLibLoad::MissingFunction;
    }
    m_Handle = handle;
    m_Open = open;
    m_Read = read;
    m_Close = close;
    return UsbLibLoad::Loaded;
}

void CTusbsInLib::Unload()
{
    if (m_Handle) ::dlclose(m_Handle);
    m_Handle = nullptr;
    m_Open = nullptr;
    m_Read = nullptr;
    m_Close = nullptr;
}

bool CTusbsInLib::Probe(const std::string& path)
{
    CTusbsInLib lib;
    return lib.Load(path) == UsbLibLoad::Loaded;
}
