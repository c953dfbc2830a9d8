#include "tools/vst3host/Vst3Host.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

namespace Volmane::Vst3Host {

namespace {

// JUCE's own view of its state record: an XML element whose children carry the plug-in's
// component and controller states in base64.
constexpr const char* kStateElement = "VST3PluginState";
constexpr const char* kComponentElement = "IComponent";

} // namespace

std::string UserVst3Path(const std::string& inBundleName)
{
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.vst3/" + inBundleName;
}

struct Host::Impl {
    juce::ScopedJuceInitialiser_GUI mJuce;
    juce::AudioPluginFormatManager mFormats;
    std::unique_ptr<juce::AudioPluginInstance> mInstance;

    Impl() { mFormats.addFormat(new juce::VST3PluginFormat()); }

    juce::AudioProcessorParameter* Parameter(int32_t inIndex) const
    {
        const auto& parameters = mInstance->getParameters();
        return inIndex >= 0 && inIndex < parameters.size() ? parameters[inIndex] : nullptr;
    }
};

Host::Host() : mImpl(std::make_unique<Impl>()) {}

Host::~Host()
{
    Unload();
}

bool Host::Load(const std::string& inBundlePath, double inSampleRate, int32_t inBlockSize, std::string& outError)
{
    Unload();
    mSampleRate = inSampleRate;
    mBlockSize = inBlockSize;
    mClassNames.clear();
    juce::OwnedArray<juce::PluginDescription> types;
    for (juce::AudioPluginFormat* format : mImpl->mFormats.getFormats())
        format->findAllTypesForFile(types, inBundlePath);
    if (types.isEmpty()) {
        outError = "no VST3 plug-in found in " + inBundlePath;
        return false;
    }
    const juce::PluginDescription* chosen = nullptr;
    for (const juce::PluginDescription* type : types) {
        mClassNames.push_back((type->name + " (" + type->category + ")").toStdString());
        if (chosen == nullptr && type->isInstrument)
            chosen = type;
    }
    if (chosen == nullptr)
        chosen = types[0];
    juce::String error;
    mImpl->mInstance = mImpl->mFormats.createPluginInstance(*chosen, inSampleRate, inBlockSize, error);
    if (!mImpl->mInstance) {
        outError = "the plug-in could not be created: " + error.toStdString();
        return false;
    }
    mImpl->mInstance->enableAllBuses();
    return true;
}

void Host::Unload()
{
    mImpl->mInstance.reset();
}

bool Host::IsLoaded() const
{
    return mImpl->mInstance != nullptr;
}

juce::AudioPluginInstance* Host::GetInstance() const
{
    return mImpl->mInstance.get();
}

std::vector<std::string> Host::GetBusDescriptions() const
{
    std::vector<std::string> buses;
    if (!mImpl->mInstance)
        return buses;
    for (const bool input : {true, false}) {
        for (int32_t i = 0; i < mImpl->mInstance->getBusCount(input); ++i) {
            const juce::AudioProcessor::Bus* bus = mImpl->mInstance->getBus(input, i);
            buses.push_back(std::string(input ? "in " : "out ") + bus->getName().toStdString() + " " +
                            std::to_string(bus->getNumberOfChannels()));
        }
    }
    return buses;
}

int32_t Host::GetInputChannelCount() const
{
    return mImpl->mInstance ? mImpl->mInstance->getTotalNumInputChannels() : 0;
}

int32_t Host::GetOutputChannelCount() const
{
    return mImpl->mInstance ? mImpl->mInstance->getTotalNumOutputChannels() : 0;
}

std::vector<ParameterInfo> Host::ListParameters() const
{
    std::vector<ParameterInfo> list;
    if (!mImpl->mInstance)
        return list;
    const auto& parameters = mImpl->mInstance->getParameters();
    for (int32_t i = 0; i < parameters.size(); ++i) {
        juce::AudioProcessorParameter* parameter = parameters[i];
        ParameterInfo info;
        info.mIndex = i;
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
            info.mId = hosted->getParameterID().toStdString();
        info.mName = parameter->getName(256).toStdString();
        info.mUnits = parameter->getLabel().toStdString();
        info.mValue = parameter->getValue();
        info.mText = parameter->getText(info.mValue, 64).toStdString();
        info.mAutomatable = parameter->isAutomatable();
        list.push_back(info);
    }
    return list;
}

int32_t Host::FindParameter(const std::string& inNameOrIndex) const
{
    if (!mImpl->mInstance || inNameOrIndex.empty())
        return -1;
    const auto& parameters = mImpl->mInstance->getParameters();
    if (inNameOrIndex[0] == '#') {
        char* end = nullptr;
        const long index = std::strtol(inNameOrIndex.c_str() + 1, &end, 10);
        return end && *end == '\0' && index >= 0 && index < parameters.size() ? static_cast<int32_t>(index) : -1;
    }
    for (int32_t i = 0; i < parameters.size(); ++i)
        if (parameters[i]->getName(256).toStdString() == inNameOrIndex)
            return i;
    return -1;
}

bool Host::SetParameter(const std::string& inNameOrIndex, float inValue)
{
    juce::AudioProcessorParameter* parameter = mImpl->mInstance ? mImpl->Parameter(FindParameter(inNameOrIndex)) : nullptr;
    if (parameter == nullptr)
        return false;
    parameter->setValue(std::clamp(inValue, 0.0f, 1.0f));
    return true;
}

float Host::GetParameter(const std::string& inNameOrIndex) const
{
    juce::AudioProcessorParameter* parameter = mImpl->mInstance ? mImpl->Parameter(FindParameter(inNameOrIndex)) : nullptr;
    return parameter ? parameter->getValue() : -1.0f;
}

bool Host::Render(const std::vector<TestHost::NoteEvent>& inNotes, const std::vector<Automation>& inAutomations,
                  double inSeconds, std::vector<float>& outLeft, std::vector<float>& outRight, std::string& outError)
{
    juce::AudioPluginInstance* instance = mImpl->mInstance.get();
    if (!instance) {
        outError = "no plug-in loaded";
        return false;
    }
    std::vector<juce::AudioProcessorParameter*> automated;
    for (const Automation& automation : inAutomations) {
        juce::AudioProcessorParameter* parameter = mImpl->Parameter(FindParameter(automation.mParameter));
        if (parameter == nullptr) {
            outError = "no parameter " + automation.mParameter;
            return false;
        }
        automated.push_back(parameter);
    }
    const int64_t total = static_cast<int64_t>(std::llround(inSeconds * mSampleRate));
    const int32_t channels = std::max(instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    if (instance->getTotalNumOutputChannels() < 1) {
        outError = "the plug-in has no output";
        return false;
    }
    instance->setNonRealtime(true);
    instance->prepareToPlay(mSampleRate, mBlockSize);
    juce::AudioBuffer<float> buffer(std::max(channels, 2), mBlockSize);
    juce::MidiBuffer midi;
    outLeft.assign(static_cast<size_t>(total), 0.0f);
    outRight.assign(static_cast<size_t>(total), 0.0f);
    auto sampleOf = [this](double inMs) { return static_cast<int64_t>(std::llround(inMs * mSampleRate / 1000.0)); };
    for (int64_t start = 0; start < total; start += mBlockSize) {
        const int32_t frames = static_cast<int32_t>(std::min<int64_t>(mBlockSize, total - start));
        midi.clear();
        for (const TestHost::NoteEvent& note : inNotes) {
            const int64_t on = sampleOf(note.mStartMs);
            const int64_t off = sampleOf(note.mStartMs + note.mLengthMs);
            if (on >= start && on < start + frames)
                midi.addEvent(juce::MidiMessage::noteOn(1, note.mNote, static_cast<juce::uint8>(note.mVelocity)),
                              static_cast<int>(on - start));
            if (off >= start && off < start + frames)
                midi.addEvent(juce::MidiMessage::noteOff(1, note.mNote), static_cast<int>(off - start));
        }
        const double blockMs = static_cast<double>(start) * 1000.0 / mSampleRate;
        for (size_t a = 0; a < inAutomations.size(); ++a) {
            const Automation& automation = inAutomations[a];
            if (blockMs < automation.mStartMs || blockMs > automation.mEndMs)
                continue;
            const double span = std::max(automation.mEndMs - automation.mStartMs, 1e-9);
            const double position = std::clamp((blockMs - automation.mStartMs) / span, 0.0, 1.0);
            automated[a]->setValue(static_cast<float>(automation.mFrom + (automation.mTo - automation.mFrom) * position));
        }
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), frames);
        block.clear();
        instance->processBlock(block, midi);
        const int32_t outChannels = instance->getTotalNumOutputChannels();
        std::copy_n(block.getReadPointer(0), frames, outLeft.begin() + start);
        std::copy_n(block.getReadPointer(outChannels > 1 ? 1 : 0), frames, outRight.begin() + start);
    }
    instance->releaseResources();
    return true;
}

