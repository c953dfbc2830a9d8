// The NKS pages, value hints and metadata of slot 0's parameters, and the NKS parameter file and
// menu, on descriptor tables made in code and on the product's own description.
#include <filesystem>
#include <fstream>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <msgpack.hpp>
#include <public.sdk/source/common/memorystream.h>

#include "halvernv/tests/ProductDescription.h"
#include "jucevolmanelib/src/Preset/PresetFolders.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TextLines.h"
#include "wrapperlib/src/VST3/NksParameters.h"
#include "wrapperlib/src/VST3/tests/ControllerTestSupport.h"

using namespace controller_test;
namespace fs = std::filesystem;

namespace {

struct Described {
    std::string mName;
    std::string mDisplay = {};
    std::string mParent = {};
    std::string mGroup = {};
    std::vector<std::string> mItems = {};
    float mMin = 0.f;
    float mMax = 1.f;
    uint32_t mFlags = kDefaultParamFlags;
    uint32_t mVstFlags = eVstCanAutomate;
    std::string mShort = {};
};

InstrumentParamDesc& Table(InstrumentParamDescArray& ioArray, const std::vector<Described>& inParams)
{
    InstrumentParamDesc& table = ioArray.CreateSlot(kMainInstrumentKey);
    uint32_t id = 0;
    for (const Described& param : inParams) {
        ParamDescriptor descriptor;
        descriptor.mName = param.mName;
        descriptor.mDisplayName = param.mDisplay.empty() ? param.mName : param.mDisplay;
        descriptor.mShortDisplayName = param.mShort;
        descriptor.mParentGroupName = param.mParent;
        descriptor.mGroupName = param.mGroup;
        descriptor.mFlags = param.mFlags;
        descriptor.mVstFlags = param.mVstFlags;
        descriptor.mMapping = Volmane::MappingTools::PotardMappingHolder(param.mMin, param.mMax, 1, 0.f);
        if (!param.mItems.empty()) {
            ItemList& list = table.CreateItemList();
            list.mItems = param.mItems;
            descriptor.mItemList = &list;
            descriptor.mHasItemList = true;
        }
        table.AddDescriptor(descriptor, id++);
    }
    return table;
}

// A "Larkspan 3" configuration assigning controllers to parameters on channel 1.
Volmane::JuceVolmaneLib::MidiConfigManager PerformanceConfig(const std::vector<std::pair<int32_t, int32_t>>& inAssignments)
{
    Volmane::JuceVolmaneLib::MidiConfigManager manager;
    Volmane::JuceVolmaneLib::MidiConfig config("Larkspan 3", true);
    for (const auto& [controller, param] : inAssignments)
        config.AssignCC(controller, 0, param, false, false);
    manager.StoreMidiConfig(config);
    return manager;
}

std::vector<std::string> ReadLines(const std::string& inPath)
{
    std::ifstream file(inPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

class Nks : public testing::Test {
protected:
    testsupport::TempHome mHome{"nks"};
    testsupport::LogCapture mLog{"LogInRelease 1\nparameters info\n"};
    InstrumentParamDescArray mArray;
};

} // namespace

TEST(NksNames, StripNamePrefix)
{
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"Osc Pitch Fine", "Osc Pitch", "Fine"}, {"Osc Pitch 2", "Osc Pitch", "Osc Pitch 2"},
        {"Osc", "Osc", "Osc"},                   {"Filter  \tCutoff ", "Filter", "Cutoff"},
        {"Cutoff", "Filter", "Cutoff"},
    };
    for (auto [name, prefix, result] : cases) {
        StripNamePrefix(name, prefix);
        EXPECT_EQ(name, result) << prefix;
    }
}

