/*
 * Keeps the notify target and message id of the last Open but reports every open as failed, so
 * OpenAndWrite writes and CheckNI6525Device succeeds only with an overriding Open.
 */
#include "app/logic/CNI6525Ctrl.h"

#include <utility>

#include "model/IUiServices.h"

int CNI6525Ctrl::Open(const std::string& /*device*/, double /*periodSec*/, int /*flag*/, Notify notify, int message)
{
    m_Notify = std::move(notify);
    m_nMessage = message;
    return 0;
}

int CNI6525Ctrl::Write(int /*value*/) { return 0; }

bool CNI6525Ctrl::OpenAndWrite(const std::string& device, double periodSec, int value, Notify notify, int message)
{
    if (Open(device, periodSec, value == 0 ? 1 : 0, std::move(notify), message) == 0) return false;
    (void)Write(value);
    return true;
}

std::string NI6525MissingText(const std::string& device) { return "NI-6525 (" + device + ") does not exist!"; }

bool CheckNI6525Device(CNI6525Ctrl& relay, const std::string& device)
{
    // In the base Open the empty target replaces one kept earlier, so HasNotify turns false.
    if (relay.Open(device, 10.0, 0, {}, 0) != 0) {
        relay.Close();
        return true;
    }
    Ui().MessageBox(NI6525MissingText(device), MsgIcon::Error);
    return false;
}
