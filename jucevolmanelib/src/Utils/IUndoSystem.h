#pragma once
// The plug-in's undo history as the editor, its views and its actions see it: a list of
// transactions, each an ordered group of changes, and the current index (how many transactions
// are applied, from 0, the initial state, to the number of transactions). Undo and redo move the
// index by one; GoToIndex moves it to any index, running the changes' undo or redo steps on the
// way.
//
// Used on the GUI message thread only. Listeners are told synchronously, inside the operation
// that changed the history; they are never owned, and a listener neither adds nor removes
// listeners from inside UndoSystemChanged.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace Volmane::JuceVolmaneLib {

class IUndoSystem {
public:
    class Listener {
    public:
        virtual void UndoSystemChanged() = 0;

    protected:
        ~Listener() = default;
    };

    // The two steps of a change made of callables: each answers false when its step is not done
    // and must be tried again later.
    using Step = std::function<bool()>;

    virtual ~IUndoSystem() = default;

    // Records a change made of copies of the two callables; neither runs now.
    virtual void AddLambdaChange(Step inRedo, Step inUndo, const std::string& inDescription) = 0;
    // Recording switch.
    virtual bool IsEnabled() const = 0;
    virtual void SetEnabled(bool inEnabled) = 0;
    virtual int32_t GetCurrentIndex() const = 0;
    virtual size_t GetNumTransactions() const = 0;
    // The text of an index: "Initial State" for 0; for i from 1 to the number of transactions
    // the name of transaction i, else its changes' descriptions joined by " | ", else
    // "<Empty Transaction>"; the empty text beyond.
    virtual std::string GetTransactionName(uint32_t inIndex) const = 0;
    virtual void Undo() = 0;
    virtual bool CanUndo() const = 0;
    virtual void Redo() = 0;
    virtual bool CanRedo() const = 0;
    // True while a move or a clear runs, and while a refused step waits for its retry.
    virtual bool IsBusy() const = 0;
    virtual void Clear() = 0;
    // Ignored above the number of transactions and while busy.
    virtual void GoToIndex(uint32_t inIndex) = 0;
    // Opens a transaction: the next change starts a new one with this name and undo order
    // (inReverseUndo: undo from the last change to the first), later changes join it.
    virtual void BeginTransaction(const std::string& inName, bool inReverseUndo) = 0;
    // Closes it; without inAllowMerge the next change starts a new transaction.
    virtual void EndTransaction(bool inAllowMerge) = 0;
    // Names the transaction that a change within 120 ms opens; ignored inside a transaction.
    virtual void SetNextTransactionName(const std::string& inName) = 0;
    // The following changes join the last transaction, without naming or opening one.
    virtual void OpenTransaction() = 0;
    virtual void RefreshLastChangeTime() = 0;
    virtual bool IsInTransaction() const = 0;
    // A name announced less than 120 ms ago is pending.
    virtual bool HasPendingTransactionName() const = 0;
    // Whether a change recorded now would open a new transaction.
    virtual bool WouldStartNewTransaction() const = 0;
    // The undo order of the coming transaction, or else of the last one.
    virtual void SetTransactionReverseUndo(bool inReverseUndo) = 0;

    // Listeners, a set ordered by address: adding one twice or removing one never added
    // changes nothing.
    void AddListener(Listener* inListener)
    {
        if (inListener != nullptr)
            mListeners.insert(inListener);
    }
    void RemoveListener(Listener* inListener) { mListeners.erase(inListener); }
    size_t GetListenerCount() const { return mListeners.size(); }

protected:
    // Calls every listener once, in the set's order.
    void NotifyListeners()
    {
        for (Listener* listener : mListeners)
            listener->UndoSystemChanged();
    }

    std::set<Listener*> mListeners;
};

} // namespace Volmane::JuceVolmaneLib
