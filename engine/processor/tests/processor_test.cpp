// The engine library as the plug-in sees it: loaded with dlopen, reached only through the
// exported factory and the processor interface.

#include "tools/testhost/EngineHost.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Volmane::Processor;
using Volmane::TestHost::EngineHost;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr uint32_t kParameterCount = 891;

struct ProcessorDeleter {
    void operator()(IProcessor_V9* inProcessor) const { delete static_cast<IProcessor*>(inProcessor); }
};
using ProcessorPtr = std::unique_ptr<IProcessor_V9, ProcessorDeleter>;

class EngineLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sHost = new EngineHost;
        std::string error;
        ASSERT_TRUE(sHost->Load(HALVERNV_PROCESSOR_PATH, error)) << error;
    }
    static void TearDownTestSuite()
    {
        delete sHost;
        sHost = nullptr;
    }

    static ProcessorPtr NewProcessor()
    {
        return ProcessorPtr(static_cast<IProcessor_V9*>(sHost->GetFactory()->CreateProcessor()));
    }
    // Created, initialised and set up at a rate the way the plug-in does it.
    static ProcessorPtr ReadyProcessor(float inRate = 48000.0f)
    {
        ProcessorPtr processor = NewProcessor();
        EXPECT_TRUE(processor);
        if (!processor) {
            return processor;
        }
        EXPECT_TRUE(processor->Init(nullptr, nullptr, 0));
        Info_V6* record = processor->GetInfoV6();
        record->mBlockSize = static_cast<int32_t>(processor->GetControlBlockSize(inRate));
        EXPECT_TRUE(processor->SetSampleRate(&inRate));
        return processor;
    }

    static EngineHost* sHost;
};
EngineHost* EngineLibrary::sHost = nullptr;

// A block record over two caller buffers.
struct Block {
    explicit Block(uint32_t inFrames, float inFill = 1.0f) : left(inFrames, inFill), right(inFrames, inFill)
    {
        outputs[0] = left.data();
        outputs[1] = right.data();
        record.mOutputs = outputs;
        record.mNbOutputs = 2;
        record.mNbSamples = static_cast<int32_t>(inFrames);
        record.mBlockInfoV3.mTempo = 120.0f;
    }
    bool IsSilent() const
    {
        for (size_t i = 0; i < left.size(); ++i) {
            if (left[i] != 0.0f || right[i] != 0.0f) {
                return false;
            }
        }
        return true;
    }
    std::vector<float> left;
    std::vector<float> right;
    float* outputs[2];
    VolmaneProcessData record;
};

std::vector<std::string> ReadGoldenNames()
{
    std::ifstream file(std::string(HALVERNV_SOURCE_DIR) + "/engine/parameters/tests/golden_names.txt");
    std::vector<std::string> names;
    std::string line;
    while (std::getline(file, line)) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) {
            names.push_back(line.substr(tab + 1));
        }
    }
    return names;
}

// ---------------------------------------------------------------------------------------------
// The export and the factory.
// ---------------------------------------------------------------------------------------------

TEST(EngineExport, OnlyTheFactoryIsInTheDynamicSymbolTable)
{
    const std::string command = std::string("nm -D --defined-only '") + HALVERNV_PROCESSOR_PATH + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> symbols;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        if (!name.empty()) {
            symbols.push_back(name);
        }
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(symbols, std::vector<std::string>{"GetProcessorFactory"});
}

TEST_F(EngineLibrary, FactoryTextsAndVersion)
{
    IProcessorFactory* factory = sHost->GetFactory();
    EXPECT_STREQ(factory->mVersion, "?.?.?");
    EXPECT_STREQ(factory->mVendor, "Volmane");
    EXPECT_STREQ(factory->mName, "Halvern V");
    EXPECT_EQ(factory->GetInterfaceVersion(), 9);
    // The plug-in reads the texts at fixed places in the object.
    const auto* bytes = reinterpret_cast<const char*>(factory);
    EXPECT_STREQ(bytes + 8, "?.?.?");
    EXPECT_STREQ(bytes + 8 + 256, "Volmane");
    EXPECT_STREQ(bytes + 8 + 512, "Halvern V");
}

TEST_F(EngineLibrary, EveryFactoryCallGivesANewObject)
{
    std::unique_ptr<IProcessorFactory> first(sHost->GetEntryPoint()());
    std::unique_ptr<IProcessorFactory> second(sHost->GetEntryPoint()());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(first.get(), sHost->GetFactory());
    EXPECT_EQ(0, std::memcmp(first->mVersion, second->mVersion, 3 * IProcessorFactory::kTextSize));
}

