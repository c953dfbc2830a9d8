#pragma once
// Joins a named signal of one object to a named slot of another, and separates them again.
// A connector is a small value naming one source and one destination; make one on the spot
// for each connection:
//
//     SignalConnector(&knob, &label).SplitSlotExpression("valueChanged", "SetText($1)");
//
// A slot expression is a bare slot name (a direct connection: the signatures must be equal)
// or a slot name with an argument list in parentheses (a connection through an adapter, which
// takes each slot argument from a signal argument "$1".."$3" of the same type or from a
// literal). Every connection is recorded in the source's table under (source, signal name,
// destination, slot name); a second connection of the same pair is refused. Refusals are
// logged and answered false; nothing here throws for a refused connection.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jucevolmanelib/src/Utils/Signals.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

namespace detail {

void LogNullSignal();
void LogEmptySlot();
void LogConnectionExists(const std::string& signalName);
void LogNoSourceTable(const std::string& signalName);

// Whether the calling thread is the message thread.
bool OnMessageThread();
// Posts call to the message thread; false when no message loop can take it (the call is
// dropped and logged, naming the slot).
bool PostToMessageThread(std::function<void()> call, const std::string& slotName);

// A slot of an object whose slots run on the message thread: called directly there, posted
// from any other thread, and dropped at delivery when the destination is gone by then.
template <class Args>
class MessageThreadCall;
template <class... A>
class MessageThreadCall<ArgList<A...>> {
public:
    MessageThreadCall(std::function<void(ParamOf<A>...)> callable, boost::weak_ptr<void> lifetime, std::string slotName)
        : mCallable(std::move(callable)), mLifetime(std::move(lifetime)), mSlotName(std::move(slotName))
    {
    }

    void operator()(ParamOf<A>... args) const
    {
        if (OnMessageThread()) {
            mCallable(args...);
            return;
        }
        PostToMessageThread(
            [callable = mCallable, lifetime = mLifetime, ... values = A(args)]() {
                if (boost::shared_ptr<void> alive = lifetime.lock())
                    callable(values...);
            },
            mSlotName);
    }

private:
    std::function<void(ParamOf<A>...)> mCallable;
    boost::weak_ptr<void> mLifetime;
    std::string mSlotName;
};

} // namespace detail

class SignalConnector {
public:
    // Neither pointer is owned; either may be null, which refuses every connection (logged).
    SignalConnector(Signals* source, Slots* destination) : mSource(source), mDestination(destination) {}
    virtual ~SignalConnector();

    Signals* Source() const { return mSource; }
    Slots* Destination() const { return mDestination; }

    // The connection entry: connects the source's signal to the destination's slot named by
    // the slot expression, directly or through an adapter. True when connected.
    bool SplitSlotExpression(const std::string& signalName, const std::string& slotExpression) const;

    // Both records found and of equal signature.
    bool CheckConnection(const std::string& signalName, const std::string& slotName, SignalSlotRecord& signalRecord,
                         SignalSlotRecord& slotRecord) const;

    // Direct route: the typed connect of that signature with the slot's own callable.
    bool CallWithSignature(SignalSignature signature, const SignalSlotRecord& signalRecord,
                           const SignalSlotRecord& slotRecord) const;

    // Adapter route: finds both ends and builds the adapter of their pair of signatures from
    // the argument text (what stood between the parentheses).
    bool ConnectWithAdapter(const std::string& signalName, const std::string& slotName,
                            std::string_view argumentText) const;

    // The adapter dispatch: selects the adapter builder of the pair of signatures.
    bool CallWithSignature(SignalSignature signalSignature, const SignalSlotRecord& slotRecord,
                           const SignalSlotRecord& signalRecord, std::string_view argumentText) const;

    // Removes the connection of that signal to the slot the expression names (its argument
    // list, if any, is ignored). False when there is none.
    bool Disconnect(const std::string& signalName, const std::string& slotExpression) const;
    static bool Disconnect(Signals* source, Slots* destination, const SignalSlotRecord& signalRecord,
                           const SignalSlotRecord& slotRecord);

    // Typed connect, slot form: connects the slot record's own callable.
    template <SignalSignature S>
    static bool Connect(Signals* source, Slots* destination, const SignalSlotRecord& signalRecord,
                        const SignalSlotRecord& slotRecord);

    // Typed connect, callable form: connects callable (the slot's callable or an adapter
    // holding it) to the signal and records the connection under the two records' names.
    template <SignalSignature S>
    static bool Connect(Signals* source, Slots* destination, const SignalSlotRecord& signalRecord,
                        const SignalSlotRecord& slotRecord, SlotFunctionOf<S> callable);

    // Splits an argument list into tokens (views into argumentText). False after logging a
    // syntax error; slotName only serves the messages.
    static bool TokenizeAdapterArgs(std::string_view argumentText, std::vector<std::string_view>& tokens,
                                    std::string_view slotName);

private:
    bool FindEnds(const std::string& signalName, const std::string& slotName, SignalSlotRecord& signalRecord,
                  SignalSlotRecord& slotRecord, const char* operation) const;

    Signals* mSource;
    Slots* mDestination;
};

template <SignalSignature S>
bool SignalConnector::Connect(Signals* source, Slots* destination, const SignalSlotRecord& signalRecord,
                              const SignalSlotRecord& slotRecord)
{
    SlotFunctionOf<S> callable = boost::any_cast<SlotFunctionOf<S>>(slotRecord.value);
    if (!callable) {
        detail::LogEmptySlot();
        return false;
    }
    return Connect<S>(source, destination, signalRecord, slotRecord, std::move(callable));
}

template <SignalSignature S>
bool SignalConnector::Connect(Signals* source, Slots* destination, const SignalSlotRecord& signalRecord,
                              const SignalSlotRecord& slotRecord, SlotFunctionOf<S> callable)
{
    SignalOf<S>* signal = boost::any_cast<SignalOf<S>*>(signalRecord.value);
    if (signal == nullptr) {
        detail::LogNullSignal();
        return false;
    }
    if (source == nullptr) {
        detail::LogNoSourceTable(signalRecord.name);
        return false;
    }
    boost::signals2::connection& entry =
        source->mConnections[ConnectionKey{source, signalRecord.name, destination, slotRecord.name}];
    if (entry.connected()) {
        detail::LogConnectionExists(signalRecord.name);
        return false;
    }
    using Call = detail::MessageThreadCall<SignatureArgsOf<S>>;
    typename SignalOf<S>::slot_type slot =
        destination != nullptr && destination->SlotsRunOnMessageThread()
            ? typename SignalOf<S>::slot_type(Call(std::move(callable), destination->LifetimeToken(), slotRecord.name))
            : typename SignalOf<S>::slot_type(std::move(callable));
    if (destination != nullptr)
        slot.track(destination->LifetimeToken());
    // The signal takes its own mutex while it appends the connection, so a signal fired on
    // another thread meanwhile sees either the old or the new list.
#pragma GCC diagnostic push
    // The library's ungrouped key holds an empty optional that GCC cannot prove unread.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    entry = signal->connect(slot, boost::signals2::at_back);
#pragma GCC diagnostic pop
    return true;
}

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
