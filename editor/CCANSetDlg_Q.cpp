/*
 * Builds the presenter for either the CAN-Q or the CAN FD databases of the recorder and passes it
 * to the base dialog. canFd picks the database list and also goes to the presenter, so both agree.
 */
#include "editor/CCANSetDlg_Q.h"

#include "model/CDevice.h"

CCANSetDlg_Q::CCANSetDlg_Q(CDevice* device, bool canFd, wxWindow* parent)
    : CCanSetDlgBase(parent, "CCANSetDlg_Q_Section")
{
    std::vector<CDBCData_Q*> dbs;
    if (device) {
        m_Device = std::make_unique<canset::CDeviceCan<CDBCData_Q>>(*device);
        for (const auto& db : canFd ? device->m_CanQ12DB : device->m_CanQDB) dbs.push_back(db.get());
    }
    auto presenter = std::make_unique<canset::CCanSetPresenter<CDBCData_Q>>(m_Device.get(), std::move(dbs),
                                                                            Profile(), canFd);
    m_Data = presenter.get();
    Setup(std::move(presenter));
}