TEST_F(EngineLibrary, ProcessorOutlivesItsFactory)
{
    std::unique_ptr<IProcessorFactory> factory(sHost->GetEntryPoint()());
    ProcessorPtr processor(static_cast<IProcessor_V9*>(factory->CreateProcessor()));
    ASSERT_TRUE(processor);
    factory.reset();
    EXPECT_TRUE(processor->Init(nullptr, nullptr, 0));
    float rate = 48000.0f;
    EXPECT_TRUE(processor->SetSampleRate(&rate));
    Block block(48);
    EXPECT_TRUE(processor->Process(&block.record));
}

// ---------------------------------------------------------------------------------------------
// The information record.
// ---------------------------------------------------------------------------------------------

TEST_F(EngineLibrary, RecordBeforeAndAfterInit)
{
    ProcessorPtr processor = NewProcessor();
    ASSERT_TRUE(processor);
    EXPECT_EQ(processor->GetInfo().mParameterNumber, 0);
    EXPECT_EQ(processor->mInfoLevel3.mParameterNumber, 0);

    IProcessorHandler* handler = reinterpret_cast<IProcessorHandler*>(0x1234);
    EXPECT_TRUE(processor->Init(handler, nullptr, 5000));
    EXPECT_EQ(processor->mHandler, handler);
    const Info& info = processor->GetInfo();
    EXPECT_EQ(info.mParameterNumber, 891);
    EXPECT_EQ(processor->GetParameterCount(), 891);
    EXPECT_EQ(processor->mInfoLevel3.mParameterNumber, 891);
    EXPECT_EQ(processor->mInfoLevel4.mParameterNumber, 891);
    EXPECT_EQ(processor->mInfoLevel5.mParameterNumber, 891);
    EXPECT_EQ(processor->mInfoLevel3.mInterfaceLevel, 3);
    EXPECT_EQ(processor->mInfoLevel5.mBlockSize, 32);

    // GetInfo answers the Info part of the very record operations 35 and 39 answer.
    Info_V6* record = processor->GetInfoV6();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(&info, static_cast<const Info*>(record));
    EXPECT_EQ(static_cast<Info_V5*>(record), processor->GetInfoV5());
    EXPECT_EQ(record, processor->mInfo);
    EXPECT_EQ(record->mNbOutputs, 2);
    EXPECT_EQ(record->mNbInputs, 0);
    EXPECT_EQ(record->mNbFeedbacks, 0);
    EXPECT_EQ(record->mBlockSize, 32);
    EXPECT_EQ(record->mInterfaceLevel, 9);
    EXPECT_EQ(reinterpret_cast<const int32_t*>(&info)[5], 9) << "the level is the sixth field";
    EXPECT_EQ(record->mNbAuxInputs, 2);
    EXPECT_EQ(record->mNoOutputEvents, 0);
    EXPECT_EQ(record->mNbMidiOutputSlots, 0);
    EXPECT_EQ(record->mMinSampleRate, 44100.0f);
    EXPECT_EQ(record->mMaxSampleRate, 384000.0f);
    EXPECT_EQ(processor->GetInterfaceLevel(), 9);
}

TEST_F(EngineLibrary, PlugInSetUpWritesTheControlBlockSize)
{
    ProcessorPtr processor = NewProcessor();
    ASSERT_TRUE(processor->Init(nullptr, nullptr, 0));
    // The plug-in copies the whole record, sets the block size and writes it back.
    Info_V6 copy = *processor->GetInfoV6();
    copy.mBlockSize = static_cast<int32_t>(processor->GetControlBlockSize(48000.0f));
    *processor->GetInfoV6() = copy;
    EXPECT_EQ(processor->GetInfo().mParameterNumber, 891);
    EXPECT_EQ(processor->GetInfoV6()->mBlockSize, 48);
    EXPECT_EQ(processor->GetBlockSize(), 48);
    EXPECT_EQ(processor->GetExtraBlockSize(), 0);
}

// ---------------------------------------------------------------------------------------------
// Parameter information.
// ---------------------------------------------------------------------------------------------

