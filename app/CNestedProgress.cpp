/*
 * Decides whether a step gets a progress window of its own or borrows the one already up. A
 * borrowed window is held by weak reference; its state is copied at construction and put back at
 * destruction, and calls in between go straight to it. Borrowers that overlap must end in reverse
 * order, because each puts back what it found.
 */
#include "app/CNestedProgress.h"

#include "model/ui/CProgressDlg.h"

#include <wx/toplevel.h>

CProgressDlg* ActiveProgressWindow()
{
    CProgressDlg* found = nullptr;
    // A window being destroyed can stay in this list for a while, hence the IsBeingDeleted test.
    for (wxWindow* w : wxTopLevelWindows)   // oldest first: the last one is the newest
        if (auto* p = dynamic_cast<CProgressDlg*>(w); p && p->IsCreated() && !p->IsBeingDeleted())
            found = p;
    return found;
}

std::unique_ptr<IProgress> MakeProgressWindow(const std::string& caption, void* owner)
{
    if (CProgressDlg* outer = ActiveProgressWindow())
        return std::make_unique<CNestedProgress>(*outer);
    auto dlg = std::make_unique<CProgressDlg>(caption);
    // owner must have been a wxWindow pointer, as the cast from void* is unchecked. If creation
    // fails, a CNullProgress stands in, so the caller still gets an object.
    if (!dlg->Create(static_cast<wxWindow*>(owner)))
        return std::make_unique<CNullProgress>();
    return dlg;
}

CNestedProgress::CNestedProgress(CProgressDlg& outer)
    : m_outer(&outer),
      m_message(outer.GetMessageText()),
      m_lower(outer.GetLower()),
      m_upper(outer.GetUpper()),
      m_pos(outer.GetPos()),
      m_cancelShown(outer.IsCancelShown()),
      m_barShown(outer.IsBarShown())
{
}

CNestedProgress::~CNestedProgress()
{
    CProgressDlg* outer = m_outer.get();
    if (!outer || !outer->IsCreated())
        return;
    if (outer->IsCancelShown() != m_cancelShown)
        outer->ShowCancel(m_cancelShown);
    if (outer->IsBarShown() != m_barShown)
        outer->ShowBar(m_barShown);
    // The range goes back before the position: for an outer 0..200 at 150 and a step that used
    // 0..10, 150 is set only once 0..200 holds again.
    outer->SetRange(m_lower, m_upper);
    outer->SetPos(m_pos);
    outer->SetMessage(m_message);
}

void CNestedProgress::SetMessage(const std::string& text)
{
    if (m_outer)
        m_outer->SetMessage(text);
}

void CNestedProgress::SetRange(int lower, int upper)
{
    if (m_outer)
        m_outer->SetRange(lower, upper);
}

void CNestedProgress::SetPos(int pos)
{
    if (m_outer)
        m_outer->SetPos(pos);
}

bool CNestedProgress::CheckCancel()
{
    // With the window gone the step carries on as not cancelled.
    return m_outer ? m_outer->CheckCancel() : false;
}

void CNestedProgress::ShowCancel(bool show)
{
    if (m_outer)
        m_outer->ShowCancel(show);
}

void CNestedProgress::ShowBar(bool show)
{
    if (m_outer)
        m_outer->ShowBar(show);
}

std::string CNestedProgress::ShownMessage() const
{
    return m_outer ? m_outer->ShownMessage() : std::string();
}

void CNestedProgress::Pump()
{
    if (m_outer)
        m_outer->Pump();
}
