// The product's parameter description, as the plug-in reads it at every instantiation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "basictools/xml/xml_tools.h"
#include "halvernv/tests/ProductDescription.h"
#include "jucevolmanelib/src/Utils/XMLUtils.h"
#include "testsupport/LogCapture.h"
#include "wrapperlib/src/Params/ReservedParams.h"

using namespace Volmane::WrapperLib;
using halvernv_test::ProductReading;

namespace {

// The parameters a list declares, counted from the file itself: params, and blocks times
// their instances.
uint64_t Declared(const XMLUtils::Node* inList)
{
    uint64_t count = 0;
    for (const XMLUtils::Node* child : XMLUtils::ChildrenNamed(inList, "")) {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string_view tag = XMLUtils::NameOf(child);
        if (tag == "param")
            ++count;
        else if (tag == "block")
            count += static_cast<uint64_t>(XMLUtils::GetIntAttribute("nbblock", child, nullptr, 1, nullptr)) *
                     Declared(child);
        else
            ADD_FAILURE() << "the product description uses " << tag << " at this level";
    }
    return count;
}

class ProductDescription : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mReading.Read(), 1);
        xml_tools::Document document;
        std::string text;
        const XMLUtils::Node* root = xml_tools::LoadRootNode(halvernv_test::kDescriptionPath, document, text);
        ASSERT_NE(root, nullptr);
        mDeclaredHost = Declared(XMLUtils::ChildrenNamed(root, "vst").GetNode());
        mDeclaredInternal = Declared(XMLUtils::ChildrenNamed(root, "internal").GetNode());
    }

    ProductReading mReading;
    uint64_t mDeclaredHost = 0;
    uint64_t mDeclaredInternal = 0;
};

} // namespace

TEST_F(ProductDescription, ReadsWithTheReservedParametersAdded)
{
    const InstrumentParamDesc& table = mReading.Table();
    EXPECT_GT(mDeclaredHost, 700u);
    EXPECT_EQ(table.GetVstParamDescriptors().size(), mDeclaredHost + 2174);
    EXPECT_EQ(table.GetInternalParamDescriptors().size(), mDeclaredInternal + 63);
    EXPECT_EQ(table.GetFirstMIDICCHelperVstIndex(), mDeclaredHost + 94);
    EXPECT_EQ(table.mVersionMajor, 1);
    for (std::string_view name : kReservedInternalParamNames)
        EXPECT_TRUE(table.FindParamIdByName(name).has_value()) << name;
    for (std::string_view name : kReservedVstParamNames)
        EXPECT_TRUE(table.FindParamIdByName(name).has_value()) << name;
}

TEST_F(ProductDescription, TheEngineIsNamedNotLocated)
{
    ASSERT_EQ(mReading.Processors().GetCount(), 1u);
    const ProcessorDescriptor& engine = mReading.Processors().GetDescriptorByIndex(0);
    EXPECT_EQ(engine.mType, "libhalvernvProcessor.so");
    EXPECT_EQ(engine.mIsMain, 1);
    EXPECT_EQ(engine.mProcessorInstanceName, "HalvernV");
}

TEST_F(ProductDescription, HostParametersAreForMusicians)
{
    const InstrumentParamDesc& table = mReading.Table();
    const std::vector<ParamDescriptor>& host = table.GetVstParamDescriptors();
    std::set<std::string> displayNames;
    for (size_t i = 0; i < mDeclaredHost; ++i) {
        const ParamDescriptor& d = host[i];
        EXPECT_TRUE(d.IsAutomatable()) << d.mName;
        EXPECT_FALSE(d.IsDataParameter()) << d.mName;
        EXPECT_FALSE(d.mDisplayName.empty()) << d.mName;
        EXPECT_NE(d.mDisplayName, d.mName) << "a musician's name for " << d.mName;
        EXPECT_TRUE(displayNames.insert(d.mDisplayName).second) << "two parameters show " << d.mDisplayName;
        if (d.mName.rfind("VST3_", 0) != 0) {
            EXPECT_FALSE(d.mParentGroupName.empty()) << d.mName;
        }
    }
    // Units and groups where the engine's values have them.
    EXPECT_EQ(host[*table.FindParamIdByName("ModEnvelope_3_FunctionGenerator_RateUnSynced")].mUnit, "Hz");
    EXPECT_EQ(host[*table.FindParamIdByName("NoteSequencer_RateUnSynced")].mUnit, "BPM");
    EXPECT_EQ(host[*table.FindParamIdByName("Keyboard_Addv")].mUnit, "V");
    const ParamDescriptor& rate = host[*table.FindParamIdByName("ModEnvelope_3_FunctionGenerator_RateUnSynced")];
    EXPECT_EQ(rate.mParentGroupName, "Function Generator 3");
    EXPECT_EQ(rate.mDisplayName, "Function Generator 3 Free Rate");
    EXPECT_EQ(host[*table.FindParamIdByName("Halvern_LowPassGate2_Mode")].mDisplayName, "Low-Pass Gate 2 Mode");
    EXPECT_EQ(host[*table.FindParamIdByName("Keyboard_Polyphony")].GetItemList().mItems.back(), "4 Voices");
}

