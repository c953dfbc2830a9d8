#pragma once
// A timing scope: created at the start of a block of code, it writes how long the block took
// when it ends ("name : 412 ms"), to a log category at a level, only when that category logs at
// that level. Reading the elapsed time freezes it; the message then carries the same value.
#include <cstdint>
#include <string>

#include "basictools/CLog.h"
#include "basictools/platform/Platform.h"

namespace Volmane {

class CTiming {
public:
    CTiming(std::string inName, int32_t inLevel, std::string inCategory)
        : mName(std::move(inName)), mCategory(std::move(inCategory)), mLevel(inLevel),
          mStart(platform::MonotonicNanoseconds())
    {
    }
    virtual ~CTiming()
    {
        const int64_t elapsed = GetElapsed();
        CLog* log = CLog::GetInstance();
        if (log->IsEnabled(mCategory, mLevel)) {
            std::ostringstream message;
            message << mName << " : " << elapsed << " " << GetUnitText();
            log->Write(mCategory, mLevel, message);
        }
    }
    CTiming(const CTiming&) = delete;
    CTiming& operator=(const CTiming&) = delete;

    // Whole milliseconds (or microseconds with the unit flag cleared), frozen at the first read.
    int64_t GetElapsed()
    {
        if (mEnd == 0)
            mEnd = platform::MonotonicNanoseconds();
        return (mEnd - mStart) / (mInMilliseconds ? 1000000 : 1000);
    }
    virtual const char* GetUnitText() const { return mInMilliseconds ? "ms" : "micros"; }
    void SetInMilliseconds(bool inMilliseconds) { mInMilliseconds = inMilliseconds; }

private:
    std::string mName;
    std::string mCategory;
    int32_t mLevel;
    bool mInMilliseconds = true;
    int64_t mStart;
    int64_t mEnd = 0;
};

} // namespace Volmane
