// The undo history on its own: the examples of its rules, and seeded random sequences of edits,
// gestures, transactions, moves and clears (with a clock the test advances) against a small
// reference model.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "testsupport/LogCapture.h"
#include "wrapperlib/src/VST3/UndoSystem.h"

using namespace Volmane::WrapperLib;

namespace {

constexpr int64_t kMs = 1'000'000;

// The values the changes act on.
using World = std::map<int, float>;

std::string Text(float inValue)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(inValue));
    return text;
}

// A parameter edit of the test's world; the history merges edits of one parameter.
class WorldChange : public UndoableChange {
public:
    WorldChange(World& ioWorld, int inParam, float inBefore, float inAfter)
        : mWorld(ioWorld), mParam(inParam), mBefore(inBefore), mAfter(inAfter)
    {
        Describe();
    }
    bool Redo() override
    {
        mWorld[mParam] = mAfter;
        return true;
    }
    bool Undo() override
    {
        mWorld[mParam] = mBefore;
        return true;
    }
    bool MergeWith(const UndoableChange& inNext) override
    {
        const auto* next = dynamic_cast<const WorldChange*>(&inNext);
        if (next == nullptr || next->mParam != mParam)
            return false;
        mAfter = next->mAfter;
        Describe();
        return true;
    }
    bool IsNoOp() const override { return mBefore == mAfter; }
    int64_t GetMergeKey() const override { return mParam; }

private:
    void Describe() { mDescription = "p" + std::to_string(mParam) + " : " + Text(mBefore) + " > " + Text(mAfter); }

    World& mWorld;
    int mParam;
    float mBefore;
    float mAfter;
};

// A retry timer the test fires itself.
class ManualTimer : public UndoSystem::RetryTimer {
public:
    bool Start(int32_t inDelayMs, std::function<void()> inCallback) override
    {
        mDelay = inDelayMs;
        mCallback = std::move(inCallback);
        return true;
    }
    void Stop() override { mCallback = nullptr; }
    bool Pending() const { return static_cast<bool>(mCallback); }
    void Fire()
    {
        std::function<void()> callback = std::move(mCallback);
        mCallback = nullptr;
        if (callback)
            callback();
    }
    int32_t mDelay = 0;

private:
    std::function<void()> mCallback;
};

class Listener : public Volmane::JuceVolmaneLib::IUndoSystem::Listener {
public:
    void UndoSystemChanged() override { ++mCalls; }
    int mCalls = 0;
};

// A history with a clock at 10 s and a manual timer.
struct Rig {
    Rig()
    {
        auto timer = std::make_unique<ManualTimer>();
        mTimer = timer.get();
        mUndo = std::make_unique<UndoSystem>([this] { return mNow; }, std::move(timer));
        mUndo->AddListener(&mListener);
    }
    void Advance(int64_t inMs) { mNow += inMs * kMs; }
    void Edit(int inParam, float inValue)
    {
        const float before = mWorld[inParam];
        mWorld[inParam] = inValue;
        mUndo->AddChange(std::make_unique<WorldChange>(mWorld, inParam, before, inValue));
    }
    void BeginGesture(int inParam) { mUndo->AddActiveGesture(static_cast<uint32_t>(inParam)); }
    // What the controller's end of an edit gesture does.
    void EndGesture(int inParam)
    {
        mUndo->RemoveActiveGesture(static_cast<uint32_t>(inParam));
        if (!mUndo->IsGestureJustBegan())
            mUndo->RefreshLastChangeTime();
        mUndo->RemoveEmptyTransactions();
    }

    int64_t mNow = 10'000 * kMs;
    World mWorld;
    ManualTimer* mTimer = nullptr;
    Listener mListener;
    std::unique_ptr<UndoSystem> mUndo;
};

} // namespace

// --- The rules, one example each ------------------------------------------------------------------

TEST(UndoHistory, ANewHistory)
{
    Rig rig;
    EXPECT_EQ(rig.mUndo->GetCurrentIndex(), 0);
    EXPECT_FALSE(rig.mUndo->CanUndo());
    EXPECT_FALSE(rig.mUndo->CanRedo());
    EXPECT_EQ(rig.mUndo->GetTransactionName(0), "Initial State");
    // Beyond the history the name is empty.
    EXPECT_EQ(rig.mUndo->GetTransactionName(1), "");
}

