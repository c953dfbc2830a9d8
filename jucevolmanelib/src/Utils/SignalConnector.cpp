#include "jucevolmanelib/src/Utils/SignalConnector.h"

#include <array>
#include <utility>

#include <juce_events/juce_events.h>

#include "basictools/CLog.h"
#include "jucevolmanelib/src/Utils/LocatedLog.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

namespace detail {

void LogNullSignal()
{
    CLog::LogText("internal", LOG_ERROR, "[SignalConnector::Connect] any_cast<boost::signals2::signal<??? *> failed ");
}

void LogEmptySlot()
{
    CLog::LogText("internal", LOG_ERROR, "[SignalConnector::Connect] any_cast<boost::signals2::slot<??? *> failed ");
}

void LogConnectionExists(const std::string& signalName)
{
    CLog::LogString("internal", LOG_ERROR, "[SignalConnector::Connect] connection already exists ", signalName);
}

void LogNoSourceTable(const std::string& signalName)
{
    CLog::LogString("internal", LOG_ERROR, "[SignalConnector] no source object to record the connection of ",
                    signalName);
}

bool OnMessageThread()
{
    juce::MessageManager* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}

bool PostToMessageThread(std::function<void()> call, const std::string& slotName)
{
    if (juce::MessageManager::callAsync(std::move(call)))
        return true;
    VLOG("internal", LOG_ERROR,
         "[SignalConnector] the slot " << slotName
                                       << " runs on the message thread and was called outside it while no message "
                                          "loop takes calls: the call is dropped");
    return false;
}

} // namespace detail

namespace {

using DirectConnect = bool (*)(Signals*, Slots*, const SignalSlotRecord&, const SignalSlotRecord&);

template <size_t... S>
constexpr std::array<DirectConnect, kConnectableSignatureCount> MakeDirectConnects(std::index_sequence<S...>)
{
    return {static_cast<DirectConnect>(&SignalConnector::Connect<static_cast<SignalSignature>(S)>)...};
}

constexpr std::array<DirectConnect, kConnectableSignatureCount> kDirectConnects =
    MakeDirectConnects(std::make_index_sequence<kConnectableSignatureCount>());

bool IsConnectable(SignalSignature signature)
{
    return signature >= 0 && signature < kConnectableSignatureCount;
}

// The bare slot name of an expression: the text before the first "(" when it ends with ")".
std::string BareSlotName(const std::string& expression)
{
    if (expression.empty() || expression.back() != ')')
        return expression;
    return expression.substr(0, expression.find('('));
}

} // namespace

SignalConnector::~SignalConnector() = default;

bool SignalConnector::FindEnds(const std::string& signalName, const std::string& slotName,
                               SignalSlotRecord& signalRecord, SignalSlotRecord& slotRecord,
                               const char* operation) const
{
    // A connector made without a source (a description that names none) or without a
    // destination has nothing to look up.
    if (mSource == nullptr) {
        JVL_LOG_LOCATED("description", LOG_ERROR, operation, "No source object for the signal " << signalName);
        return false;
    }
    if (!mSource->GetSignal(signalName, signalRecord)) {
        JVL_LOG_LOCATED("description", LOG_ERROR, operation,
                        "The signal " << signalName << " does not exist in this component");
        return false;
    }
    if (mDestination == nullptr) {
        JVL_LOG_LOCATED("description", LOG_ERROR, operation, "No destination object for the slot " << slotName);
        return false;
    }
    if (!mDestination->GetSlot(slotName, slotRecord)) {
        JVL_LOG_LOCATED("description", LOG_ERROR, operation,
                        "The slot " << slotName << " does not exist in this component");
        return false;
    }
    return true;
}

bool SignalConnector::SplitSlotExpression(const std::string& signalName, const std::string& slotExpression) const
{
    if (!slotExpression.empty() && slotExpression.back() == ')') {
        const size_t open = slotExpression.find('(');
        if (open == std::string::npos) {
            VLOG("description", LOG_ERROR, " Bad slot name '" << slotExpression << "' : Missing parenthesis.");
            return false;
        }
        const std::string slotName = slotExpression.substr(0, open);
        const std::string_view argumentText =
            std::string_view(slotExpression).substr(open + 1, slotExpression.size() - open - 2);
        return ConnectWithAdapter(signalName, slotName, argumentText);
    }
    SignalSlotRecord signalRecord;
    SignalSlotRecord slotRecord;
    if (!CheckConnection(signalName, slotExpression, signalRecord, slotRecord))
        return false;
    return CallWithSignature(signalRecord.signature, signalRecord, slotRecord);
}

