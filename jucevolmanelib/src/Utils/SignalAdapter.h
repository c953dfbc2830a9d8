#pragma once
// Adapters: a signal of any connectable signature drives a slot of any connectable signature.
// The argument list of the slot expression is parsed once, when the connection is made, into
// an AdapterArgs record: for each slot argument either a literal value or the number of a
// signal argument of exactly the same type. An emission then only picks each argument and
// calls the slot's callable: no parsing, no conversion, no allocation.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "jucevolmanelib/src/Utils/LocatedLog.h"
#include "jucevolmanelib/src/Utils/SignalConnector.h"
#include "jucevolmanelib/src/Utils/Signals.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

// The arguments of one adapter connection, shaped by the slot's signature S: for slot
// argument k, sources[k] is 0 to pass values[k], or j (1 to 3) to pass the signal's argument j.
template <SignalSignature S>
struct AdapterArgs {
    ValuesOf<S> values{};
    std::array<int32_t, kArityOf<S>> sources{};
};

namespace detail {

// The type of an argument, as the binding compares them.
enum class ArgType { Int, Float, Double, String };

template <class T>
constexpr ArgType kArgTypeOf = std::is_same_v<T, int>     ? ArgType::Int
                               : std::is_same_v<T, float> ? ArgType::Float
                               : std::is_same_v<T, double> ? ArgType::Double
                                                           : ArgType::String;

// The argument types of a signature, up to three.
struct ArgTypes {
    size_t count = 0;
    std::array<ArgType, 3> types{};
};

template <class Args>
struct ArgTypesOf;
template <class... A>
struct ArgTypesOf<ArgList<A...>> {
    static constexpr ArgTypes value{sizeof...(A), {kArgTypeOf<A>...}};
};

// Binds one slot argument of the given type: a source reference to the signal whose argument
// types are given, or a literal. Logs and answers false when the token does not bind.
bool BindArgument(std::string_view token, int& value, int32_t& source, int argumentNumber, const ArgTypes& signal,
                  const SignalSlotRecord& signalRecord, const SignalSlotRecord& slotRecord);
bool BindArgument(std::string_view token, float& value, int32_t& source, int argumentNumber, const ArgTypes& signal,
                  const SignalSlotRecord& signalRecord, const SignalSlotRecord& slotRecord);
bool BindArgument(std::string_view token, double& value, int32_t& source, int argumentNumber, const ArgTypes& signal,
                  const SignalSlotRecord& signalRecord, const SignalSlotRecord& slotRecord);
bool BindArgument(std::string_view token, std::string& value, int32_t& source, int argumentNumber,
                  const ArgTypes& signal, const SignalSlotRecord& signalRecord, const SignalSlotRecord& slotRecord);

// The address of the received argument numbered source when it has type T, else null.
template <class T, size_t J = 0, class Received>
const T* ReceivedArgument(int32_t source, const Received& received)
{
    if constexpr (J == std::tuple_size_v<Received>) {
        return nullptr;
    } else {
        if constexpr (std::is_same_v<std::decay_t<std::tuple_element_t<J, Received>>, T>) {
            if (source == static_cast<int32_t>(J + 1))
                return &std::get<J>(received);
        }
        return ReceivedArgument<T, J + 1>(source, received);
    }
}

} // namespace detail

// Binds slot argument argumentNumber (1 to 3) of type T from token, for a signal of signature
// G: "$1".."$3" name a signal argument of exactly type T, anything else is a literal of T.
template <SignalSignature G, class T>
bool BindAdapterArg(std::string_view token, T& value, int32_t& source, int argumentNumber,
                    const SignalSlotRecord& signalRecord, const SignalSlotRecord& slotRecord)
{
    return detail::BindArgument(token, value, source, argumentNumber, detail::ArgTypesOf<SignatureArgsOf<G>>::value,
                                signalRecord, slotRecord);
}

// The adapter: a callable of the signal's signature (given by its argument list) that calls
// its copy of the slot's callable (signature S) with the arguments its record chooses.
template <SignalSignature S, class SignalArgs>
class AdapterCall;
template <SignalSignature S, class... GA>
class AdapterCall<S, ArgList<GA...>> {
public:
    AdapterCall(SlotFunctionOf<S> slot, AdapterArgs<S> args) : mSlot(std::move(slot)), mArgs(std::move(args)) {}

    void operator()(ParamOf<GA>... signalArgs) const
    {
        const auto received = std::forward_as_tuple(signalArgs...);
        Call(received, std::make_index_sequence<kArityOf<S>>());
    }

private:
    template <class Received, size_t... K>
    void Call(const Received& received, std::index_sequence<K...>) const
    {
        mSlot(Choose<K>(received)...);
    }

    template <size_t K, class Received>
    const std::tuple_element_t<K, ValuesOf<S>>& Choose(const Received& received) const
    {
        using T = std::tuple_element_t<K, ValuesOf<S>>;
        const T* signalArgument = detail::ReceivedArgument<T>(mArgs.sources[K], received);
        return signalArgument != nullptr ? *signalArgument : std::get<K>(mArgs.values);
    }

    SlotFunctionOf<S> mSlot;
    AdapterArgs<S> mArgs;
};

// Builds and connects adapters to slots of signature S.
template <SignalSignature S>
class SignalAdapter {
public:
    // For a signal of signature G: tokenizes the argument text, binds each slot argument and
    // connects the adapter through the typed connect of G. False (logged) leaves nothing.
    template <SignalSignature G>
    static bool ParseAdapterArgs(Signals* signals, Slots* slots, const SignalSlotRecord& signalRecord,
                                 const SignalSlotRecord& slotRecord, std::string_view argumentText)
    {
        std::vector<std::string_view> tokens;
        if (!SignalConnector::TokenizeAdapterArgs(argumentText, tokens, slotRecord.name))
            return false;
        SlotFunctionOf<S> slot = boost::any_cast<SlotFunctionOf<S>>(slotRecord.value);
        if (!slot) {
            detail::LogEmptySlot();
            return false;
        }
        constexpr size_t arity = kArityOf<S>;
        if (tokens.size() != arity) {
            JVL_LOG_LOCATED("description", LOG_ERROR, "ParseAdapterArgs",
                            "Bad number of arguments for slot " << slotRecord.name << ". Expected " << arity
                                                                << ", got " << tokens.size() << ".");
            return false;
        }
        AdapterArgs<S> args;
        if (!BindAll<G>(tokens, args, signalRecord, slotRecord, std::make_index_sequence<arity>()))
            return false;
        return SignalConnector::Connect<G>(
            signals, slots, signalRecord, slotRecord,
            SlotFunctionOf<G>(AdapterCall<S, SignatureArgsOf<G>>(std::move(slot), std::move(args))));
    }

private:
    // Binds the arguments in order and stops at the first that fails.
    template <SignalSignature G, size_t... K>
    static bool BindAll(const std::vector<std::string_view>& tokens, AdapterArgs<S>& args,
                        const SignalSlotRecord& signalRecord, const SignalSlotRecord& slotRecord,
                        std::index_sequence<K...>)
    {
        return (BindAdapterArg<G>(tokens[K], std::get<K>(args.values), args.sources[K], static_cast<int>(K + 1),
                                  signalRecord, slotRecord) &&
                ...);
    }
};

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
