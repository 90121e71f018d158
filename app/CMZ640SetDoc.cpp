#include "app/CMZ640SetDoc.h"

#include "app/CLogView.h"
#include "app/CMZ640SetApp.h"
#include "app/Hints.h"
#include "app/logic/DocFiles.h"
#include "model/ui/CWxUiServices.h"

wxIMPLEMENT_DYNAMIC_CLASS(CMZ640SetDoc, wxDocument);

bool CMZ640SetDoc::OnOpenDocument(const wxString& path)
{
    m_openText = FromWx(path);
    std::string run, rest;
    docfiles::SplitDocumentText(m_openText, run, rest);
    m_addresses.clear();
    if (rest.empty())
        m_addresses = docfiles::RecorderListAddresses(run);
    m_nCurUnit = 0;
    Modify(false);
    return true;
}

bool CMZ640SetDoc::OnNewDocument()
{
    m_openText.clear();
    m_addresses.clear();
    return wxDocument::OnNewDocument();
}

bool CMZ640SetDoc::OnSaveDocument(const wxString&)
{
    Modify(false);
    return true;
}

void CMZ640SetDoc::SendHint(int hint, wxObject* object)
{
    CHint h(hint, object);
    UpdateAllViews(nullptr, &h);
}

void CMZ640SetDoc::AddLog(const std::string& text)
{
    if (CMZ640SetApp* app = GetApp())
        app->PlayLogSound();
    CLogItem item(FormatLogLine(text));
    SendHint(HINT_LOG_LINE, &item);
}