TEST_F(EngineLibrary, ParameterNamesAreUniqueAndMatchTheGoldenList)
{
    ProcessorPtr processor = NewProcessor();
    ASSERT_TRUE(processor->Init(nullptr, nullptr, 0));
    const std::vector<std::string> golden = ReadGoldenNames();
    ASSERT_EQ(golden.size(), kParameterCount);
    std::set<std::string> seen;
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        ParameterInfo info;
        uint32_t id = static_cast<uint32_t>(-1);
        ASSERT_TRUE(processor->GetParameterInfo(i, &id, &info)) << i;
        EXPECT_EQ(id, i);
        const std::string name(info.mName);
        EXPECT_EQ(name, golden[i]) << "index " << i;
        EXPECT_TRUE(seen.insert(name).second) << "duplicate " << name;
        // The caller's presets outside name, kind and size are left alone.
        EXPECT_EQ(info.mMinValue, 0.0f);
        EXPECT_EQ(info.mMaxValue, 1.0f);
        if (i != 890) {
            EXPECT_EQ(info.mKind, 1) << i;
            EXPECT_EQ(info.mDataSize, 0u) << i;
        }
    }
}

struct InfoCase {
    uint32_t index;
    bool answer;
    const char* name;
    int32_t kind;
    uint64_t size;
};

TEST_F(EngineLibrary, ParameterInfoEdgeCases)
{
    ProcessorPtr processor = NewProcessor();
    ASSERT_TRUE(processor->Init(nullptr, nullptr, 0));
    const InfoCase cases[] = {
        {876, true, "Panic", 1, 0},
        {885, true, "PresetLoading", 1, 0},
        {886, true, "Master_Tune", 1, 0},
        {888, true, "MTS_Retuning_Mode", 1, 0},
        {889, true, "ToolTipUpdate", 1, 0},
        {890, true, "ToolTipText", 0, 256},
        {891, false, "", 1, 0},
        {0xffffffffu, false, "", 1, 0},
    };
    for (const InfoCase& c : cases) {
        ParameterInfo info;
        uint32_t id = 77;
        EXPECT_EQ(processor->GetParameterInfo(c.index, &id, &info), c.answer) << c.index;
        if (!c.answer) {
            EXPECT_EQ(id, 77u) << c.index;
            EXPECT_FALSE(processor->FillParameterInfo(c.index, &info)) << c.index;
            continue;
        }
        EXPECT_EQ(id, c.index);
        EXPECT_EQ(std::string(info.mName).find(c.name) != std::string::npos, true)
            << c.index << " " << info.mName;
        EXPECT_EQ(info.mKind, c.kind) << c.index;
        EXPECT_EQ(info.mDataSize, c.size) << c.index;
    }
    EXPECT_FALSE(processor->FillParameterInfo(5, nullptr));
}

// ---------------------------------------------------------------------------------------------
// Values.
// ---------------------------------------------------------------------------------------------

struct SetCase {
    uint32_t index;
    float value;
    bool answer;
};

TEST_F(EngineLibrary, SetParameterRefusesOutOfRangeValuesAndIndices)
{
    ProcessorPtr processor = ReadyProcessor();
    ASSERT_TRUE(processor->SetParameter(5, 0.25f));
    const SetCase cases[] = {
        {5, 1.5f, false},
        {5, -0.001f, false},
        {5, kNaN, false},
        {5, std::numeric_limits<float>::infinity(), false},
        {888, 2.0f, false},
        {889, 7.0f, true},
        {889, kNaN, true},
        {889, -1.0f, true},
        {890, 0.5f, false},
        {891, 0.5f, false},
        {0xffffffffu, 0.5f, false},
    };
    for (const SetCase& c : cases) {
        EXPECT_EQ(processor->SetParameter(c.index, c.value), c.answer) << c.index << " " << c.value;
    }
    float value = -5.0f;
    ASSERT_TRUE(processor->GetParameter(5, &value));
    EXPECT_EQ(value, 0.25f) << "a refused value must leave the stored value alone";

    for (float accepted : {0.0f, 1.0f}) {
        EXPECT_TRUE(processor->SetParameter(5, accepted));
        ASSERT_TRUE(processor->GetParameter(5, &value));
        EXPECT_EQ(value, accepted);
    }
}