bool SignalConnector::CheckConnection(const std::string& signalName, const std::string& slotName,
                                      SignalSlotRecord& signalRecord, SignalSlotRecord& slotRecord) const
{
    if (!FindEnds(signalName, slotName, signalRecord, slotRecord, "CheckConnection"))
        return false;
    if (signalRecord.signature == slotRecord.signature)
        return true;
    JVL_LOG_LOCATED("description", LOG_ERROR, "CheckConnection",
                    "The signal type " << SignatureName(signalRecord.signature)
                                       << " is not compatible with the slot type "
                                       << SignatureName(slotRecord.signature));
    return false;
}

bool SignalConnector::CallWithSignature(SignalSignature signature, const SignalSlotRecord& signalRecord,
                                        const SignalSlotRecord& slotRecord) const
{
    if (!IsConnectable(signature)) {
        JVL_LOG_LOCATED("description", LOG_ERROR, "CallWithSignature", "This signal type does not exist");
        return false;
    }
    return kDirectConnects[static_cast<size_t>(signature)](mSource, mDestination, signalRecord, slotRecord);
}

bool SignalConnector::ConnectWithAdapter(const std::string& signalName, const std::string& slotName,
                                         std::string_view argumentText) const
{
    SignalSlotRecord signalRecord;
    SignalSlotRecord slotRecord;
    if (!FindEnds(signalName, slotName, signalRecord, slotRecord, "ConnectWithAdapter"))
        return false;
    return CallWithSignature(signalRecord.signature, slotRecord, signalRecord, argumentText);
}

bool SignalConnector::Disconnect(const std::string& signalName, const std::string& slotExpression) const
{
    const std::string slotName = BareSlotName(slotExpression);
    SignalSlotRecord signalRecord;
    SignalSlotRecord slotRecord;
    if (!FindEnds(signalName, slotName, signalRecord, slotRecord, "Disconnect"))
        return false;
    return Disconnect(mSource, mDestination, signalRecord, slotRecord);
}

bool SignalConnector::Disconnect(Signals* source, Slots* destination, const SignalSlotRecord& signalRecord,
                                 const SignalSlotRecord& slotRecord)
{
    if (source == nullptr) {
        detail::LogNoSourceTable(signalRecord.name);
        return false;
    }
    auto found = source->mConnections.find(ConnectionKey{source, signalRecord.name, destination, slotRecord.name});
    if (found == source->mConnections.end()) {
        CLog::LogString("internal", LOG_ERROR, "[SignalConnector::Disconnect] connection does not exist ",
                        signalRecord.name);
        return false;
    }
    found->second.disconnect();
    source->mConnections.erase(found);
    return true;
}

bool SignalConnector::TokenizeAdapterArgs(std::string_view argumentText, std::vector<std::string_view>& tokens,
                                          std::string_view slotName)
{
    std::string_view text = argumentText;
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.empty())
        return true;

    // "Bad argument list: name(text)" and the reason, located here.
#define JVL_BAD_ARGUMENT_LIST(reason)                                                                  \
    JVL_LOG_LOCATED("description", LOG_ERROR, "TokenizeAdapterArgs",                                   \
                    "Bad argument list: " << slotName << "(" << text << ")" << ": " << reason)

    if (text.back() == ',') {
        JVL_BAD_ARGUMENT_LIST("missing argument after last comma");
        return false;
    }
    const size_t size = text.size();
    size_t p = 0;
    for (;;) {
        while (p < size && text[p] == ' ')
            ++p;
        if (p == size)
            return true;
        const char c = text[p];
        std::string_view token;
        if (c == '\'' || c == '`') {
            const size_t close = text.find(c, p + 1);
            if (close == std::string_view::npos) {
                JVL_BAD_ARGUMENT_LIST("mismatched " << c << " quote.");
                return false;
            }
            token = text.substr(p, close + 1 - p);
            p = close + 1;
        } else if (c == ',') {
            JVL_BAD_ARGUMENT_LIST("missing argument before comma.");
            return false;
        } else {
            size_t end = text.find_first_of(" ,", p);
            if (end == std::string_view::npos)
                end = size;
            token = text.substr(p, end - p);
            p = end;
        }
        tokens.push_back(token);
        while (p < size && text[p] == ' ')
            ++p;
        if (p == size)
            return true;
        if (text[p] != ',') {
            JVL_BAD_ARGUMENT_LIST("missing comma after " << token);
            return false;
        }
        ++p;
    }
#undef JVL_BAD_ARGUMENT_LIST
}

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
