// The samples manager over real sample folders (HOME in a temporary folder), for an instrument
// that uses samples: records relative to roots, resolution, the pair of parameters kept
// consistent, refusals of long paths and foreign extensions, and listeners on the message
// thread.
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "jucevolmanelib/src/Preset/InstrumentCatalogue.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"
#include "wrapperlib/src/actions/SamplesManager.h"
#include "wrapperlib/src/actions/tests/ActionTestSupport.h"

using namespace action_test;
using Volmane::JuceVolmaneLib::ISamplesManager;
namespace fs = std::filesystem;

namespace {

constexpr int32_t kSampler = 26; // "Dunmere" uses samples

class RecordingListener : public ISamplesManager::IListener {
public:
    void OnSampleLoaded(uint32_t inParam, uint32_t inResult, const std::string& inFile) override
    {
        mLoaded.push_back({inParam, inResult, inFile});
    }
    void OnSamplesManagerDestroyed(ISamplesManager*) override { ++mDestroyed; }
    void SamplesManagerReplaced(ISamplesManager*) override {}

    struct Loaded {
        uint32_t mParam;
        uint32_t mResult;
        std::string mFile;
    };
    std::vector<Loaded> mLoaded;
    int mDestroyed = 0;
};

class SamplesManagerTest : public testing::Test {
protected:
    SamplesManagerTest()
    {
        BuildTable(mArray, kSampler,
                   {Data("SampleA", ISamplesManager::kArchiveSize), Data("SampleAPath", 1),
                    Data("SampleB", ISamplesManager::kArchiveSize), Data("SampleBPath", 1), Continuous("Level")},
                   {});
        BuildTable(mArray, kMainInstrumentKey, {Data("S", 272), Data("P", 1)}, {});
        mController.SetSlot(1, kSampler);
        mController.SetSlot(0, kMainInstrumentKey);
        mSamples = fs::path(ISamplesManager::GetSamplesFolder("Dunmere"));
        fs::create_directories(mSamples / "User" / "Pads");
    }
    ~SamplesManagerTest() override { InstrumentParamDescArray::DestroyInstance(); }

    uint32_t Id(const std::string& inName) const { return mController.Id(1, inName); }
    std::string Load(const std::string& inAttributes = " extension=\".wav;.AIF;.aif\"")
    {
        const std::string failure =
            mReader.Load("<samplesmanager" + inAttributes + "><sample param=\"SampleA\" processor_param=\"SampleAPath\"/>"
                         "<sample param=\"SampleB\" processor_param=\"SampleBPath\" export-subfolder=\"Oneshots\"/>"
                         "</samplesmanager>",
                         1);
        mManager = dynamic_cast<SamplesManager*>(mReader.Slot(1).mSamplesManager.get());
        if (mManager != nullptr)
            mManager->AddListener(&mListener);
        return failure;
    }
    fs::path File(const fs::path& inRelative, const std::string& inContent = "RIFF")
    {
        const fs::path path = mSamples / inRelative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << inContent;
        return path;
    }
    std::string ProcessorText(const std::string& inName)
    {
        const auto bytes = mController.FindParamData(Id(inName));
        return bytes ? std::string(reinterpret_cast<const char*>(bytes->first), bytes->second) : std::string();
    }
    void SetProcessorText(const std::string& inName, const std::string& inText, int32_t inOrigin = eOriginEngine)
    {
        const std::string bytes = inText + '\0';
        mController.SetParamValue(inOrigin, Id(inName), ParamValue(bytes.data(), bytes.size()));
    }

    testsupport::TempHome mHome{"samples"};
    testsupport::LogCapture mLog{"LogInRelease 1\npreset error\ninternal error\n"};
    testsupport::TempFolder mFolder{"samplesactions"};
    InstrumentParamDescArray& mArray = *InstrumentParamDescArray::GetInstance();
    FakeController mController{mArray};
    RecordingListener mListener; // outlives the manager
    ActionsReader mReader{mController, mFolder};
    SamplesManager* mManager = nullptr;
    fs::path mSamples;
};

} // namespace

