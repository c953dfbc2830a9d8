// The engine interface is a binary contract between two separately built libraries: these tests
// check that every operation sits in its table position and that calls made through any of the
// older interface levels reach the right operation of a level-9 implementation.

#include "processorsdk/ProcessorInterface.h"
#include "processorsdk/tools/OutputPacketManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Volmane::Processor;

namespace {

std::vector<int> gCalls; // operation numbers in the order they ran

// A level-9 processor whose every operation only records its own number.
class RecordingProcessor final : public IProcessor_V9 {
public:
    RecordingProcessor() : IProcessor_V9(new Info_V6) {
        mInfo->mParameterNumber = 891;
        mInfo->mNbOutputs = 2;
        mInfo->mBlockSize = 32;
        mInfo->mInterfaceLevel = 9;
        mInfo->mNbAuxInputs = 2;
    }
    ~RecordingProcessor() override { gCalls.push_back(14); }

    const Info& GetInfo() override { return Hit(1), *mInfo; }
    bool ProcessV1(const ProcessBlock*) override { return Hit(2); }
    bool SetSampleRate(const float*) override { return Hit(3); }
    bool Init(IProcessorHandler* inHandler, void*, uint32_t) override {
        mHandler = inHandler;
        return Hit(4);
    }
    bool Release() override { return Hit(5); }
    bool Reserved1() override { return Hit(6); }
    bool Reserved2() override { return Hit(7); }
    bool GetParameter(uint32_t, float*) override { return Hit(8); }
    bool SetParameter(uint32_t, float) override { return Hit(9); }
    bool GetDataParameter(uint32_t, void*, uint32_t*) override { return Hit(10); }
    bool SetDataParameter(uint32_t, const void*, uint32_t*) override { return Hit(11); }
    bool FillParameterInfo(uint32_t, ParameterInfo*) override { return Hit(12); }
    bool GetParameterInfo(uint32_t, uint32_t*, ParameterInfo*) override { return Hit(13); }
    int32_t GetInterfaceLevel() override { return Hit(15), 15; }
    int32_t GetParameterCount() override { return Hit(16), 16; }
    bool ProcessV2(const ProcessBlock*) override { return Hit(17); }
    bool PushMidiEvent(const uint8_t*) override { return Hit(18); }
    bool Reserved3() override { return Hit(19); }
    bool ReleaseModules() override { return Hit(20); }
    bool Reserved4() override { return Hit(21); }
    bool BeginEvents() override { return Hit(22); }
    bool EndParameters() override { return Hit(23); }
    bool GetOutputParameters(OutputParameter**, int32_t*) override { return Hit(24); }
    bool GetOutputMessages(OutputMessage**, int32_t*) override { return Hit(25); }
    bool GetOutputEvents(EngineMidiEvent**, int32_t*) override { return Hit(26); }
    uint32_t GetControlBlockSize(float) override { return Hit(27), 27u; }
    bool ProcessV3(const ProcessBlock*) override { return Hit(28); }
    bool ProcessV4(const ProcessBlock*) override { return Hit(29); }
    int32_t GetBlockSize() override { return Hit(30), 30; }
    int32_t GetExtraBlockSize() override { return Hit(31), 31; }
    bool ProcessV6(const ProcessBlock*) override { return Hit(32); }
    void NotifyCacheEnter() override { Hit(33); }
    void NotifyCacheLeave() override { Hit(34); }
    Info_V5* GetInfoV5() override { return Hit(35), mInfo; }
    bool IsAsyncLoadPending() override { return Hit(36); }
    bool FinishAsyncLoad() override { return Hit(37); }
    bool Process(const ProcessBlock*) override { return Hit(38); }
    Info_V6* GetInfoV6() override { return Hit(39), mInfo; }

private:
    static bool Hit(int inOperation) {
        gCalls.push_back(inOperation);
        return true;
    }
};

// Table entry of a virtual operation, from the Itanium representation of a pointer to a virtual
// member function (1 + byte offset into the table).
template <class F>
size_t EntryOf(F inMember) {
    struct Representation {
        uintptr_t mPointer;
        ptrdiff_t mAdjust;
    };
    static_assert(sizeof(F) == sizeof(Representation));
    Representation rep;
    std::memcpy(&rep, &inMember, sizeof rep);
    EXPECT_EQ(rep.mPointer & 1u, 1u) << "not a virtual operation";
    EXPECT_EQ(rep.mAdjust, 0);
    return (rep.mPointer - 1) / sizeof(void*);
}

// Operation n (1-based, as numbered in the header) lives in table entry n - 1 before the
// destructor and in entry n after it (the destructor takes entries 13 and 14).
size_t EntryForOperation(int inOperation) {
    return inOperation < 14 ? static_cast<size_t>(inOperation - 1) : static_cast<size_t>(inOperation);
}

void* const* TableOf(const void* inObject) {
    void* const* table;
    std::memcpy(&table, inObject, sizeof table);
    return table;
}

class ProcessorInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override { gCalls.clear(); }
};

