// The gravity generator seen through the engine library, loaded with dlopen like a host: editor
// commands come back as the layout message, stored layouts are restored, and the generator
// runs and keeps its outputs in range whatever the host and the editor send.

#include "tools/testhost/EngineHost.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Volmane::Processor;
using Volmane::TestHost::EngineHost;

namespace {

constexpr uint32_t kGuiCommand = 534;
constexpr uint32_t kGravityState = 549;
constexpr uint32_t kFirstGravity = 532; // "ProjectileX"; the generator's parameters follow in order
constexpr uint32_t kLastGravity = 562;
constexpr uint32_t kLayoutFloats = 80;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Layout = std::array<float, kLayoutFloats>;

class GravityThroughTheLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(mHost.Load(HALVERNV_PROCESSOR_PATH, error)) << error;
        ASSERT_TRUE(mHost.CreateProcessor(error)) << error;
        ASSERT_TRUE(mHost.SetSampleRate(48000.0f, error)) << error;
        mProcessor = mHost.GetProcessor();
        const uint32_t frames = mHost.GetBlockSize();
        mLeft.assign(frames, 0.0f);
        mRight.assign(frames, 0.0f);
        mOutputs[0] = mLeft.data();
        mOutputs[1] = mRight.data();
        mBlock.mOutputs = mOutputs;
        mBlock.mNbOutputs = 2;
        mBlock.mNbSamples = static_cast<int32_t>(frames);
        mBlock.mBlockInfoV3.mTempo = 120.0f;
        mBlock.mBlockInfoV3.mPlaying = 1;
    }

    bool Command(const std::array<float, 7>& inCommand)
    {
        uint32_t size = sizeof(float) * 7;
        return mProcessor->SetDataParameter(kGuiCommand, inCommand.data(), &size);
    }
    Layout ReadLayout()
    {
        Layout layout{};
        uint32_t size = sizeof(layout);
        EXPECT_TRUE(mProcessor->GetDataParameter(kGravityState, layout.data(), &size));
        EXPECT_EQ(size, sizeof(layout));
        return layout;
    }
    // The messages handed out since the last call.
    std::vector<OutputMessage> TakeMessages()
    {
        OutputMessage* list = nullptr;
        int32_t count = -1;
        EXPECT_TRUE(mProcessor->GetOutputMessages(&list, &count));
        return count > 0 ? std::vector<OutputMessage>(list, list + count) : std::vector<OutputMessage>{};
    }
    bool ProcessOne()
    {
        mProcessor->BeginEvents();
        mProcessor->EndParameters();
        if (mProcessor->IsAsyncLoadPending()) {
            mProcessor->FinishAsyncLoad();
        }
        return mProcessor->Process(&mBlock);
    }
    // Blocks until the scheduler's first module order is in use (the generator runs only then).
    bool WaitForTheModuleOrder()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
            if (!ProcessOne()) {
                return false;
            }
            if (i > 4 && !mProcessor->IsAsyncLoadPending()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    float Get(uint32_t inIndex)
    {
        float value = kNaN;
        EXPECT_TRUE(mProcessor->GetParameter(inIndex, &value));
        return value;
    }

    EngineHost mHost;
    IProcessor_V9* mProcessor = nullptr;
    std::vector<float> mLeft, mRight;
    float* mOutputs[2] = {};
    VolmaneProcessData mBlock;
};

TEST_F(GravityThroughTheLibrary, EachCommandHandsOutTheLayoutOnce)
{
    struct Case {
        const char* what;
        std::array<float, 7> command;
        std::vector<std::pair<uint32_t, float>> changes; // floats of the layout the command sets
    };
    // x arrives in half field units and is kept in field units.
    const Case cases[] = {
        {"wormhole 5, mouth 1", {5, 1, 1, 0.1f, 0.2f, 0.3f, 0.4f}, {{28, 0.2f}, {29, 0.2f}, {30, 0.6f}, {31, 0.4f}}},
        {"planet 9", {9, 2, 0, 0.25f, 0.5f, 0.3f, 0.5f}, {{52, 0.5f}, {53, 0.5f}, {54, 0.6f}, {55, 0.5f}}},
        {"index 9 is no wormhole", {9, 1, 0, 0.9f, 0.9f, 0.9f, 0.9f}, {}},
        {"repeller 12", {12, 3, 0, 0.75f, 0.25f, 0.8f, 0.25f}, {{64, 1.5f}, {65, 0.25f}, {66, 1.6f}, {67, 0.25f}}},
    };
    Layout expected;
    expected.fill(-1.0f);
    EXPECT_EQ(ReadLayout(), expected);
    for (const Case& c : cases) {
        ASSERT_TRUE(Command(c.command)) << c.what;
        for (const auto& [offset, value] : c.changes) {
            expected[offset] = value;
        }
        const std::vector<OutputMessage> messages = TakeMessages();
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_EQ(messages[0].mId, static_cast<int32_t>(kGravityState)) << c.what;
        ASSERT_EQ(messages[0].mSize, 320u) << c.what;
        ASSERT_NE(messages[0].mData, nullptr);
        Layout carried;
        std::memcpy(carried.data(), messages[0].mData, sizeof(carried));
        for (uint32_t i = 0; i < kLayoutFloats; ++i) {
            EXPECT_FLOAT_EQ(carried[i], expected[i]) << c.what << " float " << i;
        }
        EXPECT_EQ(0, std::memcmp(carried.data(), ReadLayout().data(), sizeof(carried))) << c.what;
    }
}

