// Retries of refused undo steps on the JUCE message thread's timer: a step refused a few times,
// a clear while a retry waits, and a controller destroyed with a retry pending.
#include <gtest/gtest.h>

#include <memory>

#include "jucevolmanelib/src/testtools/JuceTestEnvironment.h"
#include "testsupport/LogCapture.h"
#include "wrapperlib/src/VST3/tests/ControllerTestSupport.h"

using namespace controller_test;
using Volmane::JuceVolmaneLib::TestTools::EnsureJuceGui;
using Volmane::JuceVolmaneLib::TestTools::PumpMessagesUntil;

namespace {

class Listener : public Volmane::JuceVolmaneLib::IUndoSystem::Listener {
public:
    void UndoSystemChanged() override { ++mCalls; }
    int mCalls = 0;
};

class Retries : public testing::Test {
protected:
    Retries()
    {
        EnsureJuceGui();
        MakeTable(mArray, 27, {{"A"}}, {});
        mController = std::make_unique<TestController>(mArray);
        mController->AddUndoListener(&mListener);
    }
    ~Retries() override
    {
        if (mController)
            mController->RemoveUndoListener(&mListener);
    }
    UndoSystem& History() { return mController->GetUndoHistory(); }
    // One step whose undo is refused inRefusals times.
    void AddStep(int inRefusals)
    {
        History().AddLambdaChange([] { return true; },
                                  [this, inRefusals] { return ++mUndoCalls > inRefusals; }, "step");
    }

    InstrumentParamDescArray mArray;
    std::unique_ptr<TestController> mController;
    Listener mListener;
    int mUndoCalls = 0;
};

} // namespace

TEST_F(Retries, AStepRefusedAFewTimesCompletesOnTheTimer)
{
    AddStep(3);
    const int calls = mListener.mCalls;
    History().Undo();
    EXPECT_TRUE(History().IsBusy());
    EXPECT_EQ(mListener.mCalls, calls);
    ASSERT_TRUE(PumpMessagesUntil([this] { return !History().IsBusy(); }));
    EXPECT_EQ(mUndoCalls, 4);
    EXPECT_EQ(History().GetCurrentIndex(), 0);
    EXPECT_EQ(mListener.mCalls, calls + 1);
}

TEST_F(Retries, ClearDuringARetryEndsIt)
{
    AddStep(1000000);
    History().Undo();
    ASSERT_TRUE(PumpMessagesUntil([this] { return mUndoCalls >= 3; }));
    History().Clear();
    EXPECT_FALSE(History().IsBusy());
    EXPECT_FALSE(History().IsRetryPending());
    const int calls = mUndoCalls;
    // Nothing of the old move runs again.
    PumpMessagesUntil([] { return false; }, 200);
    EXPECT_EQ(mUndoCalls, calls);
    EXPECT_EQ(History().GetNumTransactions(), 0u);
}

TEST_F(Retries, AControllerDestroyedWithARetryPending)
{
    AddStep(1000000);
    History().Undo();
    ASSERT_TRUE(PumpMessagesUntil([this] { return mUndoCalls >= 2; }));
    ASSERT_TRUE(History().IsRetryPending());
    mController->RemoveUndoListener(&mListener);
    mController.reset();
    const int calls = mUndoCalls;
    PumpMessagesUntil([] { return false; }, 200);
    EXPECT_EQ(mUndoCalls, calls);
}

TEST_F(Retries, AStepThatNeverSucceedsIsGivenUpWithALine)
{
    testsupport::LogCapture log("LogInRelease 1\ninternal error\n");
    AddStep(1000000);
    History().Undo();
    ASSERT_TRUE(PumpMessagesUntil([this] { return !History().IsBusy(); }, 20000));
    EXPECT_EQ(mUndoCalls, UndoSystem::kMaxRetries + 1);
    EXPECT_EQ(log.With("given up").size(), 1u);
    // The move stopped where the step refused.
    EXPECT_EQ(History().GetCurrentIndex(), 1);
    EXPECT_FALSE(History().IsRetryPending());
}
