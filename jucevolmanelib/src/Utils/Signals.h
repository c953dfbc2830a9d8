#pragma once
// Named signals and named slots: the objects of the declarative editor publish events
// (signals) and operations (slots) under names, so that a GUI description can wire them by
// name without either side knowing the other's type. SignalConnector joins them.
//
// Every signal and slot has one of fourteen fixed call signatures. Strings travel by constant
// reference, so an emission copies no text. Writing a string argument by value in a template
// argument (RegisterSlot<void(std::string)>) names the same signature.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/weak_ptr.hpp>

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

// The signatures, with fixed values (descriptions and logs name them).
enum SignalSignature : int32_t {
    e_void_void = 0,
    e_void_int = 1,
    e_void_int_int = 2,
    e_void_int_int_int = 3,
    e_void_int_float = 4,
    e_void_string = 5,
    e_void_string_string = 6,
    e_void_string_int = 7,
    e_void_string_int_int = 8,
    e_void_double = 9,
    e_void_double_double = 10,
    e_void_double_int = 11,
    e_void_string_double = 12,
    // Kept for its number and name only: nothing registers it and the connector refuses it.
    e_void_bytes = 13,
};

inline constexpr int32_t kSignatureCount = 14;
// The signatures from e_void_void to e_void_string_double, the ones that can be connected.
inline constexpr int32_t kConnectableSignatureCount = 13;

// The enumerator names, indexed by value.
extern const std::array<const char*, kSignatureCount> kSignatureNames;

// The enumerator name of a value; "unknown signature" outside the table.
const char* SignatureName(int32_t signature);

template <class... A>
struct ArgList {};

// The argument types of each connectable signature, in order.
template <SignalSignature S>
struct SignatureArgs;
template <> struct SignatureArgs<e_void_void> { using type = ArgList<>; };
template <> struct SignatureArgs<e_void_int> { using type = ArgList<int>; };
template <> struct SignatureArgs<e_void_int_int> { using type = ArgList<int, int>; };
template <> struct SignatureArgs<e_void_int_int_int> { using type = ArgList<int, int, int>; };
template <> struct SignatureArgs<e_void_int_float> { using type = ArgList<int, float>; };
template <> struct SignatureArgs<e_void_string> { using type = ArgList<std::string>; };
template <> struct SignatureArgs<e_void_string_string> { using type = ArgList<std::string, std::string>; };
template <> struct SignatureArgs<e_void_string_int> { using type = ArgList<std::string, int>; };
template <> struct SignatureArgs<e_void_string_int_int> { using type = ArgList<std::string, int, int>; };
template <> struct SignatureArgs<e_void_double> { using type = ArgList<double>; };
template <> struct SignatureArgs<e_void_double_double> { using type = ArgList<double, double>; };
template <> struct SignatureArgs<e_void_double_int> { using type = ArgList<double, int>; };
template <> struct SignatureArgs<e_void_string_double> { using type = ArgList<std::string, double>; };

template <SignalSignature S>
using SignatureArgsOf = typename SignatureArgs<S>::type;

// How an argument of type T is passed: strings by constant reference, numbers by value.
template <class T>
using ParamOf = std::conditional_t<std::is_same_v<T, std::string>, const std::string&, T>;

namespace detail {

template <class Args>
struct CallTypes;
template <class... A>
struct CallTypes<ArgList<A...>> {
    using Function = void(ParamOf<A>...);
    using Values = std::tuple<A...>;
    static constexpr size_t arity = sizeof...(A);
};

template <class F>
struct DecayedArgs;
template <class... A>
struct DecayedArgs<void(A...)> {
    using type = ArgList<std::decay_t<A>...>;
};

template <class F, int32_t S = 0>
constexpr SignalSignature FindSignature()
{
    if constexpr (S == kConnectableSignatureCount) {
        static_assert(S != kConnectableSignatureCount, "not one of the signal signatures");
        return e_void_bytes;
    } else if constexpr (std::is_same_v<typename DecayedArgs<F>::type,
                                        SignatureArgsOf<static_cast<SignalSignature>(S)>>) {
        return static_cast<SignalSignature>(S);
    } else {
        return FindSignature<F, S + 1>();
    }
}

} // namespace detail

// The call signature of S (void(int, const std::string&) ...).
template <SignalSignature S>
using FunctionOf = typename detail::CallTypes<SignatureArgsOf<S>>::Function;

// The argument values of S, as stored (strings own their text).
template <SignalSignature S>
using ValuesOf = typename detail::CallTypes<SignatureArgsOf<S>>::Values;

template <SignalSignature S>
inline constexpr size_t kArityOf = detail::CallTypes<SignatureArgsOf<S>>::arity;

