#pragma once
// What the graphics tests share: the framework's GUI, a private home, the log captured, a
// resource folder of their own in front of the build tree's resources (fonts, look-and-feel),
// and a check that the framework asserted nothing meanwhile.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "basictools/Resources.h"
#include "jucevolmanelib/src/testtools/JuceTestEnvironment.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

namespace Volmane::JuceVolmaneLib::TestTools {

inline std::string BuiltResourcesFolder()
{
    return std::string(VOLMANE_BINARY_DIR) + "/halvernv/resources/";
}

class GraphicsTest : public testing::Test {
protected:
    void SetUp() override
    {
        EnsureJuceGui();
        Resources::DestroyInstance();
        mAssertions = std::make_unique<AssertionLog>();
        mLog = std::make_unique<testsupport::LogCapture>("LogInRelease 1\ngui debug\ndescription debug\n");
        Resources* resources = Resources::GetInstance();
        resources->AddNewResourcesPath(BuiltResourcesFolder());
        resources->AddNewResourcesPath(mResources.String());
    }
    void TearDown() override
    {
        mLog.reset();
        Resources::DestroyInstance();
        const std::vector<std::string> failures = mAssertions->Failures();
        EXPECT_TRUE(failures.empty()) << failures.front();
        mAssertions.reset();
    }

    // Writes a file into the test's own resource folder; answers its full path.
    std::string Write(const std::string& inName, const std::string& inBytes) const
    {
        return mResources.Write(inName, inBytes).string();
    }
    std::string ResourcePath(const std::string& inName) const { return (mResources / inName).string(); }
    const testsupport::LogLines& Log() const { return *mLog; }
    void ClearLog() { mLog->Clear(); }

    testsupport::TempHome mHome;
    testsupport::TempFolder mResources{"resources"};
    std::unique_ptr<testsupport::LogCapture> mLog;
    std::unique_ptr<AssertionLog> mAssertions;
};

} // namespace Volmane::JuceVolmaneLib::TestTools
