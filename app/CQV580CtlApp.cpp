#include "app/CQV580CtlApp.h"

#include "app/CMZ640SetApp.h"
#include "app/CNestedProgress.h"
#include "model/ui/CWxUiServices.h"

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
    return rc == 0 ? wxApp::OnExit() : rc;
}
