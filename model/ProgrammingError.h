// Programming errors the program notices while it runs (a device call from inside a wait's
// event loop, for example): reported, never a crash. The program writes them to stderr;
// the tests install a handler that fails the test that made one.
#pragma once

#include <functional>
#include <string>

void ReportProgrammingError(const std::string& text);
// Installs the handler (empty: stderr); returns the previous one. Not thread-safe: install
// before anything runs.
std::function<void(const std::string&)> SetProgrammingErrorHandler(std::function<void(const std::string&)> handler);
