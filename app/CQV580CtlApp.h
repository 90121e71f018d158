// The program's wxApp: installs the wx UI services and runs the application object.
#pragma once

#include <wx/app.h>

#include <memory>

class CMZ640SetApp;
class CWxUiServices;

class CQV580CtlApp : public wxApp {
public:
    CQV580CtlApp();
    ~CQV580CtlApp() override;
    bool OnInit() override;
    int OnExit() override;

private:
    std::unique_ptr<CWxUiServices> m_ui;
    std::unique_ptr<CMZ640SetApp> m_app;
};

// Installs the wx UI services with the program's progress dialog into ui.
void InstallWxUiServices(CWxUiServices& ui);
