#pragma once
// Test objects for the signal tests: a publisher with one signal of every connectable
// signature, a receiver whose slots record what they receive without allocating, and the
// values each test signal is fired with.
#include <array>
#include <cstddef>
#include <string>
#include <tuple>
#include <utility>

#include "jucevolmanelib/src/Utils/Signals.h"

namespace signaltest {

using namespace Volmane::JuceVolmaneLib::DeclarativeUI;

inline constexpr size_t kPairs = kConnectableSignatureCount;

// One received argument of any of the four types.
struct Arg {
    int i = 0;
    float f = 0;
    double d = 0;
    std::string s = std::string(80, ' '); // room for every test text: assigning never allocates
    char type = '-';

    void Set(int v) { type = 'i', i = v; }
    void Set(float v) { type = 'f', f = v; }
    void Set(double v) { type = 'd', d = v; }
    void Set(const std::string& v) { type = 's', s.assign(v); }

    bool operator==(const Arg& o) const
    {
        if (type != o.type)
            return false;
        switch (type) {
        case 'i': return i == o.i;
        case 'f': return f == o.f;
        case 'd': return d == o.d;
        case 's': return s == o.s;
        default: return true;
        }
    }
};

inline std::ostream& operator<<(std::ostream& out, const Arg& a)
{
    switch (a.type) {
    case 'i': return out << "int " << a.i;
    case 'f': return out << "float " << a.f;
    case 'd': return out << "double " << a.d;
    case 's': return out << "string '" << a.s << "'";
    default: return out << "none";
    }
}

// What one slot received, call by call (the last call's arguments).
struct Recording {
    int calls = 0;
    std::array<Arg, 3> args;
    size_t count = 0;

    template <class... V>
    void Record(const V&... values)
    {
        ++calls;
        count = 0;
        (args[count++].Set(values), ...);
    }
};

template <class... A>
std::function<void(ParamOf<A>...)> MakeRecorder(Recording& recording, ArgList<A...>)
{
    return [&recording](ParamOf<A>... values) { recording.Record(values...); };
}

template <SignalSignature S>
SlotFunctionOf<S> RecorderOf(Recording& recording)
{
    return MakeRecorder(recording, SignatureArgsOf<S>{});
}

// Registers name for signature S on slots with a recorder.
template <SignalSignature S>
void RegisterRecorder(Slots& slots, const std::string& name, Recording& recording)
{
    slots.RegisterSlot<FunctionOf<S>>(name, RecorderOf<S>(recording));
}

// A receiver with the slot "slotS" of every signature S, each with its recording.
class Receiver : public Slots {
public:
    Receiver() { Register(std::make_index_sequence<kPairs>()); }

    std::array<Recording, kPairs> recordings;

private:
    template <size_t... S>
    void Register(std::index_sequence<S...>)
    {
        (RegisterRecorder<static_cast<SignalSignature>(S)>(*this, "slot" + std::to_string(S), recordings[S]), ...);
    }
};

template <size_t... S>
auto MakeSignalTuple(std::index_sequence<S...>) -> std::tuple<SignalOf<static_cast<SignalSignature>(S)>...>;
using AllSignals = decltype(MakeSignalTuple(std::make_index_sequence<kPairs>()));

// A publisher with the signal "signalS" of every signature S.
class Publisher : public Signals {
public:
    Publisher() { Register(std::make_index_sequence<kPairs>()); }

    template <SignalSignature S>
    SignalOf<S>& Signal()
    {
        return std::get<S>(signals);
    }

    AllSignals signals;

private:
    template <size_t... S>
    void Register(std::index_sequence<S...>)
    {
        (RegisterSignal<FunctionOf<static_cast<SignalSignature>(S)>>(
             "signal" + std::to_string(S), &std::get<S>(signals)),
         ...);
    }
};

// The value each test signal passes as its argument j (from 1): distinct per position and
// type; texts too long for the short-string buffer, so that a copy would show as allocation.
inline void SignalValue(size_t j, int& v) { v = 100 + static_cast<int>(j); }
inline void SignalValue(size_t j, float& v) { v = 0.5f + static_cast<float>(j); }
inline void SignalValue(size_t j, double& v) { v = 1000.25 + static_cast<double>(j); }
inline void SignalValue(size_t j, std::string& v) { v = "the signal's text argument number " + std::to_string(j); }

template <SignalSignature G>
ValuesOf<G> SignalValues()
{
    ValuesOf<G> values;
    std::apply([](auto&... v) {
        size_t j = 0;
        (SignalValue(++j, v), ...);
    }, values);
    return values;
}

template <SignalSignature G>
void Fire(SignalOf<G>& signal, const ValuesOf<G>& values)
{
    std::apply([&signal](const auto&... v) { signal(v...); }, values);
}

} // namespace signaltest