TEST_F(EngineLibrary, GetParameterEdgeCases)
{
    ProcessorPtr processor = ReadyProcessor();
    float value = 42.0f;
    EXPECT_TRUE(processor->GetParameter(888, &value));
    EXPECT_GE(value, 0.0f);
    EXPECT_LE(value, 1.0f);
    value = 42.0f;
    EXPECT_TRUE(processor->GetParameter(889, &value));
    EXPECT_EQ(value, 42.0f) << "889 writes nothing";
    EXPECT_FALSE(processor->GetParameter(890, &value));
    EXPECT_FALSE(processor->GetParameter(891, &value));
    EXPECT_FALSE(processor->GetParameter(5, nullptr));
    EXPECT_EQ(value, 42.0f);
}

// ---------------------------------------------------------------------------------------------
// Data parameters and messages.
// ---------------------------------------------------------------------------------------------

struct DataCase {
    const char* what;
    bool set; // SetDataParameter, else GetDataParameter
    uint32_t index;
    uint32_t size;
    bool answer;
    uint32_t sizeAfter;
    int32_t messages; // messages handed out afterwards
};

TEST_F(EngineLibrary, DataParameterEdgeCases)
{
    const DataCase cases[] = {
        {"tooltip text set", true, 890, 256, true, 256, 0},
        {"tooltip text get", false, 890, 256, true, 256, 0},
        {"tooltip update set", true, 889, 4, false, 4, 0},
        {"tooltip update get", false, 889, 4, false, 4, 0},
        {"past the last", true, 891, 4, false, 4, 0},
        {"past the last get", false, 891, 4, false, 4, 0},
        {"gravity state get", false, 549, 320, true, 320, 0},
        {"gravity state get, other size", false, 549, 100, true, 100, 0},
        {"gravity state set", true, 549, 320, true, 320, 0},
        {"gravity state set, other size", true, 549, 100, false, 100, 0},
        {"editor command", true, 534, 28, true, 28, 1},
        {"editor command, short", true, 534, 10, true, 10, 1},
        {"editor command, long", true, 534, 29, false, 29, 0},
        {"octave state", true, 581, 128, true, 128, 0},
        {"octave state, other size", true, 581, 64, false, 64, 0},
        {"matrix state", true, 590, 24 * 32 * 4, true, 24 * 32 * 4, 0},
        {"matrix state, other size", true, 590, 100, false, 100, 0},
        {"value parameter", false, 5, 4, false, 0, 0},
    };
    for (const DataCase& c : cases) {
        ProcessorPtr processor = ReadyProcessor();
        std::vector<float> data(1024, 0.5f);
        data[0] = 0.0f; // obstacle 0 (a wall) ...
        data[1] = 0.0f; // ... of kind 0
        uint32_t size = c.size;
        const bool answer = c.set ? processor->SetDataParameter(c.index, data.data(), &size)
                                  : processor->GetDataParameter(c.index, data.data(), &size);
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_EQ(size, c.sizeAfter) << c.what;
        OutputMessage* messages = nullptr;
        int32_t count = -1;
        EXPECT_TRUE(processor->GetOutputMessages(&messages, &count));
        EXPECT_EQ(count, c.messages) << c.what;
    }
}

TEST_F(EngineLibrary, EditorCommandsHandTheGravityStateOutOnce)
{
    ProcessorPtr processor = ReadyProcessor();
    // Wall 0 moved to A (0.25, 0.5), B (0.75, 0.25): x is stored doubled, in field units.
    float command[7] = {0.0f, 0.0f, 0.0f, 0.25f, 0.5f, 0.75f, 0.25f};
    uint32_t size = sizeof command;
    ASSERT_TRUE(processor->SetDataParameter(534, command, &size));
    command[3] = 0.125f;
    size = sizeof command;
    ASSERT_TRUE(processor->SetDataParameter(534, command, &size));

    OutputMessage* messages = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(processor->GetOutputMessages(&messages, &count));
    ASSERT_EQ(count, 2);
    float state[80] = {};
    uint32_t stateSize = sizeof state;
    ASSERT_TRUE(processor->GetDataParameter(549, state, &stateSize));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(messages[i].mId, 549);
        EXPECT_EQ(messages[i].mSize, 320u);
        ASSERT_NE(messages[i].mData, nullptr);
        // Both point at the one buffer that holds the state after the last command.
        EXPECT_EQ(messages[i].mData, messages[0].mData);
        EXPECT_EQ(0, std::memcmp(messages[i].mData, state, sizeof state));
    }
    EXPECT_FLOAT_EQ(state[0], 0.25f);
    EXPECT_FLOAT_EQ(state[1], 0.5f);

    // Messages are handed out once.
    count = -1;
    ASSERT_TRUE(processor->GetOutputMessages(&messages, &count));
    EXPECT_EQ(count, 0);
}

