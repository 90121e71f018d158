/*
 * Passes a text about a programming error to one process-wide handler, or to stderr while that
 * handler is empty.
 */
#include "model/ProgrammingError.h"

#include <cstdio>
#include <utility>

namespace {

std::function<void(const std::string&)>& Handler()
{
    // Function-local, so it is constructed before its first use, even during static
    // initialisation.
    static std::function<void(const std::string&)> handler;
    return handler;
}

} // namespace

void ReportProgrammingError(const std::string& text)
{
    if (Handler())
        Handler()(text);
    else
        std::fprintf(stderr, "QV580CTL: programming error: %s\n", text.c_str());
}

std::function<void(const std::string&)> SetProgrammingErrorHandler(std::function<void(const std::string&)> handler)
{
    return std::exchange(Handler(), std::move(handler));
}
