#pragma once
// The project's VST3 host, on JUCE's plug-in hosting (AudioPluginFormatManager and
// VST3PluginFormat): loads a VST3 bundle, lists its parameters, renders MIDI notes to audio
// with parameters set and automated by the host, and saves and restores the plug-in's state.
//
// Everything runs on the calling thread, which must be the JUCE message thread of the process
// (the host initialises the framework when it is the first to need it).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/testhost/EngineHost.h"

namespace juce {
class AudioPluginInstance;
class AudioProcessorParameter;
} // namespace juce

namespace Volmane::Vst3Host {

// One parameter as the host lists it.
struct ParameterInfo {
    int32_t mIndex = 0;
    std::string mId;
    std::string mName;
    std::string mUnits;
    float mValue = 0.0f;
    std::string mText;
    bool mAutomatable = false;
};

// A host automation: the parameter's value moves from mFrom to mTo between two times of the
// rendering (linearly, block by block).
struct Automation {
    std::string mParameter; // its name, or "#" + its index
    double mStartMs = 0.0;
    double mEndMs = 0.0;
    float mFrom = 0.0f;
    float mTo = 1.0f;
};

// The user's VST3 folder entry of a bundle name (~/.vst3/<name>).
std::string UserVst3Path(const std::string& inBundleName);

class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Scans the bundle and creates an instance of its first instrument class, prepared for the
    // rate and block size. False with the host's message on failure.
    bool Load(const std::string& inBundlePath, double inSampleRate, int32_t inBlockSize, std::string& outError);
    void Unload();
    bool IsLoaded() const;

    // The factory's classes as the host found them ("name (category)").
    const std::vector<std::string>& GetClassNames() const { return mClassNames; }
    // The plug-in's buses as the host sees them: name and channel count, inputs then outputs.
    std::vector<std::string> GetBusDescriptions() const;
    int32_t GetInputChannelCount() const;
    int32_t GetOutputChannelCount() const;

    std::vector<ParameterInfo> ListParameters() const;
    // Finds a parameter by name or by "#index"; -1 when none.
    int32_t FindParameter(const std::string& inNameOrIndex) const;
    // Sets a normalised value the way a host automates: the plug-in receives it with the next
    // block and its controller with the host's next flush.
    bool SetParameter(const std::string& inNameOrIndex, float inValue);
    float GetParameter(const std::string& inNameOrIndex) const;

    // Renders the notes for inSeconds; the automations apply block by block. The outputs are
    // resized to the rendered length.
    bool Render(const std::vector<TestHost::NoteEvent>& inNotes, const std::vector<Automation>& inAutomations,
                double inSeconds, std::vector<float>& outLeft, std::vector<float>& outRight, std::string& outError);

    // The plug-in's state as the host stores it in a project, and restoring it.
    std::vector<uint8_t> GetState() const;
    bool SetState(const std::vector<uint8_t>& inState);
    // The plug-in's own state chunk (its component state) inside the host's record, and the
    // host's record made around a chunk (a preset file is such a chunk).
    static std::vector<uint8_t> ExtractComponentState(const std::vector<uint8_t>& inHostState);
    static std::vector<uint8_t> WrapComponentState(const std::vector<uint8_t>& inChunk);

    double GetSampleRate() const { return mSampleRate; }
    int32_t GetBlockSize() const { return mBlockSize; }
    juce::AudioPluginInstance* GetInstance() const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
    std::vector<std::string> mClassNames;
    double mSampleRate = 48000.0;
    int32_t mBlockSize = 512;
};

} // namespace Volmane::Vst3Host