TEST_F(EngineLibrary, MessageTableHoldsAtMostSixtyFour)
{
    ProcessorPtr processor = ReadyProcessor();
    float command[7] = {};
    for (int i = 0; i < 70; ++i) {
        uint32_t size = sizeof command;
        EXPECT_TRUE(processor->SetDataParameter(534, command, &size));
    }
    OutputMessage* messages = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(processor->GetOutputMessages(&messages, &count));
    EXPECT_EQ(count, 64);
}

// ---------------------------------------------------------------------------------------------
// MIDI queue and the other operations.
// ---------------------------------------------------------------------------------------------

TEST_F(EngineLibrary, MidiQueueTakes254EventsPerBlock)
{
    ProcessorPtr processor = ReadyProcessor();
    const uint8_t noteOn[3] = {0x90, 60, 100};
    EXPECT_TRUE(processor->BeginEvents());
    for (int i = 0; i < 254; ++i) {
        ASSERT_TRUE(processor->PushMidiEvent(noteOn)) << i;
    }
    EXPECT_FALSE(processor->PushMidiEvent(noteOn)) << "the 255th event";
    EXPECT_FALSE(processor->PushMidiEvent(noteOn));
    // Process does not empty the queue; only BeginEvents does.
    Block block(48);
    EXPECT_TRUE(processor->Process(&block.record));
    EXPECT_FALSE(processor->PushMidiEvent(noteOn));
    EXPECT_TRUE(processor->BeginEvents());
    EXPECT_TRUE(processor->PushMidiEvent(noteOn));
    EXPECT_FALSE(processor->PushMidiEvent(nullptr));
}

TEST_F(EngineLibrary, OperationsWithoutARole)
{
    ProcessorPtr processor = ReadyProcessor();
    Block block(48);
    EXPECT_FALSE(processor->ProcessV1(&block.record));
    EXPECT_FALSE(processor->ProcessV2(&block.record));
    EXPECT_FALSE(processor->ProcessV3(&block.record));
    EXPECT_FALSE(processor->ProcessV4(&block.record));
    EXPECT_FALSE(processor->ProcessV6(&block.record));
    EXPECT_EQ(block.left[0], 1.0f) << "the older process operations touch nothing";
    EXPECT_TRUE(processor->Reserved1());
    EXPECT_TRUE(processor->Reserved2());
    EXPECT_TRUE(processor->Reserved3());
    EXPECT_FALSE(processor->Reserved4());
    EXPECT_TRUE(processor->EndParameters());
    processor->NotifyCacheEnter();
    processor->NotifyCacheLeave();
    EngineMidiEvent* events = reinterpret_cast<EngineMidiEvent*>(0x10);
    int32_t count = 3;
    EXPECT_TRUE(processor->GetOutputEvents(&events, &count));
    EXPECT_EQ(events, reinterpret_cast<EngineMidiEvent*>(0x10));
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(processor->ReleaseModules());
    EXPECT_TRUE(processor->Release());
    // Still usable after its resources were released.
    EXPECT_TRUE(processor->Process(&block.record));
}

// ---------------------------------------------------------------------------------------------
// Sample rates and blocks.
// ---------------------------------------------------------------------------------------------

TEST_F(EngineLibrary, ControlBlockSizes)
{
    ProcessorPtr processor = NewProcessor();
    const std::pair<float, uint32_t> cases[] = {
        {22050.0f, 44},  {44100.0f, 44},  {48000.0f, 48},   {88200.0f, 88},  {96000.0f, 96},
        {176400.0f, 176}, {192000.0f, 192}, {352800.0f, 192}, {384000.0f, 192}, {0.0f, 44},
        {-48000.0f, 44}, {kNaN, 44}, {std::numeric_limits<float>::infinity(), 192},
    };
    for (const auto& [rate, size] : cases) {
        EXPECT_EQ(processor->GetControlBlockSize(rate), size) << rate;
    }
}

