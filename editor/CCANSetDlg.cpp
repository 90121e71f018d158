/*
 * Collects the CAN-P databases of the recorder and hands a presenter over them to the base dialog;
 * without a device the list stays empty.
 */
#include "editor/CCANSetDlg.h"

#include "model/CDevice.h"

CCANSetDlg::CCANSetDlg(CDevice* device, wxWindow* parent) : CCanSetDlgBase(parent, "CCANSetDlg_Section")
{
    std::vector<CDBCData*> dbs;
    if (device) {
        m_Device = std::make_unique<canset::CDeviceCan<CDBCData>>(*device);
        for (const auto& db : device->m_CanPDB) dbs.push_back(db.get());
    }
    auto presenter = std::make_unique<canset::CCanSetPresenter<CDBCData>>(m_Device.get(), std::move(dbs), Profile());
    // Taken before the move, which empties presenter; the base dialog owns the object from then
    // on.
    m_Data = presenter.get();
    Setup(std::move(presenter));
}
