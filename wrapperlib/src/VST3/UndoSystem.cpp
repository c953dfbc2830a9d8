#include "wrapperlib/src/VST3/UndoSystem.h"

#include <chrono>
#include <utility>

#include <juce_events/juce_events.h>

#include "basictools/CLog.h"

namespace Volmane::WrapperLib {

namespace {

int64_t SteadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Retries on the JUCE message thread. Destroying the timer (with the history) cancels a
// pending call.
class JuceRetryTimer : public UndoSystem::RetryTimer, private juce::Timer {
public:
    ~JuceRetryTimer() override { stopTimer(); }

    bool Start(int32_t inDelayMs, std::function<void()> inCallback) override
    {
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return false;
        mCallback = std::move(inCallback);
        startTimer(inDelayMs);
        return true;
    }
    void Stop() override
    {
        stopTimer();
        mCallback = nullptr;
    }

private:
    void timerCallback() override
    {
        stopTimer();
        // The callback may start the timer again; it runs from a local copy.
        std::function<void()> callback = std::move(mCallback);
        mCallback = nullptr;
        if (callback)
            callback();
    }

    std::function<void()> mCallback;
};

} // namespace

LambdaUndoableChange::LambdaUndoableChange(JuceVolmaneLib::IUndoSystem::Step inRedo,
                                           JuceVolmaneLib::IUndoSystem::Step inUndo, std::string inDescription)
    : mRedo(std::move(inRedo)), mUndo(std::move(inUndo))
{
    mDescription = std::move(inDescription);
}

// --- Transactions ----------------------------------------------------------------------------

void UndoSystem::Transaction::Add(std::unique_ptr<UndoableChange> inChange)
{
    const int64_t key = inChange->GetMergeKey();
    bool merged = false;
    for (size_t i = mChanges.size(); i-- > 0;) {
        if (mKeys[i] == key && mChanges[i]->MergeWith(*inChange)) {
            merged = true;
            if (mChanges[i]->IsNoOp()) {
                mChanges.erase(mChanges.begin() + static_cast<std::ptrdiff_t>(i));
                mKeys.erase(mKeys.begin() + static_cast<std::ptrdiff_t>(i));
            }
            break;
        }
    }
    if (!merged) {
        mChanges.push_back(std::move(inChange));
        mKeys.push_back(key);
    }
    mPosition = static_cast<int32_t>(mChanges.size());
}

bool UndoSystem::Transaction::FindPresetChange(bool inForUndo)
{
    const int32_t count = static_cast<int32_t>(mChanges.size());
    if (inForUndo && mReverseUndo) {
        for (int32_t i = 0; i < count; ++i) {
            if (mChanges[i]->IsPresetLoad()) {
                mPosition = i + 1;
                return true;
            }
        }
        return false;
    }
    for (int32_t i = count; i-- > 0;) {
        if (mChanges[i]->IsPresetLoad()) {
            mPosition = inForUndo ? count - i : i;
            return true;
        }
    }
    return false;
}

// --- The history -----------------------------------------------------------------------------

// Ends a move that a throwing step left: the history is idle again and the listeners hear of
// it before the exception goes on.
class UndoSystem::MoveScope {
public:
    explicit MoveScope(UndoSystem& inOwner) : mOwner(inOwner) {}
    ~MoveScope()
    {
        if (mDismissed)
            return;
        mOwner.mBusy = false;
        mOwner.mRetryPending = false;
        mOwner.mTargetIndex = mOwner.mCurrentIndex;
        ++mOwner.mGeneration;
        if (mOwner.mRetryTimer)
            mOwner.mRetryTimer->Stop();
        try {
            mOwner.NotifyListeners();
        } catch (...) {
            // The step's own exception is the one the caller receives.
        }
    }
    MoveScope(const MoveScope&) = delete;
    MoveScope& operator=(const MoveScope&) = delete;
    void Dismiss() { mDismissed = true; }

private:
    UndoSystem& mOwner;
    bool mDismissed = false;
};

UndoSystem::UndoSystem() : UndoSystem(&SteadyNow, std::make_unique<JuceRetryTimer>()) {}

UndoSystem::UndoSystem(Clock inClock, std::unique_ptr<RetryTimer> inTimer)
    : mClock(inClock ? std::move(inClock) : Clock(&SteadyNow)), mRetryTimer(std::move(inTimer))
{
}

UndoSystem::~UndoSystem()
{
    if (mRetryTimer)
        mRetryTimer->Stop();
}

void UndoSystem::AddLambdaChange(Step inRedo, Step inUndo, const std::string& inDescription)
{
    AddChange(std::make_unique<LambdaUndoableChange>(std::move(inRedo), std::move(inUndo), inDescription));
}

bool UndoSystem::WouldDrop(int64_t inNow) const
{
    return mBusy || inNow - mLastStepTime < kEchoWindowNs || !mEnabled || inNow - mClearTime < kQuietTimeNs;
}

bool UndoSystem::WouldJoin(bool inRecent) const
{
    return mCurrentIndex > 0 && static_cast<size_t>(mCurrentIndex) == mTransactions.size() && !mForceNewTransaction &&
           (mInTransaction || inRecent || (!mActiveGestures.empty() && !mGestureJustBegan));
}

void UndoSystem::AddChange(std::unique_ptr<UndoableChange> inChange)
{
    if (!inChange)
        return;
    const int64_t now = Now();
    if (WouldDrop(now))
        return;
    // The join test reads the time of the change before this one.
    const bool recentBefore = now - mLastChangeTime < kMergeWindowNs;
    mLastChangeTime = now;
    if (mNameAnnounced && now - mAnnounceTime < kAnnounceWindowNs) {
        mForceNewTransaction = true;
        mNextTransactionName = mAnnouncedName;
    }
    mNameAnnounced = false;

    if (WouldJoin(recentBefore)) {
        mTransactions.back()->Add(std::move(inChange));
    } else {
        mTransactions.erase(mTransactions.begin() + mCurrentIndex, mTransactions.end());
        auto transaction = std::make_unique<Transaction>();
        transaction->mName = mNextTransactionName;
        transaction->mReverseUndo = mInTransaction ? mNextReverseUndo : true;
        transaction->Add(std::move(inChange));
        mTransactions.push_back(std::move(transaction));
        mCurrentIndex = static_cast<int32_t>(mTransactions.size());
        mForceNewTransaction = false;
        mNextTransactionName.clear();
    }
    mGestureJustBegan = false;
    RemoveEmptyTransactions();
    NotifyListeners();
}

void UndoSystem::RemoveEmptyTransactions()
{
    if (!mActiveGestures.empty())
        return;
    int32_t emptyBelow = 0;
    for (int32_t i = 0; i < mCurrentIndex && static_cast<size_t>(i) < mTransactions.size(); ++i)
        if (mTransactions[i]->mChanges.empty())
            ++emptyBelow;
    const size_t before = mTransactions.size();
    std::erase_if(mTransactions, [](const std::unique_ptr<Transaction>& inTransaction) {
        return inTransaction->mChanges.empty();
    });
    mCurrentIndex -= emptyBelow;
    if (mTransactions.size() != before)
        NotifyListeners();
}

void UndoSystem::AddActiveGesture(uint32_t inParamId)
{
    if (mActiveGestures.empty())
        mGestureJustBegan = true;
    mActiveGestures.insert(inParamId);
}

void UndoSystem::RemoveActiveGesture(uint32_t inParamId)
{
    mActiveGestures.erase(inParamId);
}

size_t UndoSystem::GetChangeCount(size_t inTransaction) const
{
    return inTransaction < mTransactions.size() ? mTransactions[inTransaction]->mChanges.size() : 0;
}

std::string UndoSystem::GetTransactionName(uint32_t inIndex) const
{
    if (inIndex == 0)
        return "Initial State";
    if (inIndex > mTransactions.size())
        return {};
    const Transaction& transaction = *mTransactions[inIndex - 1];
    if (!transaction.mName.empty())
        return transaction.mName;
    if (transaction.mChanges.empty())
        return "<Empty Transaction>";
    std::string text;
    for (const auto& change : transaction.mChanges) {
        if (!text.empty())
            text += " | ";
        text += change->mDescription;
    }
    return text;
}

void UndoSystem::Undo()
{
    if (CanUndo())
        GoToIndex(static_cast<uint32_t>(mCurrentIndex - 1));
}

void UndoSystem::Redo()
{
    if (CanRedo())
        GoToIndex(static_cast<uint32_t>(mCurrentIndex + 1));
}

void UndoSystem::Clear()
{
    mBusy = true;
    // A pending retry belongs to a history that no longer exists.
    ++mGeneration;
    mRetryPending = false;
    if (mRetryTimer)
        mRetryTimer->Stop();
    mTransactions.clear();
    mCurrentIndex = 0;
    mTargetIndex = 0;
    mClearTime = Now();
    mBusy = false;
    NotifyListeners();
}

void UndoSystem::GoToIndex(uint32_t inIndex)
{
    if (inIndex > mTransactions.size() || mBusy)
        return;
    mTargetIndex = static_cast<int32_t>(inIndex);
    mBusy = true;
    ++mGeneration;
    mRetryCount = 0;
    MoveToTarget();
}

void UndoSystem::MoveToTarget()
{
    MoveScope scope(*this);
    const bool done = RunMove();
    scope.Dismiss();
    if (done) {
        mBusy = false;
        mRetryPending = false;
        NotifyListeners();
        return;
    }
    ScheduleRetry();
}

bool UndoSystem::RunMove()
{
    if (mTargetIndex < mCurrentIndex) {
        for (int32_t j = mTargetIndex; j < mCurrentIndex; ++j) {
            if (mTransactions[j]->FindPresetChange(true)) {
                for (int32_t k = j + 1; k < mCurrentIndex; ++k)
                    mTransactions[k]->mPosition = 0;
                mCurrentIndex = j + 1;
                break;
            }
        }
        while (mCurrentIndex > mTargetIndex) {
            Transaction& transaction = *mTransactions[mCurrentIndex - 1];
            const int32_t count = static_cast<int32_t>(transaction.mChanges.size());
            bool refused = false;
            while (transaction.mPosition > 0) {
                const int32_t index = transaction.mReverseUndo ? transaction.mPosition - 1 : count - transaction.mPosition;
                if (!transaction.mChanges[index]->Undo()) {
                    refused = true;
                    break;
                }
                --transaction.mPosition;
            }
            mLastStepTime = Now();
            if (refused)
                return false;
            --mCurrentIndex;
        }
    } else if (mTargetIndex > mCurrentIndex) {
        for (int32_t j = mTargetIndex - 1; j >= mCurrentIndex; --j) {
            Transaction& transaction = *mTransactions[j];
            if (transaction.FindPresetChange(false)) {
                for (int32_t k = mCurrentIndex; k < j; ++k)
                    mTransactions[k]->mPosition = static_cast<int32_t>(mTransactions[k]->mChanges.size());
                mCurrentIndex = j;
                break;
            }
        }
        while (mCurrentIndex < mTargetIndex) {
            Transaction& transaction = *mTransactions[mCurrentIndex];
            const int32_t count = static_cast<int32_t>(transaction.mChanges.size());
            bool refused = false;
            while (transaction.mPosition < count) {
                if (!transaction.mChanges[transaction.mPosition]->Redo()) {
                    refused = true;
                    break;
                }
                ++transaction.mPosition;
            }
            mLastStepTime = Now();
            if (refused)
                return false;
            ++mCurrentIndex;
        }
    }
    return true;
}

void UndoSystem::ScheduleRetry()
{
    if (mRetryCount < kMaxRetries && mRetryTimer) {
        const uint64_t generation = mGeneration;
        if (mRetryTimer->Start(kRetryDelayMs, [this, generation] { OnRetry(generation); })) {
            ++mRetryCount;
            mRetryPending = true;
            return;
        }
    }
    VLOG("internal", LOG_ERROR,
         "Undo history: a step was refused " << (mRetryCount + 1) << " times, the move to index " << mTargetIndex
                                             << " is given up at index " << mCurrentIndex);
    mBusy = false;
    mRetryPending = false;
    mTargetIndex = mCurrentIndex;
    ++mGeneration;
    NotifyListeners();
}

void UndoSystem::OnRetry(uint64_t inGeneration)
{
    // Cleared, or replaced by another move, since the retry was scheduled.
    if (inGeneration != mGeneration || !mRetryPending)
        return;
    mRetryPending = false;
    MoveToTarget();
}

void UndoSystem::BeginTransaction(const std::string& inName, bool inReverseUndo)
{
    mInTransaction = true;
    mForceNewTransaction = true;
    mNextReverseUndo = inReverseUndo;
    mNextTransactionName = inName;
    mNameAnnounced = false;
}

void UndoSystem::EndTransaction(bool inAllowMerge)
{
    mInTransaction = false;
    mForceNewTransaction = !inAllowMerge;
    mNextTransactionName.clear();
}

void UndoSystem::SetNextTransactionName(const std::string& inName)
{
    if (mInTransaction)
        return;
    mAnnouncedName = inName;
    mAnnounceTime = Now();
    mNameAnnounced = true;
}

bool UndoSystem::HasPendingTransactionName() const
{
    return mNameAnnounced && Now() - mAnnounceTime < kAnnounceWindowNs;
}

bool UndoSystem::WouldStartNewTransaction() const
{
    const int64_t now = Now();
    if (WouldDrop(now))
        return false;
    return !WouldJoin(now - mLastChangeTime < kMergeWindowNs);
}

void UndoSystem::SetTransactionReverseUndo(bool inReverseUndo)
{
    if (WouldDrop(Now()))
        return;
    if (mForceNewTransaction)
        mNextReverseUndo = inReverseUndo;
    else if (!mTransactions.empty())
        mTransactions.back()->mReverseUndo = inReverseUndo;
}

} // namespace Volmane::WrapperLib