TEST_F(EngineLibrary, SampleRatesOutsideTheAdvertisedRangeAreRefused)
{
    const std::pair<float, bool> cases[] = {
        {44100.0f, true}, {48000.0f, true},  {96000.0f, true},  {192000.0f, true}, {352800.0f, true},
        {384000.0f, true}, {22050.0f, false}, {44099.0f, false}, {384001.0f, false}, {kNaN, false},
    };
    for (const auto& [rate, accepted] : cases) {
        ProcessorPtr processor = NewProcessor();
        ASSERT_TRUE(processor->Init(nullptr, nullptr, 0));
        float value = rate;
        EXPECT_EQ(processor->SetSampleRate(&value), accepted) << rate;
    }
    ProcessorPtr processor = NewProcessor();
    EXPECT_FALSE(processor->SetSampleRate(nullptr));
}

TEST_F(EngineLibrary, ProcessBeforeAnySampleRateIsSilentAndTrue)
{
    ProcessorPtr processor = NewProcessor();
    ASSERT_TRUE(processor->Init(nullptr, nullptr, 0));
    Block block(48);
    EXPECT_TRUE(processor->Process(&block.record));
    EXPECT_TRUE(block.IsSilent());
}

TEST_F(EngineLibrary, RefusedRateAfterAnAcceptedOneSilencesTheEngine)
{
    ProcessorPtr processor = ReadyProcessor();
    float rate = 22050.0f;
    EXPECT_FALSE(processor->SetSampleRate(&rate));
    const uint8_t noteOn[3] = {0x90, 60, 127};
    for (int i = 0; i < 200; ++i) {
        processor->BeginEvents();
        if (i == 0) {
            processor->PushMidiEvent(noteOn);
        }
        Block block(44);
        EXPECT_TRUE(processor->Process(&block.record));
        ASSERT_TRUE(block.IsSilent()) << "block " << i;
    }
}

TEST_F(EngineLibrary, MalformedBlockRecordsAreRefused)
{
    ProcessorPtr processor = ReadyProcessor();
    EXPECT_FALSE(processor->Process(nullptr));
    Block noOutputs(48);
    noOutputs.record.mOutputs = nullptr;
    EXPECT_FALSE(processor->Process(&noOutputs.record));
    Block oneOutput(48);
    oneOutput.outputs[1] = nullptr;
    EXPECT_FALSE(processor->Process(&oneOutput.record));
    Block negative(48);
    negative.record.mNbSamples = -1;
    EXPECT_FALSE(processor->Process(&negative.record));
    // An empty block is the instrument's business; it must only not touch the buffers.
    Block empty(0);
    processor->Process(&empty.record);
}

// Blocks longer than the instrument's own buffers (512 frames) must neither overrun them nor
// write past the frames of the block.
TEST_F(EngineLibrary, LongBlocksStayInsideTheirBuffers)
{
    ProcessorPtr processor = ReadyProcessor();
    const uint8_t noteOn[3] = {0x90, 60, 127};
    for (uint32_t frames : {511u, 512u, 513u, 1500u, 4096u}) {
        processor->BeginEvents();
        processor->PushMidiEvent(noteOn);
        Block block(frames + 16, 7.0f);
        block.record.mNbSamples = static_cast<int32_t>(frames);
        processor->Process(&block.record);
        for (uint32_t i = frames; i < frames + 16; ++i) {
            ASSERT_EQ(block.left[i], 7.0f) << frames;
            ASSERT_EQ(block.right[i], 7.0f) << frames;
        }
        for (uint32_t i = 0; i < frames; ++i) {
            ASSERT_TRUE(std::isfinite(block.left[i]) && std::isfinite(block.right[i])) << frames;
        }
    }
}

TEST_F(EngineLibrary, ExternalInputIsOptional)
{
    ProcessorPtr processor = ReadyProcessor();
    std::vector<float> inLeft(48, 0.25f), inRight(48, 0.25f);
    float* inputs[2] = {inLeft.data(), inRight.data()};
    Block withInput(48);
    withInput.record.mAuxInputs = inputs;
    withInput.record.mNbAuxInputs = 2;
    EXPECT_TRUE(processor->Process(&withInput.record));
    float* halfInputs[2] = {inLeft.data(), nullptr};
    Block halfInput(48);
    halfInput.record.mAuxInputs = halfInputs;
    EXPECT_TRUE(processor->Process(&halfInput.record));
}

TEST_F(EngineLibrary, DenormalModeIsRestoredAfterProcess)
{
    ProcessorPtr processor = ReadyProcessor();
    const unsigned int saved = _mm_getcsr();
    const unsigned int withoutFlush = saved & ~(0x8000u | 0x0040u);
    _mm_setcsr(withoutFlush);
    Block block(48);
    EXPECT_TRUE(processor->Process(&block.record));
    EXPECT_EQ(_mm_getcsr(), withoutFlush);
    _mm_setcsr(saved);
}

