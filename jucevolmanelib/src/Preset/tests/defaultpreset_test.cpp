#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "basictools/CException.h"
#include "jucevolmanelib/src/Preset/DefaultPreset.h"
#include "jucevolmanelib/src/Preset/InstrumentCatalogue.h"
#include "jucevolmanelib/src/Preset/PresetArchive.h"
#include "jucevolmanelib/src/Preset/PresetConverter.h"
#include "jucevolmanelib/src/Preset/PresetFolders.h"
#include "jucevolmanelib/src/Preset/StateDebugFiles.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"

namespace {

using namespace Volmane::JuceVolmaneLib;
namespace fs = std::filesystem;

constexpr const char* kProduct = "Quillon Halvern V";

// A home with its own data folder and a presets root holding a product folder.
class DefaultPresetTest : public ::testing::Test {
protected:
    void SetUp() override { SetFactoryPresetsFolder(""); }
    void TearDown() override { SetFactoryPresetsFolder(""); }

    std::string Root() const { return (mHome / "presets").string(); }

    // Writes a preset named after its file at root/<relative>.
    void AddPreset(const std::string& inRelative, const std::string& inName)
    {
        PresetData preset;
        preset.mId.mName = inName;
        preset.mId.mBank = "Bank";
        ASSERT_TRUE(PresetData::WritePresetFile(Root() + "/" + inRelative, preset));
    }