TEST(UndoHistory, SeparateEditsMakeSeparateTransactionsAndANewEditDropsTheRedoTail)
{
    Rig rig;
    for (int param = 0; param < 3; ++param) {
        rig.Edit(param, 0.5f);
        rig.Advance(200);
    }
    EXPECT_EQ(rig.mUndo->GetNumTransactions(), 3u);
    EXPECT_EQ(rig.mUndo->GetTransactionName(2), "p1 : 0.00 > 0.50");
    EXPECT_EQ(rig.mListener.mCalls, 3);
    rig.mUndo->Undo();
    EXPECT_EQ(rig.mUndo->GetCurrentIndex(), 2);
    EXPECT_TRUE(rig.mUndo->CanRedo());
    EXPECT_EQ(rig.mWorld[2], 0.f);
    rig.Advance(200);
    rig.Edit(3, 1.f);
    EXPECT_EQ(rig.mUndo->GetNumTransactions(), 3u);
    EXPECT_FALSE(rig.mUndo->CanRedo());
    EXPECT_EQ(rig.mUndo->GetTransactionName(3), "p3 : 0.00 > 1.00");
}

TEST(UndoHistory, EditsWithinTheMergeWindowJoinAndMerge)
{
    Rig rig;
    rig.Edit(0, 0.2f);
    rig.Advance(100);
    rig.Edit(1, 0.3f);
    rig.Advance(119);
    rig.Edit(0, 0.4f);
    ASSERT_EQ(rig.mUndo->GetNumTransactions(), 1u);
    EXPECT_EQ(rig.mUndo->GetTransactionName(1), "p0 : 0.00 > 0.40 | p1 : 0.00 > 0.30");
    rig.Advance(120);
    rig.Edit(1, 0.9f);
    EXPECT_EQ(rig.mUndo->GetNumTransactions(), 2u);
}

TEST(UndoHistory, AnEditBackToTheFirstValueEmptiesItsTransaction)
{
    Rig rig;
    rig.Edit(0, 0.2f);
    rig.Advance(200);
    rig.BeginGesture(0);
    rig.Edit(0, 0.5f);
    rig.Advance(300);
    rig.Edit(0, 0.2f); // joins: a gesture is in progress
    ASSERT_EQ(rig.mUndo->GetNumTransactions(), 2u);
    EXPECT_EQ(rig.mUndo->GetTransactionName(2), "<Empty Transaction>");
    EXPECT_EQ(rig.mUndo->GetCurrentIndex(), 2);
    rig.EndGesture(0);
    EXPECT_EQ(rig.mUndo->GetNumTransactions(), 1u);
    EXPECT_EQ(rig.mUndo->GetCurrentIndex(), 1);
}

TEST(UndoHistory, EchoWindowQuietTimeAndTheRecordingSwitchDropChanges)
{
    Rig rig;
    rig.Edit(0, 0.5f);
    rig.Advance(200);
    rig.mUndo->Undo();
    const int calls = rig.mListener.mCalls;
    rig.Advance(119);
    rig.Edit(1, 0.5f); // the echo of the undo step
    EXPECT_EQ(rig.mUndo->GetNumTransactions(), 1u);
    EXPECT_EQ(rig.mListener.mCalls, calls);
    rig.mUndo->Clear();
    rig.Advance(2999);
    rig.Edit(1, 0.7f);
    EXPECT_EQ(rig.mUndo->GetNumTransactions(), 0u);
    rig.Advance(1);
    rig.mUndo->SetEnabled(false);
    rig.Edit(1, 0.8f);
    EXPECT_EQ(rig.mUndo->GetNumTransactions(), 0u);
    rig.mUndo->SetEnabled(true);
    rig.Edit(1, 0.9f);
    EXPECT_EQ(rig.mUndo->GetNumTransactions(), 1u);
    // Moves work while recording is off.
    rig.mUndo->SetEnabled(false);
    rig.mUndo->Undo();
    EXPECT_EQ(rig.mWorld[1], 0.8f);
}