// The first block asks for the first module order, which the scheduler's worker computes; until
// an order is in place no scheduled module runs, so the engine is silent. FinishAsyncLoad takes
// the order over once it is ready (no block runs meanwhile that could take it, unless the first
// block itself already did), and then a key sounds.
TEST_F(EngineLibrary, NewModuleOrderIsTakenOver)
{
    std::string error;
    std::vector<Volmane::TestHost::PatchValue> patch;
    ASSERT_TRUE(Volmane::TestHost::ReadPatchFile(std::string(HALVERNV_SOURCE_DIR) + "/tools/testhost/patches/basic.patch",
                                                 patch, error))
        << error;
    EngineHost host;
    ASSERT_TRUE(host.Load(HALVERNV_PROCESSOR_PATH, error)) << error;
    ASSERT_TRUE(host.CreateProcessor(error)) << error;
    ASSERT_TRUE(host.SetSampleRate(48000.0f, error)) << error;
    ASSERT_TRUE(host.ApplyPatch(patch, error)) << error;
    IProcessor_V9* processor = host.GetProcessor();
    EXPECT_FALSE(processor->IsAsyncLoadPending()) << "nothing asked for before the first block";
    EXPECT_FALSE(processor->FinishAsyncLoad());

    const uint32_t frames = host.GetBlockSize();
    std::vector<float> left(frames), right(frames);
    ASSERT_TRUE(host.ProcessBlock({}, left.data(), right.data(), frames));
    const bool takenByTheBlock = !processor->IsAsyncLoadPending();
    if (!takenByTheBlock) {
        EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float x) { return x == 0.0f; }))
            << "modules ran before any order was in place";
    }
    bool taken = takenByTheBlock;
    for (int i = 0; i < 20000 && !taken; ++i) { // a hang guard of 20 s
        taken = processor->FinishAsyncLoad();
        if (!taken) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_TRUE(taken);
    EXPECT_FALSE(processor->IsAsyncLoadPending());
    EXPECT_FALSE(processor->FinishAsyncLoad()) << "the same order taken twice";

    float peak = 0.0f;
    for (uint32_t b = 0; b < 48000 / 4 / frames; ++b) {
        std::vector<std::array<uint8_t, 3>> midi;
        if (b == 0) {
            midi.push_back({0x90, 57, 100});
        }
        ASSERT_TRUE(host.ProcessBlock(midi, left.data(), right.data(), frames));
        for (float x : left) {
            peak = std::max(peak, std::fabs(x));
        }
    }
    EXPECT_GT(peak, 0.01f) << "the key is not heard: the order is not in place";
}

TEST_F(EngineLibrary, FourProcessorsFromFourThreads)
{
    std::vector<std::thread> threads;
    std::array<bool, 4> ok{};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &ok] {
            ProcessorPtr processor(static_cast<IProcessor_V9*>(sHost->GetFactory()->CreateProcessor()));
            if (!processor || !processor->Init(nullptr, nullptr, 0)) {
                return;
            }
            float rate = 48000.0f * static_cast<float>(t + 1);
            bool good = processor->SetSampleRate(&rate);
            const uint32_t frames = processor->GetControlBlockSize(rate);
            const uint8_t noteOn[3] = {0x90, static_cast<uint8_t>(48 + t), 100};
            for (int i = 0; i < 100 && good; ++i) {
                processor->BeginEvents();
                if (i == 0) {
                    processor->PushMidiEvent(noteOn);
                }
                Block block(frames);
                good = processor->Process(&block.record);
            }
            ok[t] = good;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < 4; ++t) {
        EXPECT_TRUE(ok[t]) << "thread " << t;
    }
}

