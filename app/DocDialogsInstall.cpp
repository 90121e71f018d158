#include "app/DocDialogsInstall.h"

#include "app/logic/DocDialogs.h"
#include "datafiles/CCopyCalibrator.h"
#include "editor/CanSetDialogs.h"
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
    InstallCopyCalibrator();
}