TEST(UndoHistory, GoToIndexBounds)
{
    Rig rig;
    rig.Edit(0, 0.5f);
    const int calls = rig.mListener.mCalls;
    rig.mUndo->GoToIndex(1);
    EXPECT_EQ(rig.mListener.mCalls, calls + 1); // the current index: only told
    rig.mUndo->GoToIndex(2);
    EXPECT_EQ(rig.mListener.mCalls, calls + 1);
    EXPECT_EQ(rig.mUndo->GetCurrentIndex(), 1);
}

TEST(UndoHistory, AnnouncedNamesAndExplicitTransactions)
{
    Rig rig;
    rig.Edit(0, 0.1f);
    rig.mUndo->SetNextTransactionName("Regen");
    rig.Edit(1, 0.2f); // would have joined, but the announced name opens a transaction
    ASSERT_EQ(rig.mUndo->GetNumTransactions(), 2u);
    EXPECT_EQ(rig.mUndo->GetTransactionName(2), "Regen");
    rig.Advance(200);
    rig.mUndo->SetNextTransactionName("Late");
    EXPECT_TRUE(rig.mUndo->HasPendingTransactionName());
    rig.Advance(121);
    EXPECT_FALSE(rig.mUndo->HasPendingTransactionName());
    rig.Edit(2, 0.3f);
    EXPECT_EQ(rig.mUndo->GetTransactionName(3), "p2 : 0.00 > 0.30");

    // A named transaction undone in recording order.
    rig.Advance(200);
    rig.mUndo->BeginTransaction("Cables", false);
    rig.mUndo->SetNextTransactionName("ignored inside a transaction");
    std::vector<int> undone;
    for (int step = 0; step < 3; ++step) {
        rig.Advance(500);
        rig.mUndo->AddLambdaChange([] { return true; },
                                   [&undone, step] {
                                       undone.push_back(step);
                                       return true;
                                   },
                                   "s" + std::to_string(step));
    }
    rig.mUndo->EndTransaction(false);
    ASSERT_EQ(rig.mUndo->GetNumTransactions(), 4u);
    EXPECT_EQ(rig.mUndo->GetTransactionName(4), "Cables");
    rig.mUndo->Undo();
    EXPECT_THAT(undone, testing::ElementsAre(0, 1, 2));
    rig.Advance(200);
    rig.mUndo->Redo();
    rig.Advance(200);
    // After EndTransaction(false) the next change opens a new transaction ...
    rig.Edit(3, 0.1f);
    EXPECT_EQ(rig.mUndo->GetNumTransactions(), 5u);
    // ... and after EndTransaction(true) a change within 120 ms still joins.
    rig.Advance(200);
    rig.mUndo->BeginTransaction("", true);
    rig.Edit(3, 0.2f);
    rig.mUndo->EndTransaction(true);
    rig.Advance(100);
    rig.Edit(0, 0.9f);
    EXPECT_EQ(rig.mUndo->GetNumTransactions(), 6u);
}

TEST(UndoHistory, MovesAcrossAPresetLoadRunOnlyItsOwnStep)
{
    struct PresetLoad : UndoableChange {
        explicit PresetLoad(std::vector<std::string>& ioLog) : mLog(ioLog) { mDescription = "Preset Load : P"; }
        bool Redo() override { return mLog.push_back("load redo"), true; }
        bool Undo() override { return mLog.push_back("load undo"), true; }
        bool IsPresetLoad() const override { return true; }
        std::vector<std::string>& mLog;
    };
    Rig rig;
    std::vector<std::string> log;
    auto step = [&](const std::string& inName) {
        rig.mUndo->AddLambdaChange([&log, inName] { return log.push_back(inName + " redo"), true; },
                                   [&log, inName] { return log.push_back(inName + " undo"), true; }, inName);
        rig.Advance(200);
    };
    step("a");
    rig.mUndo->AddChange(std::make_unique<PresetLoad>(log));
    rig.Advance(200);
    step("b");
    step("c");
    rig.mUndo->GoToIndex(0);
    EXPECT_THAT(log, testing::ElementsAre("load undo", "a undo"));
    log.clear();
    rig.Advance(200);
    rig.mUndo->GoToIndex(4);
    EXPECT_THAT(log, testing::ElementsAre("load redo", "b redo", "c redo"));
}