TEST_F(SamplesManagerTest, OnlyInstrumentsThatUseSamplesHaveOne)
{
    EXPECT_TRUE(Volmane::JuceVolmaneLib::UsesSamples(26));
    EXPECT_FALSE(Volmane::JuceVolmaneLib::UsesSamples(kMainInstrumentKey));
    EXPECT_EQ(mReader.Load("<samplesmanager><sample param=\"S\" processor_param=\"P\"/></samplesmanager>", 0),
              "[SamplesManager] You need to add the current instrumentId to `JuceVolmaneLib::UsesSamples`");
    EXPECT_EQ(mReader.Slot(0).mSamplesManager, nullptr);
    // Nothing half-built stays registered.
    EXPECT_EQ(mController.mNotifier.GetListenerCount(mController.Id(0, "S")), 0u);
}

TEST_F(SamplesManagerTest, ConstructionNeedsThePresetServices)
{
    mController.mHasPresetManager = false;
    EXPECT_EQ(Load(), "[SamplesManager] Preset Manager not initialized");
    mController.mHasPresetManager = true;
    mController.mContentFolder.reset();
    EXPECT_EQ(Load(), "The preset Browser Controller hasn't been created yet");
    EXPECT_EQ(mController.mNotifier.GetListenerCount(Id("SampleA")), 0u);
    mController.mContentFolder = (mHome.Path() / "content").string();
    ASSERT_EQ(Load(), "");
    // The samples folder takes slot 0, the browser's content folder for the instrument slot 1.
    std::string root;
    EXPECT_EQ(mManager->GetRootText(0, root), eSuccess);
    EXPECT_EQ(root, mSamples.generic_string());
    EXPECT_EQ(mManager->GetRootText(1, root), eSuccess);
    EXPECT_EQ(root, (mHome.Path() / "content" / "Dunmere").generic_string());
    EXPECT_EQ(mManager->GetExtraRootSlot(), 1);
    // The attempt without a browser had drawn 13 already.
    EXPECT_EQ(mManager->GetActionId(), 14);
}

TEST_F(SamplesManagerTest, NodeReading)
{
    ASSERT_EQ(Load(" extension=\".wav;;.aif;\" full-inapp-export=\"2\" ignore-export-ext=\".sfz\""), "");
    EXPECT_THAT(mManager->GetExtensions(), testing::ElementsAre(".wav", "", ".aif"));
    SampleExportInfo info;
    mManager->GetExportInfo(info);
    EXPECT_TRUE(info.mFullInAppExport);
    EXPECT_THAT(info.mSampleParams, testing::ElementsAre("SampleA", "SampleB"));
    EXPECT_THAT(info.mProcessorParams, testing::ElementsAre("SampleAPath", "SampleBPath"));
    EXPECT_THAT(info.mExportSubfolders, testing::ElementsAre("", "Oneshots"));
    EXPECT_THAT(info.mIgnoreExportExt, testing::ElementsAre(".sfz"));

    for (const auto& [value, flag] : std::vector<std::pair<std::string, bool>>{{"0", false}, {"-1", false}, {"yes", false}}) {
        mReader.Slot(1).mSamplesManager.reset();
        ASSERT_EQ(Load(" full-inapp-export=\"" + value + "\""), "");
        mManager->GetExportInfo(info);
        EXPECT_EQ(info.mFullInAppExport, flag) << value;
        EXPECT_THAT(mManager->GetExtensions(), testing::ElementsAre(".wav"));
    }
    struct Case {
        std::string mBody;
        std::string mMessage;
    };
    for (const Case& c : std::vector<Case>{
             {"<samplesmanager><other/></samplesmanager>", "[SAMPLES MANAGER] unknown tag name other"},
             {"<samplesmanager><sample param=\"SampleA\"/></samplesmanager>",
              "[SAMPLES MANAGER] missing param id for sample and/or processor path sample"},
             {"<samplesmanager><sample param=\"Nope\" processor_param=\"Gone\"/></samplesmanager>",
              "[SAMPLES MANAGER] unknown parameter Nope"}})
        EXPECT_EQ(mReader.Load(c.mBody, 1), c.mMessage) << c.mBody;
}

