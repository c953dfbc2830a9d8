#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "jucevolmanelib/src/Preset/PresetArchive.h"
#include "jucevolmanelib/src/Preset/PresetData.h"
#include "jucevolmanelib/src/Preset/PresetFolders.h"
#include "jucevolmanelib/src/Preset/tests/PresetSamples.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"

namespace {

using namespace Volmane::JuceVolmaneLib;
namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& inPath)
{
    std::ifstream in(inPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t CountEntries(const fs::path& inFolder)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(inFolder))
        ++n;
    return n;
}

PresetData Sample(const std::string& inName)
{
    PresetData preset = SamplePresets().back().mPreset;
    preset.mId.mName = inName;
    return preset;
}

TEST(PresetFiles, WriteCreatesFoldersAndReadsBack)
{
    testsupport::TempFolder folder("presets");
    const std::string path = (folder / "a/b/User/Bank/Preset").string();
    const PresetData preset = Sample("Preset");
    ASSERT_TRUE(PresetData::WritePresetFile(path, preset));
    PresetData copy = preset;
    EXPECT_EQ(ReadBytes(path), WritePresetArchive(copy));
    // Only the preset itself is left in the folder: the temporary file became it.
    EXPECT_EQ(CountEntries(folder / "a/b/User/Bank"), 1u);

    PresetData read;
    ASSERT_TRUE(PresetData::ReadPresetFile(path, read));
    EXPECT_FALSE(PresetData::IsDifferentFrom(read, copy));
}

TEST(PresetFiles, FailedSaveLeavesNothingBehind)
{
    testsupport::TempFolder folder("presets");
    testsupport::LogCapture log("LogInRelease 1\npreset debug\n");
    // The target is a folder: the final rename fails after the bytes were written and
    // checked. Neither a temporary file nor a change to the target may remain.
    fs::create_directories(folder / "Target/inside");
    EXPECT_FALSE(PresetData::WritePresetFile((folder / "Target").string(), Sample("x")));
    EXPECT_EQ(CountEntries(folder.Path()), 1u);
    EXPECT_TRUE(fs::is_directory(folder / "Target/inside"));
    EXPECT_EQ(log.With("Failed to write data to ").size(), 1u);

    // A folder that cannot be created.
    folder.Write("file", "not a folder");
    EXPECT_FALSE(PresetData::WritePresetFile((folder / "file/Preset").string(), Sample("x")));
    EXPECT_EQ(log.With("could not reopen preset for save for error checking permissions: ").size(), 1u);

    EXPECT_FALSE(PresetData::WritePresetFile("", Sample("x")));
    EXPECT_EQ(log.With("Couldn't write preset file, empty path").size(), 1u);
}

TEST(PresetFiles, ReplacingKeepsTheOldFileUntilTheNewOneIsComplete)
{
    testsupport::TempFolder folder("presets");
    const std::string path = (folder / "Preset").string();
    ASSERT_TRUE(PresetData::WritePresetFile(path, Sample("First")));
    ASSERT_TRUE(PresetData::WritePresetFile(path, Sample("Second")));
    PresetData read;
    ASSERT_TRUE(PresetData::ReadPresetFile(path, read));
    EXPECT_EQ(read.mId.mName, "Second");
    EXPECT_EQ(CountEntries(folder.Path()), 1u);
}

TEST(PresetFiles, UnreadableFilesAreReportedAndChangeNothing)
{
    testsupport::TempFolder folder("presets");
    testsupport::LogCapture log("LogInRelease 1\npreset debug\n");
    const PresetData before = Sample("Loaded before");

    PresetData target = before;
    const std::string missing = (folder / "missing").string();
    EXPECT_FALSE(PresetData::ReadPresetFile(missing, target));
    EXPECT_EQ(log.With("Could not read preset. File not found: \"" + missing + "\"").size(), 1u);

    const std::string broken = folder.Write("broken", "22 serialization::archive 10 0 7 0 7 4 Na").string();
    EXPECT_FALSE(PresetData::ReadPresetFile(broken, target));
    EXPECT_TRUE(AllFieldsEqual(target, before));
    const auto lines = log.With("Invalid preset : could not read data \"" + broken + "\" with error : input stream error");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("PresetData:"), std::string::npos);
    EXPECT_NE(lines[0].find(" [ReadPresetFile] "), std::string::npos);

    PresetDataId id = before.mId;
    EXPECT_FALSE(PresetData::ReadPresetId(broken, id));
    EXPECT_TRUE(AllFieldsEqual(id, before.mId));
    EXPECT_EQ(log.With("[ReadPresetId] Invalid preset : could not read data").size(), 1u);
}

