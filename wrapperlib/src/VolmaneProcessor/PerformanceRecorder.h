#pragma once
// The performance recorder of the developer tools, as far as the engine bridge uses it: named
// data points. The recorder itself belongs to the developer tools; until they exist nothing is
// recorded (a handler without a recorder skips the data point).
#include <cstdint>
#include <string>

namespace Volmane::Performance {

class IPerformanceManager {
public:
    virtual ~IPerformanceManager() = default;
    // Creates or finds the named data point, stores the unit (up to 2 characters) and the
    // value, and counts one more sample.
    virtual void SetDataPoint(const std::string& inName, const std::string& inUnit, float inValue) = 0;

    // One audio block as the engine mixer measured it.
    struct ProcessingRecord {
        float mBlockMilliseconds = 0.0f;
        // Microseconds per engine sample of the mixer's four records (0 for an inactive one).
        float mMicrosecondsPerSample[4] = {};
        int16_t mSampleCount = 0;
        int16_t mInputBusCount = 0;
        float mSampleRate = 0.0f;
    };
    // Audio thread: whether a recording runs, and storing one block's record (false when the
    // recorder's queue is full). Neither allocates, locks nor waits.
    virtual bool IsRecording() const noexcept { return false; }
    virtual bool PushProcessingRecord(const ProcessingRecord&) noexcept { return false; }
};

} // namespace Volmane::Performance