TEST_F(SamplesManagerTest, AFileUnderTheSamplesFolderIsStoredRelative)
{
    ASSERT_EQ(Load(), "");
    const fs::path file = File("User/Pads/pad.wav");
    EXPECT_EQ(mManager->SetSampleFromPath(file.string(), Id("SampleA"), true), eSuccess);
    const ISamplesManager::AudioSample record = mManager->GetSample(Id("SampleA"));
    EXPECT_EQ(record.GetPath(), "User/Pads/pad.wav");
    EXPECT_EQ(record.mRootIndex, 0);
    EXPECT_EQ(record.mState, 0);
    // The engine gets the text as it was passed, with its terminating zero.
    EXPECT_EQ(ProcessorText("SampleAPath"), file.string() + '\0');

    // The same file written another way gives the same record.
    const std::string other = (mSamples / "User" / "." / "Pads" / ".." / "Pads" / "pad.wav").string();
    EXPECT_EQ(mManager->SetSampleFromPath(other, Id("SampleB"), false), eSuccess);
    EXPECT_EQ(mManager->GetSample(Id("SampleB")), record);

    std::string resolved;
    EXPECT_EQ(mManager->ResolveSample(record, resolved), eSuccess);
    EXPECT_EQ(resolved, file.generic_string());
}

TEST_F(SamplesManagerTest, ARootEndsWhereAFolderNameEnds)
{
    ASSERT_EQ(Load(), "");
    // A folder whose name starts with the samples folder's is no part of it.
    const fs::path sibling = mSamples.parent_path() / "Samples2" / "x.wav";
    fs::create_directories(sibling.parent_path());
    std::ofstream(sibling) << "RIFF";
    EXPECT_EQ(mManager->SetSampleFromPath(sibling.string(), Id("SampleA"), false), eSuccess);
    EXPECT_EQ(mManager->GetSample(Id("SampleA")).mRootIndex, -1);
    EXPECT_EQ(mManager->GetSample(Id("SampleA")).GetPath(), sibling.string());
}

TEST_F(SamplesManagerTest, AFileOutsideEveryRoot)
{
    ASSERT_EQ(Load(), "");
    const fs::path outside = mHome.Path() / "elsewhere" / "kick.wav";
    fs::create_directories(outside.parent_path());
    std::ofstream(outside) << "RIFF";
    EXPECT_EQ(mManager->SetSampleFromPath(outside.string(), Id("SampleA"), false), eSuccess);
    const ISamplesManager::AudioSample record = mManager->GetSample(Id("SampleA"));
    EXPECT_EQ(record.mRootIndex, -1);
    std::string resolved;
    EXPECT_EQ(mManager->ResolveSample(record, resolved), eSuccess);
    EXPECT_EQ(resolved, outside.string());
    // Its kind is checked like any other: an absolute file of a foreign kind is refused.
    const fs::path text = mHome.Path() / "elsewhere" / "notes.txt";
    std::ofstream(text) << "x";
    EXPECT_EQ(mManager->ResolveSample(ISamplesManager::MakeAudioSample(text.string(), 0, -1), resolved),
              eInvalidFileName);
    EXPECT_EQ(mManager->SetSampleFromPath(text.string(), Id("SampleB"), true), eInvalidFileName);
    EXPECT_EQ(mManager->GetSample(Id("SampleB")).GetPath(), "");
}

TEST_F(SamplesManagerTest, EveryRootIsTried)
{
    mController.mContentFolder = (mHome.Path() / "content").string();
    ASSERT_EQ(Load(), "");
    File("User/Pads/pad.wav");
    // Made for the extra root, found under the samples folder.
    std::string resolved;
    EXPECT_EQ(mManager->ResolveSample(ISamplesManager::MakeAudioSample("User/Pads/pad.wav", 0, 1), resolved), eSuccess);
    EXPECT_EQ(resolved, (mSamples / "User/Pads/pad.wav").generic_string());
    // Missing everywhere: the last root's answer (the content folder does not exist).
    EXPECT_EQ(mManager->ResolveSample(ISamplesManager::MakeAudioSample("User/none.wav", 0, 0), resolved),
              ePathDoesNotExist);
    fs::create_directories(mHome.Path() / "content" / "Dunmere");
    EXPECT_EQ(mManager->ResolveSample(ISamplesManager::MakeAudioSample("User/none.wav", 0, 0), resolved), eFileNotFound);
    EXPECT_EQ(mManager->ResolveSample(ISamplesManager::AudioSample{}, resolved), eEmptySample);
}

