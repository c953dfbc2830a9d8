#pragma once
// Description files in a private resource folder, for tests that build from real files: the
// folder is the resource folder the builder looks files up in, and HOME and the XDG folders
// point at a private folder as well.
#include <gtest/gtest.h>

#include <string>

#include "basictools/Resources.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

namespace builder_test {

class DescriptionFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        mEnv.Set("HOME", mHome.String())
            .Set("XDG_DATA_HOME", (mHome / "data").string())
            .Set("XDG_CONFIG_HOME", (mHome / "config").string())
            .Set("XDG_DATA_DIRS", (mHome / "shared").string());
        Volmane::Resources::GetInstance()->SetResourcesFolder(mResources.String());
    }
    void TearDown() override { Volmane::Resources::GetInstance()->SetResourcesFolder({}); }

    // Writes a file under the resource folder; answers its full path.
    std::string Write(const std::string& inName, const std::string& inText) const
    {
        return mResources.Write(inName, inText).string();
    }
    std::string Resource(const std::string& inName) const { return (mResources / inName).string(); }

    testsupport::TempFolder mHome{"gui_home"};
    testsupport::TempFolder mResources{"gui_resources"};
    testsupport::ScopedEnv mEnv;
};

} // namespace builder_test
