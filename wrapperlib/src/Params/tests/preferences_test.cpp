#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "testsupport/CommaLocale.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempFolder.h"
#include "wrapperlib/src/Params/Preferences.h"

using Volmane::WrapperLib::Preferences;

namespace {

class PreferencesFile : public testing::Test {
protected:
    std::string Path() const { return (mFolder / "Resources" / "tmp" / "plugin.pref.xml").string(); }
    Preferences Make() const
    {
        Preferences preferences;
        preferences.SetFilePath((mFolder / "Resources" / "halvernv_vst3.xml").string());
        return preferences;
    }
    void Write(const std::string& inText) const { mFolder.Write("Resources/tmp/plugin.pref.xml", inText); }

    testsupport::TempFolder mFolder{"prefs"};
};

} // namespace

TEST(Preferences, FilePathIsTheParentFolderWithTmpPrefFile)
{
    Preferences p;
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/c.xml", "/a/b/tmp/plugin.pref.xml"},
        {"/a/b/", "/a/tmp/plugin.pref.xml"},
        {"/a/b//", "/a/tmp/plugin.pref.xml"},
        {"name", "/tmp/plugin.pref.xml"},
        {"", "/tmp/plugin.pref.xml"},
    };
    for (const auto& [given, expected] : cases) {
        p.SetFilePath(given);
        EXPECT_EQ(p.GetFilePath(), expected) << given;
    }
}

TEST_F(PreferencesFile, SavedEntriesReadBack)
{
    Preferences saved = Make();
    saved.mFloatPreferences = {{"MIDI Channel", 0.0625f}, {"MIDI Channel", 0.125f}, {"Odd", 1.0f / 3.0f}};
    saved.mDataPreferences = {{"Blob", {0, 1, 2, 250, 255}}, {"Empty", {}}};
    saved.mGuiValues = {{"Zoom", 1.5f}};
    saved.mGuiTexts = {{"Skin", "Dark & <Light>"}};
    ASSERT_TRUE(saved.Save()); // creates the "tmp" folder

    Preferences loaded = Make();
    loaded.mGuiValues = {{"Stale", 1.f}};
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.mFloatPreferences, saved.mFloatPreferences);
    EXPECT_EQ(loaded.mDataPreferences, saved.mDataPreferences);
    EXPECT_EQ(loaded.mGuiValues, saved.mGuiValues);
    EXPECT_EQ(loaded.mGuiTexts, saved.mGuiTexts);
}

TEST_F(PreferencesFile, NumbersReadTheSameUnderACommaLocale)
{
    testsupport::CommaLocale locale;
    if (!locale.IsActive())
        GTEST_SKIP() << "no comma locale could be built on this machine";
    Preferences saved = Make();
    saved.mFloatPreferences = {{"Gain", 2.5f}};
    ASSERT_TRUE(saved.Save());
    std::ifstream in(Path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("value=\"2.5\""), std::string::npos) << text;
    Preferences loaded = Make();
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.mFloatPreferences.at(0).second, 2.5f);
}

TEST_F(PreferencesFile, FailuresAreLoggedAndReported)
{
    testsupport::LogCapture log("LogInRelease 1\ngui debug\nPreferences  debug\n");
    Preferences p = Make();
    EXPECT_FALSE(p.Load());
    EXPECT_EQ(log.With(" xml pref file not found : " + Path()).size(), 1u);

    Write("<rootnode><param name=\"a\"");
    EXPECT_FALSE(p.Load());
    EXPECT_EQ(log.With(" Error on opening preferences XML file : " + Path()).size(), 1u);

    Write("<other/>");
    EXPECT_FALSE(p.Load());
    EXPECT_EQ(log.With(" Error on opening preferences XML file : " + Path()).size(), 2u);

    // A missing attribute stops the reading; entries read before stay.
    Write("<rootnode><param name=\"a\" value=\"0.5\"/><param value=\"1\"/><param name=\"c\" value=\"1\"/></rootnode>");
    EXPECT_FALSE(p.Load());
    EXPECT_EQ(p.mFloatPreferences.size(), 1u);
    EXPECT_EQ(log.With("Attribute (name) required not defined").size(), 1u);
    Write("<rootnode><gui name=\"a\"/></rootnode>");
    EXPECT_FALSE(p.Load());
    EXPECT_EQ(log.With("Attribute (value) required not defined").size(), 1u);

    Write("<rootnode><param name=\"a\" value=\"loud\"/></rootnode>");
    EXPECT_FALSE(p.Load());
    EXPECT_EQ(log.With("[XML] Error on parse preferences file " + Path()).size(), 1u);

    // Bad base64 keeps what decoded before the fault; other kinds of element are ignored.
    Write("<rootnode><param name=\"d\" data=\"AAEC!!!!\"/><unknown name=\"x\" value=\"1\"/></rootnode>");
    EXPECT_TRUE(p.Load());
    ASSERT_EQ(p.mDataPreferences.size(), 1u);
    EXPECT_EQ(p.mDataPreferences[0].second, (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_EQ(log.With(" Error while reading preference (bad data for data pref d)").size(), 1u);

    Preferences unwritable;
    unwritable.SetFilePath("/proc/definitely/not/here.xml");
    EXPECT_FALSE(unwritable.Save());
    EXPECT_EQ(log.With(" Failed to save preferences on file /proc/definitely/not/tmp/plugin.pref.xml").size(), 1u);
}