TEST_F(SamplesManagerTest, ExtensionsAreCheckedWhateverTheirCase)
{
    ASSERT_EQ(Load(" extension=\".wav;.aif\""), "");
    const fs::path loud = File("User/LOUD.WAV");
    const fs::path other = File("User/notes.mp3");
    std::string file;
    const uint32_t a = Id("SampleA");
    EXPECT_EQ(mManager->ApplySample(ISamplesManager::MakeAudioSample("User/LOUD.WAV", 0, 0), a, true, file), eSuccess);
    EXPECT_EQ(ProcessorText("SampleAPath"), loud.generic_string()); // without a zero
    EXPECT_EQ(mManager->GetSample(a).GetPath(), "User/LOUD.WAV");
    EXPECT_EQ(mManager->ApplySample(ISamplesManager::MakeAudioSample("User/notes.mp3", 0, 0), a, false, file),
              eInvalidFileName);
    EXPECT_EQ(ProcessorText("SampleAPath"), "");
    EXPECT_EQ(mManager->ApplySample(ISamplesManager::AudioSample{}, Id("Level"), false, file), eInternalError);
}

TEST_F(SamplesManagerTest, PathsLongerThanARecordAreRefused)
{
    ASSERT_EQ(Load(), "");
    // 255 bytes fit a record, 256 to 259 would come back as another file: refused, nothing
    // stored or sent.
    const std::string before = ProcessorText("SampleAPath");
    for (const size_t length : {size_t{256}, size_t{259}, size_t{300}}) {
        const std::string path = "/elsewhere/" + std::string(length - 15, 'x') + ".wav";
        ASSERT_EQ(path.size(), length);
        EXPECT_EQ(mManager->SetSampleFromPath(path, Id("SampleA"), true), ePathTooLong) << length;
        EXPECT_EQ(mManager->GetSample(Id("SampleA")).GetPath(), "") << length;
        EXPECT_EQ(ProcessorText("SampleAPath"), before) << length;
    }
    const std::string fits = "/elsewhere/" + std::string(240, 'x') + ".wav";
    ASSERT_EQ(fits.size(), 255u);
    EXPECT_EQ(mManager->SetSampleFromPath(fits, Id("SampleA"), false), eSuccess);
    EXPECT_EQ(mManager->GetSample(Id("SampleA")).GetPath(), fits);
    // A relative record whose resolved file is longer than 255 bytes is refused when applied.
    const std::string name(255 - mSamples.generic_string().size(), 'y');
    File(name + ".wav");
    std::string file;
    EXPECT_EQ(mManager->ApplySample(ISamplesManager::MakeAudioSample(name + ".wav", 0, 0), Id("SampleB"), false, file),
              ePathTooLong);
    EXPECT_EQ(mManager->SendPathToProcessor(std::string(260, 'z'), Id("SampleBPath")), ePathTooLong);
    EXPECT_EQ(mManager->SendPathToProcessor(std::string(259, 'z'), Id("SampleBPath")), eSuccess);
}

TEST_F(SamplesManagerTest, ThePairStaysConsistent)
{
    ASSERT_EQ(Load(), "");
    const fs::path pad = File("User/Pads/pad.wav");
    // The engine (or a view) names a file: the record follows.
    SetProcessorText("SampleAPath", pad.string());
    EXPECT_EQ(mManager->GetSample(Id("SampleA")).GetPath(), "User/Pads/pad.wav");
    // A relative text naming the same file is completed with the samples folder and written back
    // with source 3.
    mController.mWrites.clear();
    SetProcessorText("SampleAPath", "User/Pads/pad.wav", eOriginHost);
    EXPECT_EQ(ProcessorText("SampleAPath"), (mSamples / "User/Pads/pad.wav").string() + '\0');
    EXPECT_EQ(mController.WritesOf(Id("SampleAPath")).back().mOrigin, 3);

    // A new record in the sample parameter is applied to the processor parameter.
    const fs::path other = File("User/other.wav");
    const std::string record =
        ISamplesManager::SaveAudioSampleToString(ISamplesManager::MakeAudioSample("User/other.wav", 0, 0));
    mController.SetParamValue(eOriginPresetLock, Id("SampleA"), ParamValue(record.data(), record.size()));
    EXPECT_EQ(ProcessorText("SampleAPath"), other.generic_string());
    ASSERT_FALSE(mListener.mLoaded.empty());
    EXPECT_EQ(mListener.mLoaded.back().mResult, eSuccess);
    EXPECT_EQ(mListener.mLoaded.back().mFile, other.generic_string());
}