TEST_F(ProcessorInterfaceTest, EveryOperationSitsInItsTableEntry) {
    const std::vector<std::pair<int, size_t>> entries = {
        {1, EntryOf(&IProcessor::GetInfo)},
        {2, EntryOf(&IProcessor::ProcessV1)},
        {3, EntryOf(&IProcessor::SetSampleRate)},
        {4, EntryOf(&IProcessor::Init)},
        {5, EntryOf(&IProcessor::Release)},
        {6, EntryOf(&IProcessor::Reserved1)},
        {7, EntryOf(&IProcessor::Reserved2)},
        {8, EntryOf(&IProcessor::GetParameter)},
        {9, EntryOf(&IProcessor::SetParameter)},
        {10, EntryOf(&IProcessor::GetDataParameter)},
        {11, EntryOf(&IProcessor::SetDataParameter)},
        {12, EntryOf(&IProcessor::FillParameterInfo)},
        {13, EntryOf(&IProcessor::GetParameterInfo)},
        {15, EntryOf(&IProcessor_V2::GetInterfaceLevel)},
        {16, EntryOf(&IProcessor_V2::GetParameterCount)},
        {17, EntryOf(&IProcessor_V2::ProcessV2)},
        {18, EntryOf(&IProcessor_V2::PushMidiEvent)},
        {19, EntryOf(&IProcessor_V2::Reserved3)},
        {20, EntryOf(&IProcessor_V2::ReleaseModules)},
        {21, EntryOf(&IProcessor_V2::Reserved4)},
        {22, EntryOf(&IProcessor_V2::BeginEvents)},
        {23, EntryOf(&IProcessor_V2::EndParameters)},
        {24, EntryOf(&IProcessor_V2::GetOutputParameters)},
        {25, EntryOf(&IProcessor_V2::GetOutputMessages)},
        {26, EntryOf(&IProcessor_V2::GetOutputEvents)},
        {27, EntryOf(&IProcessor_V2::GetControlBlockSize)},
        {28, EntryOf(&IProcessor_V3::ProcessV3)},
        {29, EntryOf(&IProcessor_V4::ProcessV4)},
        {30, EntryOf(&IProcessor_V5::GetBlockSize)},
        {31, EntryOf(&IProcessor_V5::GetExtraBlockSize)},
        {32, EntryOf(&IProcessor_V6::ProcessV6)},
        {33, EntryOf(&IProcessor_V6::NotifyCacheEnter)},
        {34, EntryOf(&IProcessor_V6::NotifyCacheLeave)},
        {35, EntryOf(&IProcessor_V6::GetInfoV5)},
        {36, EntryOf(&IProcessor_V7::IsAsyncLoadPending)},
        {37, EntryOf(&IProcessor_V7::FinishAsyncLoad)},
        {38, EntryOf(&IProcessor_V8::Process)},
        {39, EntryOf(&IProcessor_V9::GetInfoV6)},
    };
    for (const auto& [operation, entry] : entries) {
        EXPECT_EQ(entry, EntryForOperation(operation)) << "operation " << operation;
    }

    EXPECT_EQ(EntryOf(&IProcessorFactory::GetInterfaceVersion), 0u);
    EXPECT_EQ(EntryOf(&IProcessorFactory::CreateProcessor), 1u);
    EXPECT_EQ(EntryOf(&IProcessorHandler::Log), 0u);
    EXPECT_EQ(EntryOf(&IProcessorHandler::Dump), 1u);
}

