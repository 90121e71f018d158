// The CAN-Q and CAN FD setting dialog: the signal databases and bus settings
// (ACK, bit rate, termination) of the CAN-Q cards (type 10) or the CAN FD cards
// (type 12) of one recorder, DBC pages and DCD files.
#pragma once

#include <memory>

#include "editor/CCanSetDlgBase.h"

class CDevice;

class CCANSetDlg_Q : public CCanSetDlgBase {
public:
    // device: the recorder (its CAN-Q or, with canFd, its CAN FD database
    // list), or nullptr for the file functions only.
    CCANSetDlg_Q(CDevice* device, bool canFd, wxWindow* parent = nullptr);

    canset::CCanSetPresenter<CDBCData_Q>& TypedPresenter() { return *m_Data; }
    int ReadDCDFile(const std::string& path) { return m_Data->ReadDCDFile(path); }

private:
    std::unique_ptr<canset::CDeviceCan<CDBCData_Q>> m_Device;
    canset::CCanSetPresenter<CDBCData_Q>* m_Data = nullptr;
};
