// Locale helpers of the tests: the environment's locale taken once (suites also run under
// LC_ALL=de_DE.UTF-8, as a GUI program takes it), and a decimal-comma locale for a scope.
#pragma once

#include <clocale>
#include <string>

namespace qvtest {

// Takes the environment's locale once, before any test runs.
inline const int kLocaleFromEnvironment = [] {
    std::setlocale(LC_ALL, "");
    return 0;
}();

// Switches the process to a decimal-comma locale while it lives (when installed).
class DecimalCommaLocale {
public:
    DecimalCommaLocale()
    {
        const char* prev = std::setlocale(LC_ALL, nullptr);
        m_Saved = prev ? prev : "C";
        active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, m_Saved.c_str()); }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
    bool active = false;

private:
    std::string m_Saved;
};

} // namespace qvtest