TEST_F(ProcessorInterfaceTest, CallsThroughOlderLevelsReachTheRightOperation) {
    auto* engine = new RecordingProcessor;
    IProcessor* v1 = engine;
    IProcessor_V2* v2 = engine;
    IProcessor_V6* v6 = engine;
    IProcessor_V7* v7 = engine;
    IProcessor_V8* v8 = engine;
    uint8_t bytes[3] = {0x90, 60, 100};
    float rate = 48000.0f;
    float value = 0.0f;
    uint32_t size = 0;
    uint32_t id = 0;
    ParameterInfo info;
    OutputParameter* packets = nullptr;
    OutputMessage* messages = nullptr;
    EngineMidiEvent* events = nullptr;
    int32_t count = 0;
    VolmaneProcessData block;

    // The plug-in's order of calls: set-up, then one sub-block.
    v1->GetInfo();
    v1->Init(nullptr, nullptr, 0);
    v1->GetParameterInfo(0, &id, &info);
    v2->GetControlBlockSize(rate);
    v1->SetSampleRate(&rate);
    v2->BeginEvents();
    v1->SetParameter(3, 0.5f);
    v2->EndParameters();
    v2->PushMidiEvent(bytes);
    v8->Process(&block);
    v2->GetOutputParameters(&packets, &count);
    v2->GetOutputMessages(&messages, &count);
    v2->GetOutputEvents(&events, &count);
    v7->IsAsyncLoadPending();
    v7->FinishAsyncLoad();
    v6->GetInfoV5();
    engine->GetInfoV6();
    v1->GetParameter(3, &value);
    v1->GetDataParameter(549, nullptr, &size);
    v1->SetDataParameter(534, nullptr, &size);
    v1->FillParameterInfo(0, &info);
    v2->GetInterfaceLevel();
    v2->GetParameterCount();
    v6->NotifyCacheEnter();
    v6->NotifyCacheLeave();
    v2->ReleaseModules();
    v1->Release();
    delete v1; // the deleting destructor through the oldest level

    const std::vector<int> expected = {1,  4,  13, 27, 3,  22, 9,  23, 18, 38, 24, 25, 26, 36,
                                       37, 35, 39, 8,  10, 11, 12, 15, 16, 33, 34, 20, 5,  14};
    EXPECT_EQ(gCalls, expected);
}

TEST_F(ProcessorInterfaceTest, RawTableEntriesRunTheNumberedOperation) {
    // What a plug-in built with another compiler of the same ABI does: index the table directly.
    auto* engine = new RecordingProcessor;
    void* const* table = TableOf(static_cast<IProcessor*>(engine));

    using Int32Op = int32_t (*)(IProcessor*);
    using BoolOp = bool (*)(IProcessor*);
    using VoidOp = void (*)(IProcessor*);
    using PointerOp = void* (*)(IProcessor*);
    IProcessor* self = engine;

    EXPECT_EQ(reinterpret_cast<Int32Op>(table[15])(self), 15);
    EXPECT_EQ(reinterpret_cast<Int32Op>(table[16])(self), 16);
    EXPECT_TRUE(reinterpret_cast<BoolOp>(table[EntryForOperation(6)])(self));
    EXPECT_TRUE(reinterpret_cast<BoolOp>(table[EntryForOperation(22)])(self));
    EXPECT_EQ(reinterpret_cast<Int32Op>(table[30])(self), 30);
    reinterpret_cast<VoidOp>(table[33])(self);
    EXPECT_EQ(reinterpret_cast<PointerOp>(table[35])(self), static_cast<void*>(static_cast<Info_V5*>(engine->mInfo)));
    EXPECT_EQ(reinterpret_cast<PointerOp>(table[39])(self), static_cast<void*>(engine->mInfo));
    // Entry 14 is the deleting destructor: it runs the destructor and frees the object.
    reinterpret_cast<VoidOp>(table[14])(self);

    EXPECT_EQ(gCalls, (std::vector<int>{15, 16, 6, 22, 30, 33, 35, 39, 14}));
}

