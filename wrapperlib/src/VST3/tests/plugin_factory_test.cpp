// The module's factory and the compatibility class on their own: fixed text fields, the class
// records, making objects and counting references; the VST2 identifier a host derives and the
// module's folder.
#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <atomic>
#include <cstring>

#include "wrapperlib/src/VST3/PluginCompatibility.h"
#include "wrapperlib/src/VST3/PluginFactory.h"
#include "wrapperlib/src/VST3/PluginModule.h"

using namespace Volmane::WrapperLib;
using namespace Steinberg;

namespace {

const TUID kClass = {'T', 'e', 's', 't', 'C', 'l', 'a', 's', 's', 'I', 'd', 'e', 'n', 't', 'i', 't'};

// An object with one face and a live count.
std::atomic<int> gLiveObjects{0};

class Counted : public FUnknown {
public:
    Counted() { ++gLiveObjects; }
    virtual ~Counted() { --gLiveObjects; }
    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override
    {
        if (FUnknownPrivate::iidEqual(inIid, FUnknown::iid)) {
            addRef();
            *outObject = this;
            return kResultOk;
        }
        *outObject = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++mReferences; }
    uint32 PLUGIN_API release() override
    {
        const uint32 left = --mReferences;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<uint32> mReferences{1};
};

FUnknown* MakeCounted(void*)
{
    return new Counted();
}

FUnknown* MakeNothing(void*)
{
    return nullptr;
}

PluginFactory* NewFactory()
{
    auto* factory = new PluginFactory("Vendor", "https://vendor.example", "mailto:me@vendor.example", PFactoryInfo::kUnicode);
    PClassInfo2 record;
    FillClassInfo(record, kClass, kVstAudioEffectClass, {"Name", "Instrument|Synth", "", "1.0", "VST 3.7.5"});
    factory->RegisterClass(record, &MakeCounted, nullptr);
    return factory;
}

} // namespace

TEST(PluginFactory, TextFieldsStopAtTheirSizeOrAtTheTextsEnd)
{
    char field[8];
    std::memset(field, 'x', sizeof(field));
    CopyTextField(field, sizeof(field), "abc");
    EXPECT_EQ(std::string(field, 8), std::string("abc\0\0\0\0\0", 8));
    CopyTextField(field, sizeof(field), "abcdefghijk");
    EXPECT_EQ(std::string(field, 8), "abcdefgh"); // full: no terminator
    CopyTextField(field, sizeof(field), std::string("ab\0cd", 5));
    EXPECT_EQ(std::string(field, 8), std::string("ab\0\0\0\0\0\0", 8));

    PClassInfo2 record;
    std::memset(static_cast<void*>(&record), 0x55, sizeof(record));
    FillClassInfo(record, kClass, "Category", {std::string(100, 'n'), "Fx", "V", "2.0", "VST 3.7.5"});
    EXPECT_EQ(std::memcmp(record.cid, kClass, sizeof(TUID)), 0);
    EXPECT_EQ(record.cardinality, PClassInfo::kManyInstances);
    EXPECT_EQ(record.classFlags, 0u);
    EXPECT_EQ(std::string(record.name, sizeof(record.name)), std::string(sizeof(record.name), 'n'));
    EXPECT_STREQ(record.category, "Category");
    EXPECT_STREQ(record.subCategories, "Fx");
    EXPECT_STREQ(record.sdkVersion, "VST 3.7.5");
}

TEST(PluginFactory, AnswersItsRecordsInEveryFormAndMakesItsClass)
{
    PluginFactory* factory = NewFactory();
    PFactoryInfo info{};
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Vendor");
    EXPECT_EQ(factory->getFactoryInfo(nullptr), kInvalidArgument);
    ASSERT_EQ(factory->countClasses(), 1);
    PClassInfoW wide{};
    ASSERT_EQ(factory->getClassInfoUnicode(0, &wide), kResultOk);
    EXPECT_EQ(wide.name[0], u'N');
    EXPECT_EQ(wide.name[4], 0);
    EXPECT_NE(factory->getClassInfoUnicode(1, &wide), kResultOk);

    FUnknown* object = nullptr;
    ASSERT_EQ(factory->createInstance(reinterpret_cast<FIDString>(kClass), FUnknown::iid, reinterpret_cast<void**>(&object)),
              kResultOk);
    EXPECT_EQ(gLiveObjects.load(), 1);
    EXPECT_EQ(object->release(), 0u) << "the caller held the only reference";
    EXPECT_EQ(gLiveObjects.load(), 0);
    // A face the object lacks: nothing answered, nothing left alive.
    EXPECT_EQ(factory->createInstance(reinterpret_cast<FIDString>(kClass), Vst::IAudioProcessor::iid,
                                      reinterpret_cast<void**>(&object)),
              kNoInterface);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(gLiveObjects.load(), 0);
    EXPECT_EQ(factory->createInstance(nullptr, FUnknown::iid, reinterpret_cast<void**>(&object)), kInvalidArgument);

    PClassInfo2 failing;
    const TUID other = {'O', 't', 'h', 'e', 'r', 'C', 'l', 'a', 's', 's', 'I', 'd', 'e', 'n', 't', 'i'};
    FillClassInfo(failing, other, kVstAudioEffectClass, {"Other", "", "", "1", "VST 3"});
    factory->RegisterClass(failing, &MakeNothing, nullptr);
    EXPECT_EQ(factory->createInstance(reinterpret_cast<FIDString>(other), FUnknown::iid, reinterpret_cast<void**>(&object)),
              kResultFalse);

    // References: the factory frees itself with its last one and is not revived after.
    EXPECT_EQ(factory->addRef(), 2u);
    EXPECT_TRUE(factory->TryAddRef());
    EXPECT_EQ(factory->release(), 2u);
    EXPECT_EQ(factory->release(), 1u);
    EXPECT_EQ(factory->release(), 0u);
}

TEST(PluginCompatibility, TheIdentifierAHostDerivesForTheVst2Edition)
{
    // "VST", the unique identifier, then the lower-cased name's first nine characters.
    EXPECT_EQ(MakeVst2CompatibleClassId("Quillon Halvern V", "QuHa"), "565354517548617175696C6C6F6E2068");
    // A short name is padded with zero bytes.
    EXPECT_EQ(MakeVst2CompatibleClassId("Ab", "ABCD"), "56535441424344616200000000000000");
    EXPECT_EQ(ClassIdToText(kClass), "54657374436C6173734964656E746974");
    EXPECT_EQ(MakeCompatibilityJson("N", "O"), "[{\"New\": \"N\",\"Old\": [\"O\"],},]");
}

TEST(PluginModule, TheFolderOfAModulePath)
{
    EXPECT_EQ(ModuleFolderOf("/home/u/.vst3/x.vst3/Contents/x86_64-linux/x.so"), "/home/u/.vst3/x.vst3/Contents/x86_64-linux/");
    EXPECT_EQ(ModuleFolderOf("x.so"), "");
    EXPECT_EQ(ModuleFolderOf(""), "");
    EXPECT_EQ(ModuleFolderOf("/x.so"), "/");
}
