#pragma once
// A process locale whose decimal separator is a comma, for tests of code that must read and
// write numbers the same whatever locale the host application chose.
//
// The locale is compiled into a private folder with the system's localedef (the machine needs
// no installed locales, only the locale sources of the "locales" package) and set for the C
// library (setlocale of LC_NUMERIC) and the C++ library (std::locale::global, numeric facets) while the object lives. When it
// cannot be built, IsActive() is false and the test skips itself.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <optional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

namespace testsupport {

class CommaLocale {
public:
    CommaLocale()
    {
        const std::string name = "de_DE.UTF-8";
        const std::string command = "localedef -i de_DE -f UTF-8 '" + (mFolder / name).string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return;
        mEnv.Set("LOCPATH", mFolder.String());
        // Only the numeric category: it is the one that changes how numbers read and print
        // (switching every category makes the C library leak its composite locale name).
        if (const char* previous = std::setlocale(LC_NUMERIC, nullptr))
            mPreviousC = previous;
        if (std::setlocale(LC_NUMERIC, name.c_str()) == nullptr)
            return;
        try {
#if defined(__SANITIZE_ADDRESS__)
            // The C library's newlocale keeps a copy of LOCPATH it never frees.
            __lsan::ScopedDisabler leakOfTheCLibrary;
#endif
            mPreviousCpp = std::locale::global(std::locale(std::locale::classic(), name.c_str(), std::locale::numeric));
        } catch (const std::exception&) {
            std::setlocale(LC_NUMERIC, mPreviousC.c_str());
            return;
        }
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%.1f", 2.5);
        mActive = std::string(buffer) == "2,5";
    }
    ~CommaLocale()
    {
        if (mPreviousCpp)
            std::locale::global(*mPreviousCpp);
        if (!mPreviousC.empty())
            std::setlocale(LC_NUMERIC, mPreviousC.c_str());
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool IsActive() const { return mActive; }

private:
    TempFolder mFolder{"comma_locale"};
    ScopedEnv mEnv;
    std::string mPreviousC;
    std::optional<std::locale> mPreviousCpp;
    bool mActive = false;
};

} // namespace testsupport
