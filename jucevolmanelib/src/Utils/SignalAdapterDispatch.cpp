// The adapter dispatch: one adapter builder for each of the 13 x 13 pairs of signal and slot
// signatures, in its own source file because the pairs take most of the compiling time.
#include <array>
#include <utility>

#include "jucevolmanelib/src/Utils/LocatedLog.h"
#include "jucevolmanelib/src/Utils/SignalAdapter.h"
#include "jucevolmanelib/src/Utils/SignalConnector.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

namespace {

using AdapterBuilder = bool (*)(Signals*, Slots*, const SignalSlotRecord&, const SignalSlotRecord&, std::string_view);
using BuilderRow = std::array<AdapterBuilder, kConnectableSignatureCount>;

// The builders for a signal of signature G, indexed by the slot's signature.
template <size_t G, size_t... S>
constexpr BuilderRow MakeRow(std::index_sequence<S...>)
{
    return {&SignalAdapter<static_cast<SignalSignature>(S)>::template ParseAdapterArgs<static_cast<SignalSignature>(G)>...};
}

template <size_t... G>
constexpr std::array<BuilderRow, kConnectableSignatureCount> MakeTable(std::index_sequence<G...>)
{
    return {MakeRow<G>(std::make_index_sequence<kConnectableSignatureCount>())...};
}

// Indexed by the signal's signature, then by the slot's.
constexpr std::array<BuilderRow, kConnectableSignatureCount> kAdapterBuilders =
    MakeTable(std::make_index_sequence<kConnectableSignatureCount>());

} // namespace

bool SignalConnector::CallWithSignature(SignalSignature signalSignature, const SignalSlotRecord& slotRecord,
                                        const SignalSlotRecord& signalRecord, std::string_view argumentText) const
{
    const bool signalKnown = signalSignature >= 0 && signalSignature < kConnectableSignatureCount;
    const bool slotKnown = slotRecord.signature >= 0 && slotRecord.signature < kConnectableSignatureCount;
    if (!signalKnown || !slotKnown) {
        JVL_LOG_LOCATED("description", LOG_ERROR, "CallWithSignature", "This signal type does not exist");
        return false;
    }
    const AdapterBuilder build =
        kAdapterBuilders[static_cast<size_t>(signalSignature)][static_cast<size_t>(slotRecord.signature)];
    return build(mSource, mDestination, signalRecord, slotRecord, argumentText);
}

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