// The signature of a call signature written as a function type: void(int), void(std::string),
// void(const std::string&, int) ...
template <class F>
inline constexpr SignalSignature kSignatureOf = detail::FindSignature<F>();

// A signal of signature S: the library's signal with its default parameters.
template <SignalSignature S>
using SignalOf = boost::signals2::signal<FunctionOf<S>>;

// A slot callable of signature S.
template <SignalSignature S>
using SlotFunctionOf = std::function<FunctionOf<S>>;

// One registered name, and the result of the look-ups. value holds SignalOf<S>* for a signal
// and SlotFunctionOf<S> for a slot, S being signature.
struct SignalSlotRecord {
    std::string name;
    SignalSignature signature = e_void_void;
    boost::any value;
};

class Signals;
class Slots;
class SmartComponent;

// The key of a connection in its source's table: which signal of which source reaches which
// slot of which destination. The slot name is the bare name, never an argument list.
struct ConnectionKey {
    const Signals* source = nullptr;
    std::string signalName;
    const Slots* destination = nullptr;
    std::string slotName;

    bool operator<(const ConnectionKey& other) const
    {
        return std::tie(source, signalName, destination, slotName) <
               std::tie(other.source, other.signalName, other.destination, other.slotName);
    }
};

namespace detail {

// Hashes a name given as any text form without copying it.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};

using RecordMap = std::unordered_map<std::string, SignalSlotRecord, NameHash, std::equal_to<>>;

// Inserts the record {name, signature, value} unless the name is registered already, which
// is logged with the text secondRegistration followed by the name.
void Register(RecordMap& records, std::string_view name, SignalSignature signature, boost::any value,
              const char* secondRegistration);

} // namespace detail

// The named signals of an object. The signals belong to the object; the registry keeps a
// pointer to each and never copies or destroys one.
class Signals {
public:
    Signals();
    virtual ~Signals();
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;

    // Registers signal under name. A name registered already keeps its first signal (logged).
    template <class F>
    void RegisterSignal(std::string_view name, SignalOf<kSignatureOf<F>>* signal)
    {
        detail::Register(mSignals, name, kSignatureOf<F>, boost::any(signal),
                         "[RegisterSignal] signal is registered for the second time : ");
    }

    // Finds the signal of that name, first asking CreateMissingSignal for an unknown name.
    // True: out receives a copy of the record. False (logged): out is left as it was.
    bool GetSignal(const std::string& name, SignalSlotRecord& out);

    // Called for a name that is not registered: an override registers a signal of that name
    // and answers true, or answers false.
    virtual bool CreateMissingSignal(const std::string& name);

private:
    friend class SignalConnector;

    detail::RecordMap mSignals;
    // The connections made from these signals; only the connector reads and writes it.
    std::map<ConnectionKey, boost::signals2::connection> mConnections;
};

// The named slots of an object. The registry keeps its own copy of each callable.
class Slots {
public:
    Slots();
    virtual ~Slots();
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;

    // Registers a copy of callable under name. A name registered already keeps its first
    // callable (logged).
    template <class F>
    void RegisterSlot(std::string_view name, const SlotFunctionOf<kSignatureOf<F>>& callable)
    {
        detail::Register(mSlots, name, kSignatureOf<F>, boost::any(callable),
                         "[RegisterSlot] slot is registered for the second time : ");
    }

    // As Signals::GetSignal, with CreateMissingSlot. The record holds a further copy of the
    // callable.
    bool GetSlot(const std::string& name, SignalSlotRecord& out);

    // Whether name is registered, without asking CreateMissingSlot.
    bool HasSlot(std::string_view name) const;

    virtual bool CreateMissingSlot(const std::string& name);

    // Lives exactly as long as this object. Every connection to these slots tracks it, so a
    // destination destroyed while connected is disconnected rather than called.
    boost::weak_ptr<void> LifetimeToken() const { return mLifetime; }

    // Whether the slots must run on the message thread (see RunSlotsOnMessageThread).
    bool SlotsRunOnMessageThread() const { return mRunOnMessageThread; }

protected:
    // For objects whose slots touch GUI state: connections made afterwards call the slots
    // directly on the message thread and post calls from other threads to it.
    void RunSlotsOnMessageThread() { mRunOnMessageThread = true; }

private:
    detail::RecordMap mSlots;
    boost::shared_ptr<int> mLifetime;
    bool mRunOnMessageThread = false;
};

// Attached to a component, creates signals and slots of that component on demand.
class IRegisterSignalSlotListener {
public:
    // Registers on owner a signal of that name when the listener provides one; true if it did.
    virtual bool RegisterMissingSignal(SmartComponent& owner, const std::string& name) = 0;
    // The same for slots.
    virtual bool RegisterMissingSlot(SmartComponent& owner, const std::string& name) = 0;

protected:
    ~IRegisterSignalSlotListener() = default;
};

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