    void Featured(const std::string& inItems)
    {
        mHome.Folder().Write(fs::path("presets") / kProduct / kFeaturedPresetsFileName,
                             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode>\n" + inItems + "</rootnode>\n");
    }

    std::string Resolve(const std::string& inBank)
    {
        return ResolveDefaultPresetPath(kProduct, Root(), kFeaturedPresetsFileName, inBank);
    }

    testsupport::TempHome mHome;
};

TEST_F(DefaultPresetTest, FeaturedItemsMatchProductAndBank)
{
    Featured("  <item path=\"Other Product/Factory/Mono/A\"/>\n"
             "  <item path=\"Quillon Halvern V\"/>\n"
             "  <item path=\"Quillon Halvern V\\Factory\\Stereo\\Wide\"/>\n"
             "  <item path=\"Quillon Halvern V/Factory/Mono/Thin\"/>\n");
    EXPECT_EQ(Resolve(""), "Quillon Halvern V/Factory/Stereo/Wide"); // whatever its bank
    EXPECT_EQ(Resolve("Stereo"), "Quillon Halvern V/Factory/Stereo/Wide");
    EXPECT_EQ(Resolve("Mono"), "Quillon Halvern V/Factory/Mono/Thin");

    Featured("  <item path=\"Quillon Halvern V/Thin\"/>\n");
    EXPECT_EQ(Resolve(""), "Quillon Halvern V/Thin"); // two components match an empty bank only
    EXPECT_EQ(Resolve("Mono"), "");                    // and no factory folder exists
}

TEST_F(DefaultPresetTest, UnmatchedBankTakesTheFirstFactoryFile)
{
    Featured("  <item path=\"Quillon Halvern V/Factory/Stereo/Wide\"/>\n");
    AddPreset("Quillon Halvern V/Factory/Mono/Zeta", "Zeta");
    AddPreset("Quillon Halvern V/Factory/Mono/Alpha", "Alpha");
    mHome.Folder().Write(fs::path("presets") / kProduct / "Factory/Mono/.hidden", "x");
    mHome.Folder().Write(fs::path("presets") / kProduct / "Factory/Mono/Alpha.info", "x");
    mHome.Folder().Write(fs::path("presets") / kProduct / "Factory/Mono/A.info", "x");
    fs::create_directories(mHome / "presets" / kProduct / "Factory/Mono/A folder");
    EXPECT_EQ(Resolve("Mono"), "Quillon Halvern V/Factory/Mono/Alpha");

    // An empty bank with no item of this product searches the bank "Factory".
    Featured("  <item path=\"Other/Factory/Mono/A\"/>\n");
    EXPECT_EQ(Resolve(""), "");
    AddPreset("Quillon Halvern V/Factory/Factory/Init", "Init");
    EXPECT_EQ(Resolve(""), "Quillon Halvern V/Factory/Factory/Init");

    // Only hidden files: nothing.
    mHome.Folder().Write(fs::path("presets") / kProduct / "Factory/Hidden/.a", "x");
    EXPECT_EQ(Resolve("Hidden"), "");
}

TEST_F(DefaultPresetTest, NoFeaturedListEndsTheSearch)
{
    AddPreset("Quillon Halvern V/Factory/Factory/Init", "Init");
    EXPECT_EQ(Resolve(""), ""); // the factory folder is not searched without the list
    mHome.Folder().Write(fs::path("presets") / kProduct / kFeaturedPresetsFileName, "<rootnode><item");
    EXPECT_EQ(Resolve(""), "");
    mHome.Folder().Write(fs::path("presets") / kProduct / kFeaturedPresetsFileName, "<other/>");
    EXPECT_EQ(Resolve(""), "");
    EXPECT_EQ(ResolveDefaultPresetPath("", Root(), kFeaturedPresetsFileName, ""), "");
}

TEST_F(DefaultPresetTest, ItemsLeavingThePresetsRootAreRefused)
{
    Featured("  <item path=\"/etc/Quillon Halvern V/x/y\"/>\n"
             "  <item path=\"Quillon Halvern V/Factory/../../../etc/passwd\"/>\n"
             "  <item path=\"Quillon Halvern V\\..\\..\\secret\"/>\n"
             "  <item path=\"Quillon Halvern V/Factory/Good/Preset\"/>\n");
    EXPECT_EQ(Resolve(""), "Quillon Halvern V/Factory/Good/Preset");

    testsupport::LogCapture log("LogInRelease 1\ninit debug\n");
    PresetData target;
    EXPECT_FALSE(LoadDefaultPreset("../outside", Root(), target));
    EXPECT_FALSE(LoadDefaultPreset("Quillon Halvern V/../../outside", Root(), target));
    EXPECT_EQ(log.With("Load preset failed [File not found] ").size(), 2u);
}

TEST_F(DefaultPresetTest, ItemWithoutPathIsAnError)
{
    Featured("  <item name=\"no path\"/>\n");
    try {
        Resolve("");
        FAIL() << "no exception";
    } catch (const Volmane::CException& e) {
        EXPECT_NE(std::string(e.what()).find("Attribute (path) required not defined"), std::string::npos);
    }
}

TEST_F(DefaultPresetTest, UserOverrideComesFirst)
{
    Featured("  <item path=\"Quillon Halvern V/Factory/Stereo/Wide\"/>\n");
    AddPreset("Quillon Halvern V/Factory/Stereo/Wide", "Wide");
    PresetData custom;
    custom.mId.mName = "Mine";
    custom.mId.mBank = "User";
    const std::string overridePath = PresetData::GetDefaultPresetPath("Stereo");
    ASSERT_TRUE(PresetData::WritePresetFile(overridePath, custom));
    EXPECT_EQ(Resolve("Stereo"), overridePath);

    PresetData target;
    ASSERT_TRUE(LoadDefaultPreset(Resolve("Stereo"), Root(), target));
    EXPECT_EQ(target.mId.mName, "Mine");
}

// The start of a fresh installation: no override, the featured default, the steps logged.
TEST_F(DefaultPresetTest, FreshInstallationLoadsTheFeaturedDefault)
{
    testsupport::LogCapture log("LogInRelease 1\nstate info\ninit debug\n");
    Featured("  <item path=\"Quillon Halvern V/Factory/Essentials/Init\"/>\n");
    AddPreset("Quillon Halvern V/Factory/Essentials/Init", "Init");
    AddPreset("Quillon Halvern V/Factory/Mono/Thin", "Thin");
    SetFactoryPresetsFolder(Root());

    PresetData target;
    ASSERT_TRUE(InitDefaultPreset("", target));
    EXPECT_EQ(target.mId.mName, "Init");
    EXPECT_EQ(log.With("[InitDefaultPreset] Bank: Preset:Quillon Halvern V/Factory/Essentials/Init").size(), 1u);

    // A bank the list does not name: its factory folder.
    ASSERT_TRUE(InitDefaultPreset("Mono", target));
    EXPECT_EQ(target.mId.mName, "Thin");

    // Nothing for the bank: the empty path is reported, the target keeps the last default.
    EXPECT_FALSE(InitDefaultPreset("Stereo", target));
    EXPECT_EQ(log.With("[InitDefaultPreset] Bank:Stereo Preset:").size(), 1u);
    EXPECT_EQ(log.With("Load default preset failed - init preset path empty").size(), 1u);
    EXPECT_EQ(target.mId.mName, "Thin");
}

TEST_F(DefaultPresetTest, LoadFailuresAreLoggedAndKeepTheTarget)
{
    testsupport::LogCapture log("LogInRelease 1\ninit debug\n");
    PresetData target;
    target.mId.mName = "Before";

    EXPECT_FALSE(LoadDefaultPreset("", Root(), target));
    EXPECT_EQ(log.With("Load default preset failed - init preset path empty").size(), 1u);

    EXPECT_FALSE(LoadDefaultPreset("Quillon Halvern V/Factory/Nope/Gone", Root(), target));
    const auto missing = log.With("Load preset failed [File not found] ");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_NE(missing[0].find("\n[LOG] ## initPresetPath = Quillon Halvern V/Factory/Nope/Gone\n[LOG] ## path = " +
                              Root() + "/Quillon Halvern V/Factory/Nope/Gone\n[LOG] ## presetDBFolder = " + Root()),
              std::string::npos)
        << missing[0];

    mHome.Folder().Write("presets/Broken", "22 serialization::archive 10 0 7 0 7 4 In");
    EXPECT_FALSE(LoadDefaultPreset("Broken", Root(), target));
    const auto broken = log.With("Read preset failed : input stream error \n[LOG] ## initPresetPath = Broken\n"
                                 "[LOG] ## path = " +
                                 Root() + "/Broken");
    EXPECT_EQ(broken.size(), 1u);
    EXPECT_EQ(target.mId.mName, "Before");
}

TEST(PresetConverter, InstalledConverterChangesNothing)
{
    PresetConversionData data;
    PresetData preset;
    preset.mParameters["a"] = 0.5f;
    const PresetData before = preset;
    EXPECT_FALSE(ConvertPreset(GetDefaultPresetConverter(), data, preset, 0, 0));
    EXPECT_TRUE(AllFieldsEqual(preset, before));
}

TEST(PresetConverter, ContextNamesThePart)
{
    struct Recorder : VersionnedPresetConverter {
        bool Convert(PresetConversionContext& ioContext) override
        {
            prefix = ioContext.mSlotPrefix;
            partName = ioContext.mPartId ? ioContext.mPartId->mName : "<none>";
            ioContext.mPreset.mParameters[ioContext.mSlotPrefix + "Converted"] = 1.0f;
            return true;
        }
        std::string prefix, partName;
    } recorder;
    PresetConversionData data;
    PresetData preset;
    preset.mId.mName = "Main";
    preset.mPartIds = {PresetDataId("B", "First"), PresetDataId("B", "Second")};
    EXPECT_TRUE(ConvertPreset(recorder, data, preset, 2, 0));
    EXPECT_EQ(recorder.prefix, "_Slot2_");
    EXPECT_EQ(recorder.partName, "Second");
    EXPECT_EQ(preset.mParameters.count("_Slot2_Converted"), 1u);
    ConvertPreset(recorder, data, preset, 0, 0);
    EXPECT_EQ(recorder.partName, "Main");
    ConvertPreset(recorder, data, preset, 3, 0);
    EXPECT_EQ(recorder.partName, "<none>");
}

// A host stream with the calls the debug copy uses.
struct FakeHostStream {
    std::string bytes;
    int64_t position = 0;
    int32_t tell(int64_t* outPosition)
    {
        *outPosition = position;
        return 0;
    }
    int32_t seek(int64_t inPosition, int32_t inMode, int64_t* outPosition)
    {
        position = inMode == 2 ? static_cast<int64_t>(bytes.size()) + inPosition : inPosition;
        if (outPosition)
            *outPosition = position;
        return 0;
    }
    int32_t read(void* outBuffer, int32_t inCount, int32_t* outRead)
    {
        const int64_t n = std::min<int64_t>(inCount, static_cast<int64_t>(bytes.size()) - position);
        std::memcpy(outBuffer, bytes.data() + position, static_cast<size_t>(n));
        position += n;
        *outRead = static_cast<int32_t>(n);
        return 0;
    }
};

TEST(StateDebugFiles, WrittenOnlyAtDebugLevel)
{
    testsupport::TempHome home;
    const fs::path folder = GetStateDebugFolder();
    PresetData preset;
    preset.mId.mName = "State";
    FakeHostStream stream{"0123456789", 4};
    {
        testsupport::LogCapture log("LogInRelease 1\nstate info\n");
        WriteDebugStateFile(preset, "debug_getStateController.bin");
        WriteDebugStreamFile(&stream, "debug_setStateControllerIBStream1.bin");
        EXPECT_FALSE(fs::exists(folder / "debug_getStateController.bin"));
        EXPECT_FALSE(fs::exists(folder / "debug_setStateControllerIBStream1.bin"));
    }
    testsupport::LogCapture log("LogInRelease 1\nstate debug\n");
    WriteDebugStateFile(preset, "debug_getStateController.bin");
    std::ifstream state(folder / "debug_getStateController.bin", std::ios::binary);
    PresetData read;
    ReadPresetArchive(state, read);
    EXPECT_EQ(read.mId.mName, "State");

    WriteDebugStreamFile(&stream, "debug_setStateControllerIBStream1.bin");
    EXPECT_EQ(stream.position, 4); // the caller reads on as if nothing happened
    std::ifstream copy(folder / "debug_setStateControllerIBStream1.bin", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>()), "456789");

    FakeHostStream empty{"", 0};
    WriteDebugStreamFile(&empty, "debug_empty.bin");
    EXPECT_EQ(log.With("Error when writing file to stream").size(), 1u);
    EXPECT_EQ(fs::file_size(folder / "debug_empty.bin"), 0u);
    WriteDebugStreamFile<FakeHostStream>(nullptr, "debug_null.bin");
    EXPECT_FALSE(fs::exists(folder / "debug_null.bin"));
}

} // namespace
