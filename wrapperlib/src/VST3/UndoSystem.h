#pragma once
// The plug-in object's undo history (see IUndoSystem for the model).
//
// Changes are offered with AddChange; one transaction holds at most one change per parameter
// (a later edit merges into the earlier change, and an edit back to the first value removes
// it). Three time windows keep echoes out: a change joins the last transaction within 120 ms
// of the previous one (the merge window); changes offered within 120 ms after an undo or redo
// step (the echo window) or within 3 s after Clear (the quiet time) are dropped.
//
// A move (Undo, Redo, GoToIndex) runs the changes' steps; a step that answers false is not done
// yet: the move stays pending (IsBusy) and is tried again on a timer, every kRetryDelayMs, at
// most kMaxRetries times, after which it is given up with an error line and the listeners are
// told. Clear cancels a pending retry; a retry that fires after a Clear or after a newer move
// began does nothing (each move has its own generation number). A step that throws ends the
// move: the history is no longer busy, the listeners are told, and the exception goes on to the
// caller.
//
// Message thread only; no lock. Time comes from an injectable clock (steady clock by default).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "jucevolmanelib/src/Utils/IUndoSystem.h"

namespace Volmane::WrapperLib {

// One change of the history.
class UndoableChange {
public:
    virtual ~UndoableChange() = default;
    // Each answers false when the step is not done and must be tried again later.
    virtual bool Redo() = 0;
    virtual bool Undo() = 0;
    // Takes the next change into this one (same parameter): true when merged. Only changes of
    // equal merge keys are offered to each other.
    virtual bool MergeWith(const UndoableChange& /*inNext*/) { return false; }
    virtual int64_t GetMergeKey() const { return -1; }
    // The change does nothing (its two states are equal).
    virtual bool IsNoOp() const { return false; }
    // A preset load: moves across it run only its own step (it restores everything).
    virtual bool IsPresetLoad() const { return false; }

    std::string mDescription;
};

// A change made of two callables. An empty callable throws std::bad_function_call when run.
class LambdaUndoableChange : public UndoableChange {
public:
    LambdaUndoableChange(JuceVolmaneLib::IUndoSystem::Step inRedo, JuceVolmaneLib::IUndoSystem::Step inUndo,
                         std::string inDescription);
    bool Redo() override { return mRedo(); }
    bool Undo() override { return mUndo(); }

private:
    JuceVolmaneLib::IUndoSystem::Step mRedo;
    JuceVolmaneLib::IUndoSystem::Step mUndo;
};

class UndoSystem : public JuceVolmaneLib::IUndoSystem {
public:
    // Nanoseconds of a monotonic clock.
    using Clock = std::function<int64_t()>;

    // The timer that runs a pending move again; one per history, so no two retry chains run.
    class RetryTimer {
    public:
        virtual ~RetryTimer() = default;
        // Calls inCallback once after inDelayMs on the message thread, replacing a pending one;
        // false when no call can be scheduled (no message thread).
        virtual bool Start(int32_t inDelayMs, std::function<void()> inCallback) = 0;
        virtual void Stop() = 0;
    };

    static constexpr int64_t kMergeWindowNs = 120'000'000;
    static constexpr int64_t kEchoWindowNs = 120'000'000;
    static constexpr int64_t kAnnounceWindowNs = 120'000'000;
    static constexpr int64_t kQuietTimeNs = 3'000'000'000;
    static constexpr int32_t kRetryDelayMs = 30;
    static constexpr int32_t kMaxRetries = 100;

    // The steady clock and a JUCE timer (no retry when there is no message manager).
    UndoSystem();
    UndoSystem(Clock inClock, std::unique_ptr<RetryTimer> inTimer);
    ~UndoSystem() override;
    UndoSystem(const UndoSystem&) = delete;
    UndoSystem& operator=(const UndoSystem&) = delete;