TEST_F(Nks, PerformancePageFromTheConfiguration)
{
    Table(mArray, {{"A"}, {"B", "Bee", "", "", {}, 0.f, 1.f, kDefaultParamFlags, eVstCanAutomate, "B!"}, {"C"}, {"D"},
                   {"E"}, {"F"}, {"G"}, {"H"}, {"I"}});
    // No CC 74: the first entry is CC 71's; a ninth controller is never listed.
    const auto configs = PerformanceConfig({{71, 1}, {76, 2}, {77, 3}, {93, 4}, {18, 5}, {19, 6}, {16, 7}, {1, 8}});
    NksParameters nks(&mArray.GetSlot(kMainInstrumentKey), &configs);
    const std::vector<PerformanceEntry> entries = nks.GetPerformanceParameters();
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0].mParamId, 1);
    EXPECT_EQ(entries[0].mText, "B!");
    EXPECT_EQ(entries[1].mText, "C");
    // Without the configuration the page is empty.
    NksParameters none(&mArray.GetSlot(kMainInstrumentKey), nullptr);
    EXPECT_TRUE(none.GetPerformanceParameters().empty());
}

TEST_F(Nks, SectionsGroupsAndShortNames)
{
    Table(mArray, {
                      {"Cut", "Filter Env Attack", "Filter", "Env"},
                      {"Helper", "Helper", "", "", {}, 0.f, 1.f, kDefaultParamFlags, eVstMidiCCHelper},
                      {"Hidden", "Hidden", "", "", {}, 0.f, 1.f, eParamSavedInPrefFile},
                      {"Vol", "Volume"},
                      {"O2P", "Osc 2 Pitch Fine", "Osc 2", "Pitch"},
                      {"O2S", "Osc Pitch Coarse", "Osc 2", "Pitch"},
                      {"O2N", "Osc 2 Pitch 3", "Osc 2", "Pitch"},
                      {"Lvl", "Filter Level", "Filter", ""},
                      {"Grp", "Filter Mode", "Filter", "Filter Mode"},
                  });
    NksParameters nks(&mArray.GetSlot(kMainInstrumentKey), nullptr);
    const ParameterSections sections = nks.BuildParameterSections();
    ASSERT_EQ(sections.mSections.size(), 3u);
    // "Master" first whatever the order; "Main" first in its section.
    EXPECT_EQ(sections.mSections[0].mName, "Master");
    EXPECT_EQ(sections.mSections[1].mName, "Filter");
    EXPECT_EQ(sections.mSections[2].mName, "Osc 2");
    const auto& filter = sections.mSections[1].mGroups;
    ASSERT_EQ(filter.size(), 3u);
    EXPECT_EQ(filter[0].mName, "Main");
    EXPECT_EQ(filter[1].mName, "Env");
    EXPECT_EQ(filter[2].mName, "Mode"); // the group name loses its section's name
    EXPECT_EQ(filter[1].mParameters[0].mName, "Attack");
    EXPECT_EQ(filter[0].mParameters[0].mName, "Level");
    const auto& osc = sections.mSections[2].mGroups[0].mParameters;
    ASSERT_EQ(osc.size(), 3u);
    EXPECT_EQ(osc[0].mName, "Fine");
    EXPECT_EQ(osc[1].mName, "Pitch Coarse"); // by the section's stem "Osc "
    // After "Osc 2 Pitch" a digit remains, so that prefix stays; the section's alone goes.
    EXPECT_EQ(osc[2].mName, "Pitch 3");
    EXPECT_EQ(osc[0].mIndex, 4);
    // Helpers and parameters saved nowhere are not exposed.
    EXPECT_EQ(sections.mSections[0].mGroups[0].mParameters.size(), 1u);
}

