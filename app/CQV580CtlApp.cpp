#include "app/CQV580CtlApp.h"

#include "app/CMZ640SetApp.h"
#include "app/CNestedProgress.h"
#include "model/RecorderCommand.h"
#include "model/ui/CWxUiServices.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

void InstallWxUiServices(CWxUiServices& ui)
{
    ui.SetAppName(AppSettings::kAppName);
    ui.SetProgressFactory(&MakeProgressWindow);
    SetUiServices(&ui);
}

CQV580CtlApp::CQV580CtlApp() = default;

CQV580CtlApp::~CQV580CtlApp()
{
    if (m_ui)
        SetUiServices(nullptr);
}

bool CQV580CtlApp::OnInit()
{
    SetVendorName(AppSettings::kVendor);
    SetAppName(AppSettings::kAppName);
    m_ui = std::make_unique<CWxUiServices>();
    InstallWxUiServices(*m_ui);
    m_app = std::make_unique<CMZ640SetApp>();
    return m_app->InitInstance(true);
}

int CQV580CtlApp::OnExit()
{
    int rc = m_app ? m_app->ExitInstance() : 0;
    m_app.reset();
    rc = rc == 0 ? wxApp::OnExit() : rc;
    // A link opening a command gave up may still wait in the library for a recorder that
    // does not answer (it ends within the library's time-out): the program ends with it,
    // the settings already written, without the static teardown it could still meet.
    if (!JoinRecorderOpenings(std::chrono::seconds(2))) {
        std::fprintf(stderr, "QV580CTL: a recorder's link was still opening; the program ends without waiting for it.\n");
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