TEST(PresetFiles, IdentityFollowsTheFileSystemAndTheSideFile)
{
    testsupport::TempFolder folder("presets");
    PresetData preset = Sample("Stored name");
    preset.mId.mBank = "Stored bank";
    preset.mId.mIsFactory = false;
    preset.mId.mIsFavorite = false;
    const std::string path = (folder / "Product/Factory/Real Bank/Real Name").string();
    ASSERT_TRUE(PresetData::WritePresetFile(path, preset));

    PresetDataId id;
    ASSERT_TRUE(PresetData::ReadPresetId(path, id));
    EXPECT_EQ(id.mName, "Stored name");
    EXPECT_FALSE(id.mIsFactory);

    ASSERT_TRUE(PresetData::ReadPresetId(path, id, PresetData::eReadCheckFileSystem));
    EXPECT_EQ(id.mName, "Real Name");
    EXPECT_EQ(id.mBank, "Real Bank");
    EXPECT_TRUE(id.mIsFactory);
    EXPECT_FALSE(id.mIsFavorite);

    // The favourite flag of a factory preset lives in its side file.
    PresetDataId liked = id;
    liked.mIsFavorite = true;
    ASSERT_TRUE(PresetData::WriteInfoFile(path, liked));
    EXPECT_EQ(ReadBytes(path + ".info"), "22 serialization::archive 10 0 7 1\n");
    ASSERT_TRUE(PresetData::ReadPresetId(path, id, PresetData::eReadCheckFileSystem));
    EXPECT_TRUE(id.mIsFavorite);
}

TEST(PresetFiles, FileNamesStayInsideTheirFolder)
{
    PresetDataId id("Bank", "Name");
    EXPECT_EQ(id.GetFileName("/root", true), "/root/Factory/Bank/Name");
    EXPECT_EQ(id.GetFileName("/root/", false), "/root/User/Bank/Name");
    EXPECT_EQ(id.GetFileName("", false), "User/Bank/Name");
    EXPECT_EQ(PresetDataId("..", "../../etc/passwd").GetFileName("/root", false), "/root/User/_/.._.._etc_passwd");
    EXPECT_EQ(PresetDataId("a\\b", ".").GetFileName("/r", true), "/r/Factory/a_b/_");
}

TEST(PresetFiles, FoldersFollowTheUsersDataFolder)
{
    testsupport::TempHome home;
    const std::string data = (home / "data").string();
    EXPECT_EQ(PresetData::GetPresetsFolder(), data + "/Volmane/Presets");
    EXPECT_EQ(PresetData::GetDefaultPresetPath("Mono"), data + "/Volmane/Quillon Halvern V/tmp/defaultpreset.pref");
    EXPECT_EQ(PresetData::GetDefaultPresetPath(""), PresetData::GetDefaultPresetPath("Stereo"));

    // Shipped presets: none installed, then one under $XDG_DATA_DIRS, then the plug-in's own.
    SetFactoryPresetsFolder("");
    EXPECT_EQ(PresetData::GetFactoryPresetsFolder(), "");
    fs::create_directories(home / "sys/Volmane/Presets");
    EXPECT_EQ(PresetData::GetFactoryPresetsFolder(), (home / "sys/Volmane/Presets").string());
    fs::create_directories(home / "bundle/Presets");
    SetFactoryPresetsFolder((home / "bundle/Presets/").string());
    EXPECT_EQ(PresetData::GetFactoryPresetsFolder(), (home / "bundle/Presets").string());
    SetFactoryPresetsFolder("");
}

TEST(PresetFiles, StreamsAreReadAndWrittenWhole)
{
    const PresetData preset = Sample("Stream");
    std::stringstream stream;
    PresetData::WriteToStream(stream, preset);
    PresetData read;
    PresetData::LoadFromTextStream(read, stream);
    EXPECT_EQ(read.mId.mName, "Stream");
    std::istringstream bad("garbage");
    EXPECT_THROW(PresetData::LoadFromTextStream(read, bad), ArchiveException);
    EXPECT_EQ(read.mId.mName, "Stream");
}

} // namespace