TEST_F(Nks, ValueHints)
{
    Table(mArray, {
                      {"Pan", "Pan On/Off", "", "", {}, -1.f, 1.f},
                      {"Delay", "Delay On/Off"},
                      {"Chorus", "Chorus on/off", "", "", {"Off", "On"}},
                      {"Wave1", "Wave", "", "", {"Sine", "Saw Up", "Off"}},
                      {"Wave2", "Wave", "", "", {"Sine", "Saw Down", "Square"}},
                      {"LfoShape", "Shape", "", "", {"Tri", "S&H", "Random", "Noise", "Saw", "Other"}},
                      {"Mode", "Mode", "", "", {"Sine", "Saw", "Square"}},
                  });
    NksParameters nks(&mArray.GetSlot(kMainInstrumentKey), nullptr);
    const std::map<int32_t, ParameterValueHint> hints = nks.BuildValueHints();
    ASSERT_EQ(hints.count(0), 1u);
    EXPECT_EQ(hints.at(0).mKind, 1); // bipolar even with "on/off" in the name
    EXPECT_EQ(hints.at(1).mKind, 2);
    EXPECT_THAT(hints.at(1).mTexts, testing::ElementsAre("Off", "On"));
    EXPECT_EQ(hints.count(2), 0u); // discrete: no on/off hint
    EXPECT_EQ(hints.count(3), 0u); // the Off item has no icon
    EXPECT_THAT(hints.at(4).mTexts, testing::ElementsAre("sine", "saw2", "square"));
    EXPECT_THAT(hints.at(5).mTexts, testing::ElementsAre("triangle", "S&H", "Rand", "noise", "saw3", "default"));
    EXPECT_EQ(hints.count(6), 0u); // neither "wave" nor "shape" in the name
}

TEST_F(Nks, MetadataIntoTheHostStream)
{
    Table(mArray, {{"Cut", "Cutoff", "Filter"}, {"Dly", "Delay On/Off"}, {"Vol", "Volume"}});
    const auto configs = PerformanceConfig({{74, 0}});
    NksParameters nks(&mArray.GetSlot(kMainInstrumentKey), &configs);
    EXPECT_EQ(nks.WriteNKSMetadata(nullptr), 1);
    Steinberg::IPtr<Steinberg::MemoryStream> stream(new Steinberg::MemoryStream(), false);
    ASSERT_EQ(nks.WriteNKSMetadata(stream), 0);
    const msgpack::object_handle handle =
        msgpack::unpack(stream->getData(), static_cast<size_t>(stream->getSize()));
    const msgpack::object& groups = handle.get().via.map.ptr[2].val.via.map.ptr[1].val;
    ASSERT_EQ(groups.via.array.size, 2u);
    // The page text of an on/off parameter loses its "On/Off".
    const msgpack::object& master = groups.via.array.ptr[0];
    EXPECT_EQ(master.via.map.ptr[0].val.as<std::string>(), "Master");
    const msgpack::object& delay = master.via.map.ptr[1].val.via.array.ptr[0].via.map.ptr[1].val.via.array.ptr[0];
    EXPECT_EQ(delay.via.map.ptr[1].val.as<std::string>(), "Delay");
    EXPECT_EQ(mLog.With("[NKS] Performance: Cutoff").size(), 1u);
    EXPECT_EQ(mLog.With("[NKS] Group: Master Section:Main Parameter:Delay").size(), 1u);

    // Without the performance configuration the writer refuses the empty page.
    NksParameters without(&mArray.GetSlot(kMainInstrumentKey), nullptr);
    Steinberg::IPtr<Steinberg::MemoryStream> empty(new Steinberg::MemoryStream(), false);
    EXPECT_EQ(without.WriteNKSMetadata(empty), 1);
    EXPECT_EQ(empty->getSize(), 0);
    EXPECT_EQ(mLog.With("[NKS] Failed to write").size(), 1u);
}

