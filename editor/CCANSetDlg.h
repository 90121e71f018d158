// The CAN-P setting dialog: the signal databases of the CAN-P cards (type 11)
// of one recorder, DBC pages, DCD files and the XCP procedure download.
#pragma once

#include <memory>

#include "editor/CCanSetDlgBase.h"

class CDevice;

class CCANSetDlg : public CCanSetDlgBase {
public:
    // device: the recorder whose CAN-P cards the dialog manages (its database
    // list), or nullptr for the file functions only.
    explicit CCANSetDlg(CDevice* device, wxWindow* parent = nullptr);

    canset::CCanSetPresenter<CDBCData>& TypedPresenter() { return *m_Data; }
    // Reads a DCD file into the dialog's DCD data: 1 on success, else 0.
    int ReadDCDFile(const std::string& path) { return m_Data->ReadDCDFile(path); }

private:
    std::unique_ptr<canset::CDeviceCan<CDBCData>> m_Device;
    canset::CCanSetPresenter<CDBCData>* m_Data = nullptr;
};