TEST(UndoHistory, ARefusedStepWaitsSilentlyForItsRetry)
{
    Rig rig;
    int refusals = 2;
    rig.mUndo->AddLambdaChange([] { return true; }, [&refusals] { return refusals-- <= 0; }, "x");
    rig.Advance(200);
    const int calls = rig.mListener.mCalls;
    rig.mUndo->Undo();
    EXPECT_TRUE(rig.mUndo->IsBusy());
    EXPECT_EQ(rig.mUndo->GetCurrentIndex(), 1);
    EXPECT_EQ(rig.mListener.mCalls, calls);
    EXPECT_GE(rig.mTimer->mDelay, 20);
    EXPECT_LE(rig.mTimer->mDelay, 50);
    // Ignored while busy: no second chain.
    rig.mUndo->Redo();
    rig.mUndo->GoToIndex(0);
    rig.Edit(5, 1.f);
    EXPECT_EQ(rig.mUndo->GetNumTransactions(), 1u);
    rig.mTimer->Fire();
    EXPECT_TRUE(rig.mUndo->IsBusy());
    rig.mTimer->Fire();
    EXPECT_FALSE(rig.mUndo->IsBusy());
    EXPECT_EQ(rig.mUndo->GetCurrentIndex(), 0);
    EXPECT_EQ(rig.mListener.mCalls, calls + 1);
}

TEST(UndoHistory, AStepThatNeverSucceedsIsGivenUp)
{
    testsupport::LogCapture log("LogInRelease 1\ninternal error\n");
    Rig rig;
    rig.mUndo->AddLambdaChange([] { return true; }, [] { return false; }, "stuck");
    rig.Advance(200);
    rig.mUndo->Undo();
    int fired = 0;
    while (rig.mTimer->Pending() && fired < 1000) {
        rig.mTimer->Fire();
        ++fired;
    }
    EXPECT_EQ(fired, UndoSystem::kMaxRetries);
    EXPECT_FALSE(rig.mUndo->IsBusy());
    EXPECT_EQ(rig.mUndo->GetCurrentIndex(), 1);
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_THAT(log.Text(), testing::HasSubstr("given up"));
    // A later edit is recorded again.
    rig.Advance(200);
    rig.Edit(1, 0.5f);
    EXPECT_EQ(rig.mUndo->GetNumTransactions(), 2u);
}

TEST(UndoHistory, AThrowingStepEndsTheMoveAndTellsTheListeners)
{
    Rig rig;
    rig.mUndo->AddLambdaChange([] { return true; }, Volmane::JuceVolmaneLib::IUndoSystem::Step(), "empty");
    rig.Advance(200);
    const int calls = rig.mListener.mCalls;
    EXPECT_THROW(rig.mUndo->Undo(), std::bad_function_call);
    EXPECT_FALSE(rig.mUndo->IsBusy());
    EXPECT_EQ(rig.mListener.mCalls, calls + 1);
    EXPECT_FALSE(rig.mTimer->Pending());
}

TEST(UndoHistory, ClearCancelsAPendingRetry)
{
    Rig rig;
    int undos = 0;
    rig.mUndo->AddLambdaChange([] { return true; }, [&undos] { return ++undos > 100; }, "x");
    rig.Advance(200);
    rig.mUndo->Undo();
    ASSERT_TRUE(rig.mUndo->IsBusy());
    rig.mUndo->Clear();
    EXPECT_FALSE(rig.mUndo->IsBusy());
    EXPECT_FALSE(rig.mTimer->Pending());
    EXPECT_EQ(undos, 1);
    // A retry that fired anyway (scheduled before the clear) does nothing.
    rig.Advance(3000);
    rig.Edit(0, 1.f);
    ASSERT_EQ(rig.mUndo->GetNumTransactions(), 1u);
    EXPECT_EQ(rig.mUndo->GetCurrentIndex(), 1);
}

TEST(UndoHistory, ListenersAreASet)
{
    Rig rig;
    Listener other;
    rig.mUndo->AddListener(&other);
    rig.mUndo->AddListener(&other);
    rig.mUndo->Clear();
    EXPECT_EQ(other.mCalls, 1);
    rig.mUndo->RemoveListener(&other);
    rig.mUndo->RemoveListener(&other);
    rig.mUndo->Clear();
    EXPECT_EQ(other.mCalls, 1);
}

// --- Random sequences against a reference model ----------------------------------------------------