TEST_F(ProcessorInterfaceTest, InfoPartLiesBehindTheRecordTablePointer) {
    RecordingProcessor engine;
    const Info& info = engine.GetInfo();
    const auto* record = reinterpret_cast<const unsigned char*>(engine.GetInfoV6());
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&info), record + 8);

    // The plug-in reads the fields counted from the start of the Info part.
    int32_t fields[9];
    std::memcpy(fields, &info, sizeof fields);
    EXPECT_EQ(fields[0], 891);
    EXPECT_EQ(fields[1], 2);
    EXPECT_EQ(fields[4], 32);
    EXPECT_EQ(fields[5], 9) << "the level is the sixth field";
    EXPECT_EQ(fields[6], 2);
    float range[2];
    std::memcpy(range, reinterpret_cast<const unsigned char*>(&info) + 36, sizeof range);
    EXPECT_EQ(range[0], 44100.0f);
    EXPECT_EQ(range[1], 384000.0f);
    EXPECT_EQ(static_cast<const Info_V2&>(info).mInterfaceLevel, 9);
}

TEST_F(ProcessorInterfaceTest, OlderRecordsStartAtTheirLevels) {
    RecordingProcessor engine;
    EXPECT_EQ(engine.mInfoLevel3.mInterfaceLevel, 3);
    EXPECT_EQ(engine.mInfoLevel4.mInterfaceLevel, 4);
    EXPECT_EQ(engine.mInfoLevel5.mInterfaceLevel, 5);
    for (const Info_V2* record : {static_cast<const Info_V2*>(&engine.mInfoLevel3),
                                  static_cast<const Info_V2*>(&engine.mInfoLevel4),
                                  static_cast<const Info_V2*>(&engine.mInfoLevel5)}) {
        EXPECT_EQ(record->mBlockSize, 32);
        EXPECT_EQ(record->mParameterNumber, 0);
        EXPECT_EQ(record->mNbOutputs, 0);
    }
    EXPECT_EQ(engine.mHandler, nullptr);
}

TEST_F(ProcessorInterfaceTest, FactoryTextsAreBoundedAndInterfaceVersionIsNine) {
    class Factory final : public IProcessorFactory {
    public:
        explicit Factory(const std::string& inName) {
            SetText(mVersion, "?.?.?");
            SetText(mVendor, "Volmane");
            SetText(mName, inName.c_str());
        }
        IProcessor* CreateProcessor() override { return new RecordingProcessor; }
    };

    Factory factory("Halvern V");
    IProcessorFactory& base = factory;
    EXPECT_EQ(base.GetInterfaceVersion(), 9);
    EXPECT_STREQ(base.mVersion, "?.?.?");
    EXPECT_STREQ(base.mVendor, "Volmane");
    EXPECT_STREQ(base.mName, "Halvern V");

    Factory longName(std::string(300, 'x'));
    EXPECT_EQ(std::strlen(longName.mName), 255u);
    EXPECT_STREQ(longName.mVendor, "Volmane") << "a long text never spills into the next field";

    IProcessor* processor = base.CreateProcessor();
    ASSERT_NE(processor, nullptr);
    delete processor;
}

TEST_F(ProcessorInterfaceTest, ParameterInfoDefaultsAreTheCallerPresets) {
    ParameterInfo info;
    EXPECT_EQ(info.mName[0], '\0');
    EXPECT_EQ(info.mMinValue, 0.0f);
    EXPECT_EQ(info.mMaxValue, 1.0f);
    EXPECT_EQ(info.mValueCount, 0);
    EXPECT_EQ(info.mKind, eValueParameter);
    EXPECT_EQ(info.mDataSize, 0u);
}

TEST(OutputPacketManagerTest, HoldsSixteenPacketsAndEmptiesOnTake) {
    OutputPacketManager packets;
    OutputParameter* list = reinterpret_cast<OutputParameter*>(1);
    int32_t count = -1;
    packets.Take(&list, &count);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(packets.GetPackets()[0].mIndex, static_cast<uint32_t>(-1));

    for (uint32_t i = 0; i < OutputPacketManager::kCapacity; ++i) {
        EXPECT_TRUE(packets.Push(600 + i, 0.25f));
    }
    EXPECT_FALSE(packets.Push(626, 1.0f)) << "the seventeenth packet is dropped";
    EXPECT_TRUE(packets.IsFull());

    packets.Take(&list, &count);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(list[0].mIndex, 600u);
    EXPECT_EQ(list[15].mIndex, 615u);
    EXPECT_EQ(list[15].mOffset, 0u);
    EXPECT_EQ(list[15].mValue, 0.25f);

    packets.Take(&list, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(packets.Push(626, 0.5f)) << "room again after the take";
}

} // namespace