TEST_F(GravityThroughTheLibrary, StoredLayoutsAreRestoredBitForBit)
{
    Layout stored;
    for (uint32_t i = 0; i < kLayoutFloats; ++i) {
        stored[i] = 0.0173f * static_cast<float>(i + 1);
    }
    uint32_t size = sizeof(stored);
    ASSERT_TRUE(mProcessor->SetDataParameter(kGravityState, stored.data(), &size));
    EXPECT_EQ(0, std::memcmp(ReadLayout().data(), stored.data(), sizeof(stored)));
    EXPECT_TRUE(TakeMessages().empty()); // only editor commands answer with the layout

    // A damaged record cannot place points at non-finite coordinates.
    stored[5] = kNaN;
    stored[60] = -kInf;
    size = sizeof(stored);
    ASSERT_TRUE(mProcessor->SetDataParameter(kGravityState, stored.data(), &size));
    const Layout layout = ReadLayout();
    EXPECT_EQ(layout[5], -1.0f);
    EXPECT_EQ(layout[60], -1.0f);
    EXPECT_EQ(layout[4], stored[4]);
}

TEST_F(GravityThroughTheLibrary, RunsAndStaysInRangeUnderCommandsTransportAndTempoChanges)
{
    ASSERT_TRUE(WaitForTheModuleOrder());
    // Free-running, fast, switched on.
    ASSERT_TRUE(mProcessor->SetParameter(kFirstGravity + 3, 0.9f));  // "TrigMode" 2
    ASSERT_TRUE(mProcessor->SetParameter(kFirstGravity + 9, 1.0f));  // "ProjStartSpeed" 4
    ASSERT_TRUE(mProcessor->SetParameter(kFirstGravity + 8, 0.1f));  // "ProjStartAngle"
    ASSERT_TRUE(mProcessor->SetParameter(kFirstGravity + 27, 1.0f)); // "OnOff"
    float lowest = 1.0f;
    float highest = 0.0f;
    for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(ProcessOne());
        lowest = std::min(lowest, Get(kFirstGravity));
        highest = std::max(highest, Get(kFirstGravity));
    }
    EXPECT_EQ(Get(kFirstGravity + 5), 1.0f); // "IsRunning"
    EXPECT_GT(highest - lowest, 0.2f) << "the projectile does not move";

    std::mt19937 random(77);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> wide(-2.0f, 3.0f);
    const float tempos[] = {0.0f, -90.0f, kNaN, kInf, 1e-40f, 1e30f};
    for (int i = 0; i < 6000; ++i) {
        mProcessor->BeginEvents();
        for (int changes = static_cast<int>(random() % 3); changes > 0; --changes) {
            const uint32_t index = kFirstGravity + static_cast<uint32_t>(random() % (kLastGravity - kFirstGravity + 1));
            if (index != kGuiCommand && index != kGravityState) {
                mProcessor->SetParameter(index, unit(random));
            }
        }
        mProcessor->EndParameters();
        if (random() % 10 == 0) {
            std::array<float, 7> command;
            for (float& f : command) {
                f = wide(random);
            }
            command[0] = static_cast<float>(random() % 16);
            command[1] = std::floor(command[0] / 4.0f);
            command[2] = static_cast<float>(random() % 2);
            ASSERT_TRUE(Command(command));
        }
        mBlock.mBlockInfoV3.mTempo = random() % 6 == 0 ? tempos[random() % 6] : 30.0f + 250.0f * unit(random);
        mBlock.mBlockInfoV3.mPlaying = random() % 4 == 0 ? 0 : 1;
        ASSERT_TRUE(mProcessor->Process(&mBlock)) << i;
        for (size_t f = 0; f < mLeft.size(); ++f) {
            ASSERT_TRUE(std::isfinite(mLeft[f]) && std::isfinite(mRight[f])) << i;
        }
        // "ProjectileX", "ProjectileY", "IsRunning", "WormHoleActivated" as the editor reads them.
        for (uint32_t index : {kFirstGravity, kFirstGravity + 1, kFirstGravity + 5, kFirstGravity + 29}) {
            const float value = Get(index);
            ASSERT_TRUE(value >= 0.0f && value <= 1.0f) << index << " " << value << " block " << i;
        }
        for (const OutputMessage& message : TakeMessages()) {
            ASSERT_EQ(message.mId, static_cast<int32_t>(kGravityState));
            ASSERT_EQ(message.mSize, 320u);
        }
        OutputParameter* packets = nullptr;
        int32_t packetCount = 0;
        mProcessor->GetOutputParameters(&packets, &packetCount);
    }
    for (float f : ReadLayout()) {
        EXPECT_TRUE(std::isfinite(f));
    }
}

} // namespace