    // --- IUndoSystem
    void AddLambdaChange(Step inRedo, Step inUndo, const std::string& inDescription) override;
    bool IsEnabled() const override { return mEnabled; }
    void SetEnabled(bool inEnabled) override { mEnabled = inEnabled; }
    int32_t GetCurrentIndex() const override { return mCurrentIndex; }
    size_t GetNumTransactions() const override { return mTransactions.size(); }
    std::string GetTransactionName(uint32_t inIndex) const override;
    void Undo() override;
    bool CanUndo() const override { return mCurrentIndex > 0; }
    void Redo() override;
    bool CanRedo() const override { return static_cast<size_t>(mCurrentIndex) < mTransactions.size(); }
    bool IsBusy() const override { return mBusy; }
    void Clear() override;
    void GoToIndex(uint32_t inIndex) override;
    void BeginTransaction(const std::string& inName, bool inReverseUndo) override;
    void EndTransaction(bool inAllowMerge) override;
    void SetNextTransactionName(const std::string& inName) override;
    void OpenTransaction() override { mInTransaction = true; }
    void RefreshLastChangeTime() override { mLastChangeTime = Now(); }
    bool IsInTransaction() const override { return mInTransaction; }
    bool HasPendingTransactionName() const override;
    bool WouldStartNewTransaction() const override;
    void SetTransactionReverseUndo(bool inReverseUndo) override;

    // --- The controller's side
    // Records the change or destroys it (never reports).
    void AddChange(std::unique_ptr<UndoableChange> inChange);
    // Removes the transactions without changes, unless a gesture is in progress.
    void RemoveEmptyTransactions();
    // Parameters whose recordable edit gesture is in progress: while any is, the current
    // transaction stays open. The first gesture marks that a gesture just began.
    void AddActiveGesture(uint32_t inParamId);
    void RemoveActiveGesture(uint32_t inParamId);
    bool HasActiveGestures() const { return !mActiveGestures.empty(); }
    bool IsGestureJustBegan() const { return mGestureJustBegan; }

    // The changes of a transaction (tests and the history views).
    size_t GetChangeCount(size_t inTransaction) const;
    int32_t GetTargetIndex() const { return mTargetIndex; }
    // True while a refused step waits for its retry.
    bool IsRetryPending() const { return mRetryPending; }

private:
    struct Transaction {
        void Add(std::unique_ptr<UndoableChange> inChange);
        bool FindPresetChange(bool inForUndo);

        std::vector<std::unique_ptr<UndoableChange>> mChanges;
        // The merge key of each change, so that a long transaction is searched without a call
        // per change.
        std::vector<int64_t> mKeys;
        int32_t mPosition = 0;
        std::string mName;
        bool mReverseUndo = true;
    };
    class MoveScope;

    int64_t Now() const { return mClock(); }
    // Whether AddChange would drop a change offered now.
    bool WouldDrop(int64_t inNow) const;
    // Whether a change offered now joins the last transaction (inRecent: within the merge
    // window of the previous change).
    bool WouldJoin(bool inRecent) const;
    void MoveToTarget();
    // Runs the move; false when a step refused.
    bool RunMove();
    void ScheduleRetry();
    void OnRetry(uint64_t inGeneration);

    Clock mClock;
    std::unique_ptr<RetryTimer> mRetryTimer;

    int32_t mCurrentIndex = 0;
    int32_t mTargetIndex = 0;
    std::vector<std::unique_ptr<Transaction>> mTransactions;
    bool mBusy = false;
    bool mInTransaction = false;
    bool mNextReverseUndo = true;
    bool mForceNewTransaction = false;
    bool mEnabled = true;
    std::string mNextTransactionName;
    std::set<uint32_t> mActiveGestures;
    bool mGestureJustBegan = false;
    // "Never": far enough in the past that no window is in force, whatever the clock's origin.
    static constexpr int64_t kNever = INT64_MIN / 4;
    int64_t mLastChangeTime = kNever;
    int64_t mLastStepTime = kNever;
    std::string mAnnouncedName;
    bool mNameAnnounced = false;
    int64_t mAnnounceTime = kNever;
    int64_t mClearTime = kNever;

    // Retries of the running move.
    uint64_t mGeneration = 0;
    int32_t mRetryCount = 0;
    bool mRetryPending = false;
};

} // namespace Volmane::WrapperLib
