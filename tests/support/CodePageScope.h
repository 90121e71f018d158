// The narrow code page switched for a scope.
#pragma once

#include "model/NumText.h"

namespace qvtest {

class CodePageScope {
public:
    explicit CodePageScope(CodePage cp) : m_Old(GetNarrowCodePage()) { SetNarrowCodePage(cp); }
    ~CodePageScope() { SetNarrowCodePage(m_Old); }
    CodePageScope(const CodePageScope&) = delete;
    CodePageScope& operator=(const CodePageScope&) = delete;

private:
    CodePage m_Old;
};

} // namespace qvtest