namespace {

// The rules of the history written plainly: transactions of (parameter, before, after) in
// first-edit order.
class Model {
public:
    struct Change {
        int mParam;
        float mBefore;
        float mAfter;
    };
    struct Transaction {
        std::vector<Change> mChanges;
        std::string mName;
    };

    void Edit(int inParam, float inValue, int64_t inNow)
    {
        const float before = mWorld[inParam];
        mWorld[inParam] = inValue;
        if (Drops(inNow))
            return;
        const bool recent = inNow - mLastChange < 120 * kMs;
        mLastChange = inNow;
        if (mAnnounced && inNow - mAnnounceTime < 120 * kMs) {
            mForceNew = true;
            mNextName = mAnnouncedName;
        }
        mAnnounced = false;
        const bool join = mIndex > 0 && mIndex == static_cast<int>(mTransactions.size()) && !mForceNew &&
                          (mInTransaction || recent || (!mGestures.empty() && !mGestureJustBegan));
        if (!join) {
            mTransactions.resize(static_cast<size_t>(mIndex));
            mTransactions.push_back({{}, mNextName});
            mIndex = static_cast<int>(mTransactions.size());
            mForceNew = false;
            mNextName.clear();
        }
        std::vector<Change>& changes = mTransactions.back().mChanges;
        bool merged = false;
        for (size_t i = 0; i < changes.size() && !merged; ++i) {
            if (changes[i].mParam != inParam)
                continue;
            merged = true;
            changes[i].mAfter = inValue;
            if (changes[i].mAfter == changes[i].mBefore)
                changes.erase(changes.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (!merged)
            changes.push_back({inParam, before, inValue});
        mGestureJustBegan = false;
        RemoveEmpty();
    }
    void GoTo(int inTarget, int64_t inNow)
    {
        if (inTarget < 0 || inTarget > static_cast<int>(mTransactions.size()))
            return;
        for (; mIndex > inTarget; --mIndex, mLastStep = inNow)
            for (const Change& change : mTransactions[mIndex - 1].mChanges)
                mWorld[change.mParam] = change.mBefore;
        for (; mIndex < inTarget; ++mIndex, mLastStep = inNow)
            for (const Change& change : mTransactions[mIndex].mChanges)
                mWorld[change.mParam] = change.mAfter;
    }
    void Clear(int64_t inNow)
    {
        mTransactions.clear();
        mIndex = 0;
        mClearTime = inNow;
    }
    void BeginGesture(int inParam)
    {
        if (mGestures.empty())
            mGestureJustBegan = true;
        mGestures.insert(inParam);
    }
    void EndGesture(int inParam, int64_t inNow)
    {
        mGestures.erase(inParam);
        if (!mGestureJustBegan)
            mLastChange = inNow;
        RemoveEmpty();
    }
    void BeginTransaction(const std::string& inName)
    {
        mInTransaction = true;
        mForceNew = true;
        mNextName = inName;
        mAnnounced = false;
    }
    void EndTransaction(bool inAllowMerge)
    {
        mInTransaction = false;
        mForceNew = !inAllowMerge;
        mNextName.clear();
    }
    void Announce(const std::string& inName, int64_t inNow)
    {
        if (mInTransaction)
            return;
        mAnnouncedName = inName;
        mAnnounceTime = inNow;
        mAnnounced = true;
    }
    std::string Name(size_t inIndex) const
    {
        if (inIndex == 0)
            return "Initial State";
        const Transaction& transaction = mTransactions[inIndex - 1];
        if (!transaction.mName.empty())
            return transaction.mName;
        if (transaction.mChanges.empty())
            return "<Empty Transaction>";
        std::string text;
        for (const Change& change : transaction.mChanges)
            text += (text.empty() ? "" : " | ") + ("p" + std::to_string(change.mParam) + " : " + Text(change.mBefore) +
                                                   " > " + Text(change.mAfter));
        return text;
    }

    World mWorld;
    std::vector<Transaction> mTransactions;
    int mIndex = 0;
    std::set<int> mGestures;

private:
    bool Drops(int64_t inNow) const
    {
        return inNow - mLastStep < 120 * kMs || inNow - mClearTime < 3000 * kMs;
    }
    void RemoveEmpty()
    {
        if (!mGestures.empty())
            return;
        for (size_t i = mTransactions.size(); i-- > 0;)
            if (mTransactions[i].mChanges.empty()) {
                if (static_cast<int>(i) < mIndex)
                    --mIndex;
                mTransactions.erase(mTransactions.begin() + static_cast<std::ptrdiff_t>(i));
            }
    }

    static constexpr int64_t kLongAgo = -1'000'000 * kMs;
    int64_t mLastChange = kLongAgo;
    int64_t mLastStep = kLongAgo;
    int64_t mClearTime = kLongAgo;
    int64_t mAnnounceTime = kLongAgo;
    bool mInTransaction = false;
    bool mForceNew = false;
    bool mGestureJustBegan = false;
    bool mAnnounced = false;
    std::string mNextName;
    std::string mAnnouncedName;
};

} // namespace

TEST(UndoHistory, RandomSequencesAgreeWithTheModel)
{
    const int64_t kSteps[] = {0, 30, 119, 120, 121, 250, 3001};
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        std::mt19937 random(seed);
        auto pick = [&random](int inCount) { return static_cast<int>(random() % static_cast<uint32_t>(inCount)); };
        Rig rig;
        Model model;
        for (int step = 0; step < 120; ++step) {
            rig.Advance(kSteps[pick(7)]);
            const int64_t now = rig.mNow;
            const int operation = pick(20);
            const int param = pick(4);
            std::string what;
            if (operation < 9) {
                const float value = static_cast<float>(pick(5)) * 0.25f;
                rig.Edit(param, value);
                model.Edit(param, value, now);
                what = "edit";
            } else if (operation == 9) {
                rig.BeginGesture(param);
                model.BeginGesture(param);
                what = "begin gesture";
            } else if (operation == 10 && !model.mGestures.empty()) {
                const int open = *model.mGestures.begin();
                rig.EndGesture(open);
                model.EndGesture(open, now);
                what = "end gesture";
            } else if (operation == 11) {
                rig.mUndo->Undo();
                model.GoTo(model.mIndex - 1, now);
                what = "undo";
            } else if (operation == 12) {
                rig.mUndo->Redo();
                model.GoTo(model.mIndex + 1, now);
                what = "redo";
            } else if (operation == 13) {
                const int target = pick(static_cast<int>(model.mTransactions.size()) + 2);
                rig.mUndo->GoToIndex(static_cast<uint32_t>(target));
                model.GoTo(target, now);
                what = "go to";
            } else if (operation == 14 && pick(4) == 0) {
                rig.mUndo->Clear();
                model.Clear(now);
                what = "clear";
            } else if (operation == 15) {
                const std::string name = pick(2) ? "T" + std::to_string(step) : "";
                rig.mUndo->BeginTransaction(name, true);
                model.BeginTransaction(name);
                what = "begin transaction";
            } else if (operation == 16) {
                const bool merge = pick(2) == 0;
                rig.mUndo->EndTransaction(merge);
                model.EndTransaction(merge);
                what = "end transaction";
            } else if (operation == 17) {
                const std::string name = "N" + std::to_string(step);
                rig.mUndo->SetNextTransactionName(name);
                model.Announce(name, now);
                what = "announce";
            }
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " " + what;
            ASSERT_FALSE(rig.mUndo->IsBusy()) << where;
            ASSERT_EQ(rig.mUndo->GetCurrentIndex(), model.mIndex) << where;
            ASSERT_EQ(rig.mUndo->GetNumTransactions(), model.mTransactions.size()) << where;
            ASSERT_EQ(rig.mWorld, model.mWorld) << where;
            for (size_t i = 0; i <= model.mTransactions.size(); ++i)
                ASSERT_EQ(rig.mUndo->GetTransactionName(static_cast<uint32_t>(i)), model.Name(i)) << where << " name " << i;
            // One change per parameter in a transaction; none empty when no gesture is open.
            for (const Model::Transaction& transaction : model.mTransactions) {
                std::set<int> params;
                for (const Model::Change& change : transaction.mChanges)
                    ASSERT_TRUE(params.insert(change.mParam).second) << where;
                if (model.mGestures.empty()) {
                    ASSERT_FALSE(transaction.mChanges.empty()) << where;
                }
            }
        }
    }
}
