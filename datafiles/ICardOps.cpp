/*
 * Carries out the card operations by forwarding to the device object and the device library. Scan
 * refreshes the status that Status and Unlisted then hand out, so it has to run before them.
 */
#include "datafiles/ICardOps.h"

#include "model/CDevice.h"
#include "model/IUiServices.h"
#include "model/KbtApi.h"

bool CDeviceCardOps::Scan(IProgress* progress, void* owner)
{
    if (!progress) {
        m_Device.ScanCard(owner);
    } else {
        progress->SetMessage("Scaning card ... ");
        m_Device.ReadCardStatus();
    }
    // Neither scan call's result is used here; the validity flag decides for both ways.
    return m_Device.IsCardStatusValid();
}

const SDataInfo& CDeviceCardOps::Status() const
{
    return m_Device.m_CardStatus;
}

std::vector<std::string> CDeviceCardOps::Unlisted() const
{
    return m_Device.m_UnlistedCardEntries;
}

// EnsureLink comes first: without a link, && skips the library call and m_Handle is not used.
bool CDeviceCardOps::Copy(const std::string& pcPath, const std::string& cardPath)
{
    return m_Device.EnsureLink() && Kbt().Copy(m_Device.m_Handle, pcPath.c_str(), cardPath.c_str()) == 1;
}

bool CDeviceCardOps::Delete(const std::string& cardPath)
{
    return m_Device.EnsureLink() && Kbt().Delete(m_Device.m_Handle, cardPath.c_str()) == 1;
}

bool CDeviceCardOps::Format()
{
    return m_Device.EnsureLink() && Kbt().Format(m_Device.m_Handle) == 1;
}

std::string CDeviceCardOps::Address() const { return m_Device.m_Address; }
