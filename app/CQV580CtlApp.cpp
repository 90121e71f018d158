#include "app/CQV580CtlApp.h"

#include "app/CMZ640SetApp.h"
#include "model/ui/CProgressDlg.h"
#include "model/ui/CWxUiServices.h"

void InstallWxUiServices(CWxUiServices& ui)
{
    ui.SetAppName(AppSettings::kAppName);
    ui.SetProgressFactory([](const std::string& caption, void* owner) -> std::unique_ptr<IProgress> {
        auto dlg = std::make_unique<CProgressDlg>(caption);
        if (!dlg->Create(static_cast<wxWindow*>(owner)))
            return std::make_unique<CNullProgress>();
        return dlg;
    });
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