TEST_F(Nks, ParameterFileAndMenuMirrorEachOther)
{
    Table(mArray, {{"A", "A", "One"}, {"B", "B", "Two", "G1"}, {"C", "C", "Two", "G2"}, {"D", "D", "One"}});
    const auto configs = PerformanceConfig({{74, 3}, {71, 0}, {76, 1}});
    NksParameters nks(&mArray.GetSlot(kMainInstrumentKey), &configs);
    const std::string path = nks.WriteParameterFile(Volmane::JuceVolmaneLib::GetProductUserFolder(), "Quillon Halvern V");
    EXPECT_EQ(path, (mHome.Path() / "data/Volmane/Quillon Halvern V/Quillon Halvern V_NKS2.txt").string());
    EXPECT_THAT(ReadLines(path), testing::ElementsAre("# PERFORMANCE", "--- 3 D", "--- 0 A", "--- 1 B", "# GROUPS", "# One",
                                                      "=== Main", "----- 0 A", "----- 3 D", "# Two", "=== G1",
                                                      "----- 1 B", "=== G2", "----- 2 C"));
    // The menu: items numbered on from the performance items; a section of one group lists its
    // entries directly, the others have a submenu per group.
    const juce::PopupMenu menu = nks.BuildParameterMenu();
    std::vector<std::string> seen;
    std::function<void(const juce::PopupMenu&, const std::string&)> walk = [&](const juce::PopupMenu& inMenu,
                                                                              const std::string& inPath) {
        for (juce::PopupMenu::MenuItemIterator it(inMenu); it.next();) {
            const juce::PopupMenu::Item& item = it.getItem();
            if (item.subMenu != nullptr)
                walk(*item.subMenu, inPath + item.text.toStdString() + "/");
            else
                seen.push_back(inPath + item.text.toStdString() + "=" + std::to_string(item.itemID) +
                               (item.isEnabled && !item.isTicked ? "" : "!"));
        }
    };
    walk(menu, "");
    EXPECT_THAT(seen, testing::ElementsAre("Performance/D=1", "Performance/A=2", "Performance/B=3", "One/A=4", "One/D=5",
                                           "Two/G1/B=6", "Two/G2/C=7"));
    // A folder that cannot be made: no file.
    EXPECT_EQ(nks.WriteParameterFile("/proc/no-such/folder", "X"), "");
}

TEST_F(Nks, TheProductsParameterFile)
{
    halvernv_test::ProductReading reading;
    ASSERT_EQ(reading.Read(), 1);
    const InstrumentParamDesc& table = reading.Table();
    // Three controllers of the performance configuration on parameters of the product.
    const auto configs = PerformanceConfig({{74, 0}, {71, 1}, {76, 2}});
    NksParameters nks(&table, &configs);
    const std::string path = nks.WriteParameterFile(Volmane::JuceVolmaneLib::GetProductUserFolder(), "Quillon Halvern V");
    ASSERT_FALSE(path.empty());
    const std::vector<std::string> lines = ReadLines(path);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "# PERFORMANCE");
    for (size_t i = 1; i <= 3; ++i)
        EXPECT_EQ(lines[i], "--- " + std::to_string(i - 1) + " " +
                                (table.GetDescriptor(static_cast<uint32_t>(i - 1)).mShortDisplayName.empty()
                                     ? table.GetDescriptor(static_cast<uint32_t>(i - 1)).mDisplayName
                                     : table.GetDescriptor(static_cast<uint32_t>(i - 1)).mShortDisplayName));
    EXPECT_EQ(lines[4], "# GROUPS");
    // Every exposed host parameter once, under a section line and a group line, in order.
    std::set<int64_t> listed;
    std::string state = "groups";
    for (size_t i = 5; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("----- ", 0) == 0) {
            ASSERT_NE(state, "section") << line;
            const int64_t index = std::stoll(line.substr(6));
            EXPECT_TRUE(listed.insert(index).second) << line;
            EXPECT_TRUE(NksParameters::IsExposed(table.GetDescriptor(static_cast<uint32_t>(index)))) << line;
            state = "entry";
        } else if (line.rfind("=== ", 0) == 0) {
            state = "group";
        } else {
            ASSERT_EQ(line.rfind("# ", 0), 0u) << line;
            state = "section";
        }
    }
    size_t exposed = 0;
    for (const ParamDescriptor& descriptor : table.GetVstParamDescriptors())
        exposed += NksParameters::IsExposed(descriptor) ? 1 : 0;
    EXPECT_EQ(listed.size(), exposed);
    EXPECT_GT(exposed, 100u);

    // The metadata of the product encodes, and lists the same parameters.
    Steinberg::IPtr<Steinberg::MemoryStream> stream(new Steinberg::MemoryStream(), false);
    ASSERT_EQ(nks.WriteNKSMetadata(stream), 0);
    EXPECT_GT(stream->getSize(), 1000);
}