// Fundamental of a steady stretch by autocorrelation (lags for 60 Hz to 1500 Hz); 0 when the
// stretch is silent.
double EstimatePitch(const std::vector<float>& inSignal, size_t inStart, size_t inLength, double inRate)
{
    if (inStart + inLength > inSignal.size()) {
        return 0.0;
    }
    const float* x = inSignal.data() + inStart;
    double energy = 0.0;
    for (size_t i = 0; i < inLength; ++i) {
        energy += static_cast<double>(x[i]) * x[i];
    }
    if (energy < 1e-9 * static_cast<double>(inLength)) {
        return 0.0;
    }
    const auto minLag = static_cast<size_t>(inRate / 1500.0);
    const auto maxLag = static_cast<size_t>(inRate / 60.0);
    const size_t window = inLength - maxLag - 2;
    std::vector<double> r(maxLag + 2, 0.0);
    double best = -1.0;
    size_t bestLag = 0;
    for (size_t lag = minLag; lag <= maxLag + 1; ++lag) {
        double sum = 0.0;
        for (size_t i = 0; i < window; ++i) {
            sum += static_cast<double>(x[i]) * x[i + lag];
        }
        r[lag] = sum;
    }
    for (size_t lag = minLag + 1; lag <= maxLag; ++lag) {
        if (r[lag] > best) {
            best = r[lag];
            bestLag = lag;
        }
    }
    // The first lag whose peak reaches 90 % of the best avoids picking a multiple of the period.
    for (size_t lag = minLag + 1; lag <= maxLag; ++lag) {
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            bestLag = lag;
            break;
        }
    }
    const double a = r[bestLag - 1], b = r[bestLag], c = r[bestLag + 1];
    const double denominator = a - 2.0 * b + c;
    const double shift = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return inRate / (static_cast<double>(bestLag) + shift);
}

TEST(PitchEstimator, FindsTheFundamentalOfARichTone)
{
    for (double rate : {48000.0, 384000.0}) {
        std::vector<float> tone(static_cast<size_t>(0.2 * rate));
        for (size_t i = 0; i < tone.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            tone[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 220.0 * t) + 0.4 * std::sin(2 * M_PI * 440.0 * t) +
                                         0.3 * std::sin(2 * M_PI * 660.0 * t + 1.0));
        }
        EXPECT_NEAR(EstimatePitch(tone, 0, static_cast<size_t>(0.1 * rate), rate), 220.0, 0.5) << rate;
    }
    EXPECT_EQ(EstimatePitch(std::vector<float>(48000, 0.0f), 0, 4800, 48000.0), 0.0);
}

// The modules run at the host's real rate at every rate the engine accepts, so a held note of
// the test host's basic patch has the same pitch at 44.1, 48, 96, 192, 352.8 and 384 kHz: key 57
// is A3 at concert pitch, and every rate lands within 0.5 % of 220 Hz (so within 1 % of each
// other). One test per rate, so they run side by side.
class EnginePitch : public ::testing::TestWithParam<float> {};

TEST_P(EnginePitch, HeldNoteHasTheSamePitchAtEveryAcceptedRate)
{
    const float rate = GetParam();
    std::vector<Volmane::TestHost::PatchValue> patch;
    std::string error;
    ASSERT_TRUE(Volmane::TestHost::ReadPatchFile(std::string(HALVERNV_SOURCE_DIR) + "/tools/testhost/patches/basic.patch",
                                                 patch, error))
        << error;
    // Without the reverb the measured stretch holds the voice alone.
    patch.push_back({50, 0.0f});
    EngineHost host;
    ASSERT_TRUE(host.Load(HALVERNV_PROCESSOR_PATH, error)) << error;
    ASSERT_TRUE(host.CreateProcessor(error)) << error;
    ASSERT_TRUE(host.SetSampleRate(rate, error)) << error;
    ASSERT_TRUE(host.ApplyPatch(patch, error)) << error;
    ASSERT_TRUE(host.SettleModuleOrder(10.0, error)) << error;
    std::vector<float> left, right;
    ASSERT_TRUE(host.Render({{0.0, 57, 110, 2000.0}}, 0.5, left, right, error)) << error;
    const double pitch = EstimatePitch(left, static_cast<size_t>(0.38 * rate), static_cast<size_t>(0.1 * rate), rate);
    ASSERT_GT(pitch, 0.0) << rate << " Hz: the note is silent";
    EXPECT_NEAR(pitch / 220.0, 1.0, 0.005) << rate << " Hz: " << pitch << " Hz";
}

INSTANTIATE_TEST_SUITE_P(AcceptedRates, EnginePitch,
                         ::testing::Values(44100.0f, 48000.0f, 96000.0f, 192000.0f, 352800.0f, 384000.0f),
                         [](const ::testing::TestParamInfo<float>& inInfo) {
                             return std::to_string(static_cast<int>(inInfo.param)) + "Hz";
                         });

} // namespace
