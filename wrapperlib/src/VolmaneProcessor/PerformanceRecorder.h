#pragma once
// The performance recorder of the developer tools, as far as the engine bridge uses it: named
// data points. The recorder itself belongs to the developer tools; until they exist nothing is
// recorded (a handler without a recorder skips the data point).
#include <string>

namespace Volmane::Performance {

class IPerformanceManager {
public:
    virtual ~IPerformanceManager() = default;
    // Creates or finds the named data point, stores the unit (up to 2 characters) and the
    // value, and counts one more sample.
    virtual void SetDataPoint(const std::string& inName, const std::string& inUnit, float inValue) = 0;
};

} // namespace Volmane::Performance