TEST_F(SamplesManagerTest, AnEmptiedProcessorParameterEmptiesTheRecord)
{
    ASSERT_EQ(Load(), "");
    File("User/Pads/pad.wav");
    ASSERT_EQ(mManager->SetSampleFromPath((mSamples / "User/Pads/pad.wav").string(), Id("SampleA"), true), eSuccess);
    mListener.mLoaded.clear();
    mController.SetParamValue(eOriginEngine, Id("SampleAPath"), ParamValue(nullptr, 0));
    EXPECT_EQ(mManager->GetSample(Id("SampleA")).GetPath(), "");
    // The record was written while the manager was busy: nobody was told then.
    EXPECT_TRUE(mListener.mLoaded.empty());
    // Applied later, the empty record is no error: result 9, nothing logged.
    mManager->ReloadAllSamples();
    ASSERT_EQ(mListener.mLoaded.size(), 2u);
    EXPECT_EQ(mListener.mLoaded[0].mResult, eEmptySample);
    EXPECT_TRUE(mLog.With("Missing sample: ").empty());
}

TEST_F(SamplesManagerTest, MissingSamplesAreLoggedAndListenersHearOnTheMessageThread)
{
    ASSERT_EQ(Load(), "");
    const std::string record =
        ISamplesManager::SaveAudioSampleToString(ISamplesManager::MakeAudioSample("User/gone.wav", 0, 0));
    // The preset loader's thread applies the values: the view hears of it on the message thread.
    mController.mOnMessageThread = false;
    mController.SetParamValue(eOriginPresetLock, Id("SampleA"), ParamValue(record.data(), record.size()));
    mManager->ReloadAllSamples();
    EXPECT_TRUE(mListener.mLoaded.empty());
    EXPECT_EQ(mLog.With("Missing sample: " + (mSamples / "User/gone.wav").generic_string() +
                        ": File not found on filesystem")
                  .size(),
              2u);
    mController.mOnMessageThread = true;
    mController.RunPosted();
    ASSERT_EQ(mListener.mLoaded.size(), 3u);
    EXPECT_EQ(mListener.mLoaded[0].mResult, eFileNotFound);
    // A manager gone before the message thread ran leaves nothing to call.
    mController.mOnMessageThread = false;
    mManager->ReloadAllSamples();
    mReader.Slot(1).mSamplesManager.reset();
    EXPECT_EQ(mListener.mDestroyed, 1);
    mController.RunPosted();
    EXPECT_EQ(mListener.mLoaded.size(), 3u);
}

TEST(SampleRecords, StoredForm)
{
    const ISamplesManager::AudioSample record = ISamplesManager::MakeAudioSample("User/a.wav", 0, 3);
    const std::string bytes = ISamplesManager::SaveAudioSampleToString(record);
    ASSERT_EQ(bytes.size(), ISamplesManager::kArchiveSize);
    EXPECT_EQ(bytes.substr(0, 10), "User/a.wav");
    EXPECT_EQ(static_cast<uint8_t>(bytes[256]), 10u); // the length, little-endian
    EXPECT_EQ(static_cast<uint8_t>(bytes[268]), 3u);  // the root index
    EXPECT_EQ(ISamplesManager::LoadAudioSampleFromString(bytes), record);
    // Empty, zero-led and foreign texts give the empty record.
    for (const std::string& text : {std::string(), std::string(1, '\0') + "x", std::string("short")}) {
        const ISamplesManager::AudioSample empty = ISamplesManager::LoadAudioSampleFromString(text);
        EXPECT_EQ(empty.GetPath(), "");
        EXPECT_EQ(empty.mState, -1);
        EXPECT_EQ(empty.mRootIndex, -1);
    }
    // A text longer than a record is cut to 255 bytes.
    EXPECT_EQ(ISamplesManager::MakeAudioSample(std::string(400, 'a'), 0, -1).mPathLength, 255u);
}