std::vector<uint8_t> Host::GetState() const
{
    if (!mImpl->mInstance)
        return {};
    juce::MemoryBlock block;
    mImpl->mInstance->getStateInformation(block);
    const auto* bytes = static_cast<const uint8_t*>(block.getData());
    return std::vector<uint8_t>(bytes, bytes + block.getSize());
}

bool Host::SetState(const std::vector<uint8_t>& inState)
{
    if (!mImpl->mInstance)
        return false;
    mImpl->mInstance->setStateInformation(inState.data(), static_cast<int>(inState.size()));
    // A plug-in may apply a received state later on a thread of its own, and play silence
    // meanwhile; a host playing in real time does not notice, a rendering faster than that
    // would. Reading the state back is answered after that application.
    juce::MemoryBlock settled;
    mImpl->mInstance->getStateInformation(settled);
    return true;
}

std::vector<uint8_t> Host::ExtractComponentState(const std::vector<uint8_t>& inHostState)
{
    const std::unique_ptr<juce::XmlElement> head =
        juce::AudioProcessor::getXmlFromBinary(inHostState.data(), static_cast<int>(inHostState.size()));
    if (!head)
        return {};
    const juce::XmlElement* component = head->getChildByName(kComponentElement);
    juce::MemoryBlock bytes;
    if (component == nullptr || !bytes.fromBase64Encoding(component->getAllSubText()))
        return {};
    const auto* data = static_cast<const uint8_t*>(bytes.getData());
    return std::vector<uint8_t>(data, data + bytes.getSize());
}

std::vector<uint8_t> Host::WrapComponentState(const std::vector<uint8_t>& inChunk)
{
    juce::XmlElement state(kStateElement);
    juce::MemoryBlock bytes(inChunk.data(), inChunk.size());
    state.createNewChildElement(kComponentElement)->addTextElement(bytes.toBase64Encoding());
    juce::MemoryBlock record;
    juce::AudioProcessor::copyXmlToBinary(state, record);
    const auto* data = static_cast<const uint8_t*>(record.getData());
    return std::vector<uint8_t>(data, data + record.getSize());
}

} // namespace Volmane::Vst3Host
