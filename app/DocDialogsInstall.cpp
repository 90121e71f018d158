#include "app/DocDialogsInstall.h"

#include "app/logic/DocDialogs.h"
#include "datafiles/CCopyCalibrator.h"
#include "editor/CanSetDialogs.h"
#include "editor/DocumentDialogs.h"
#include "model/CDevice.h"

#include <wx/window.h>

void InstallDocumentDialogs()
{
    SDocDialogs& d = DocDialogs();
    d.canSetting = [](CDevice& device, ECanSetting kind, void* parent) {
        auto* window = static_cast<wxWindow*>(parent);
        if (kind == ECanSetting::P) return ShowCanPSettingDialog(window, &device);
        return ShowCanQSettingDialog(window, &device, kind == ECanSetting::FD);
    };
    d.startXcp = [](CDevice& device, int slot) { return device.StartXcp(slot); };
    d.selectBalanceChannels = [](CRecCnd& cnd, void* parent, std::vector<int>& selection) {
        return ChooseBalanceChannels(static_cast<wxWindow*>(parent), cnd.m_Channels, selection);
    };
    d.rtc = [](CDevice* device, void* parent) { ShowRtcDialog(static_cast<wxWindow*>(parent), device); };
    d.advTrigger = [](const CRecCnd& cnd, CRecCnd::MonitorList& start, CRecCnd::MonitorList& stop, void* parent) {
        return EditAdvancedTriggers(static_cast<wxWindow*>(parent), cnd.m_Channels, start, stop);
    };
    InstallCopyCalibrator();
}