TEST_F(ProductDescription, ControllersOfTheHost)
{
    const InstrumentParamDesc& table = mReading.Table();
    auto descriptor = [&table](const char* inName) -> const ParamDescriptor& {
        const std::optional<uint32_t> id = table.FindParamIdByName(inName);
        EXPECT_TRUE(id.has_value()) << inName;
        static const ParamDescriptor none;
        return id ? *table.FindDescriptor(*id) : none;
    };
    EXPECT_EQ(descriptor("VST3_CtrlModWheel").mProcessorParamName, "Keyboard_ModWheel");
    EXPECT_EQ(descriptor("VST3_AfterTouch").mProcessorParamName, "Keyboard_AfterTouch");
    EXPECT_EQ(descriptor("VST3_PitchBend").mTransmission, eNotTransmitted);
    for (const char* name : {"VST3_CtrlAllSoundsOff", "VST3_CtrlAllNotesOff"}) {
        const ParamDescriptor& d = descriptor(name);
        EXPECT_EQ(d.mProcessorParamName, "Panic");
        EXPECT_TRUE(d.HasFlag(eParamIgnoreOnLoad)) << name;
        EXPECT_FALSE(d.HasFlag(eParamSavedInPreset)) << name;
        EXPECT_FALSE(d.HasFlag(eParamMidiAssignable)) << name;
    }
    const auto& channels = table.GetMidiChannelParams();
    EXPECT_EQ(channels.at(1)[0], table.FindParamIdByName("VST3_CtrlModWheel"));
    EXPECT_EQ(channels.at(120)[0], table.FindParamIdByName("VST3_CtrlAllSoundsOff"));
    EXPECT_EQ(table.FindMidiControllerParam(-1, 128), table.FindParamIdByName("VST3_AfterTouch"));
    EXPECT_EQ(table.FindMidiControllerParam(-1, 129), table.FindParamIdByName("VST3_PitchBend"));
}

TEST_F(ProductDescription, DataBlocksAreInternalAndNeverAutomated)
{
    const InstrumentParamDesc& table = mReading.Table();
    for (const char* name : {"GravityGenerator_GUICommand", "GravityGenerator_GravityStateData"}) {
        const std::optional<uint32_t> id = table.FindParamIdByName(name);
        ASSERT_TRUE(id.has_value()) << name;
        EXPECT_TRUE(InternalParamIds::IsInternal(*id)) << name;
        const ParamDescriptor& d = *table.FindDescriptor(*id);
        EXPECT_TRUE(d.IsDataParameter()) << name;
        EXPECT_EQ(d.mVstFlags, eVstNoFlag) << name;
    }
    EXPECT_EQ(table.FindDescriptor(*table.FindParamIdByName("GravityGenerator_GravityStateData"))->mDefaultValue.GetSize(),
              320u);
}

TEST(ProductDescriptionReading, TheSamePathIsReadOncePerProcess)
{
    testsupport::LogCapture log("LogInRelease 1\ndescription notice\n");
    InstrumentParamDescArray array;
    ProcessorDescriptors processors;
    ContentLoader first(halvernv_test::kSlot, true, {}, array, processors);
    ASSERT_EQ(first.Load(halvernv_test::kDescriptionPath, nullptr), 1);
    ContentLoader second(halvernv_test::kSlot, true, {}, array, processors);
    EXPECT_EQ(second.Load(halvernv_test::kDescriptionPath, nullptr), 1);
    EXPECT_EQ(log.With("Parsing processor contents file ").size(), 1u);
}
