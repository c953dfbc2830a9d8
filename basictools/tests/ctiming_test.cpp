// The timing scope: its elapsed time is frozen at the first reading and logged with its unit.
#include "basictools/CTiming.h"

#include "testsupport/LogCapture.h"

#include <gtest/gtest.h>

namespace {

TEST(CTiming, TheFirstReadingFreezesTheTimeThatIsLogged)
{
    testsupport::LogCapture log("LogInRelease 1\ntiming info\n");
    {
        Volmane::CTiming timing("Scope", LOG_INFO, "timing");
        const int64_t first = timing.GetElapsed();
        volatile double sink = 0.0;
        for (int i = 0; i < 100000; ++i)
            sink = sink + i;
        EXPECT_EQ(timing.GetElapsed(), first);
    }
    {
        Volmane::CTiming timing("Fine", LOG_INFO, "timing");
        timing.SetInMilliseconds(false);
    }
    {
        Volmane::CTiming timing("Quiet", LOG_DEBUG, "timing"); // below the category's level
    }
    ASSERT_EQ(log.With("Scope : ").size(), 1u);
    EXPECT_NE(log.With("Scope : ")[0].find(" ms"), std::string::npos);
    ASSERT_EQ(log.With("Fine : ").size(), 1u);
    EXPECT_NE(log.With("Fine : ")[0].find(" micros"), std::string::npos);
    EXPECT_TRUE(log.With("Quiet").empty());
}

} // namespace
