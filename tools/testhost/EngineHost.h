#pragma once
// A minimal engine host: loads the engine library at run time (dlopen, nothing linked), creates
// one processor and drives it the way the plug-in does, block by block, to render notes into
// memory. Used by the command-line test host and by tests that must load the real library.

#include "processorsdk/ProcessorInterface.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Volmane::TestHost {

// One note of a phrase: starts at mStartMs, released mLengthMs later.
struct NoteEvent {
    double mStartMs = 0.0;
    int mNote = 60;
    int mVelocity = 100;
    double mLengthMs = 500.0;
};

// A normalised engine parameter value.
struct PatchValue {
    uint32_t mIndex = 0;
    float mValue = 0.0f;
};

// Parses "index value" lines ('#' starts a comment, blank lines ignored). False with a message
// naming the line on the first malformed line.
bool ParsePatchText(const std::string& inText, std::vector<PatchValue>& outValues, std::string& outError);
// Parses "time_ms note velocity length_ms" lines, same comment rules.
bool ParsePhraseText(const std::string& inText, std::vector<NoteEvent>& outNotes, std::string& outError);
bool ReadTextFile(const std::string& inPath, std::string& outText, std::string& outError);
// Reads a patch file and appends its values to ioValues (ReadTextFile, then ParsePatchText).
bool ReadPatchFile(const std::string& inPath, std::vector<PatchValue>& ioValues, std::string& outError);

// Writes a 32-bit float stereo WAV file (IEEE float format with a fact chunk).
bool WriteWavFloatStereo(const std::string& inPath, const std::vector<float>& inLeft,
                         const std::vector<float>& inRight, uint32_t inSampleRate, std::string& outError);

class EngineHost {
public:
    static constexpr const char* kLibraryFileName = "libhalvernvProcessor.so";

    EngineHost() = default;
    ~EngineHost();
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    // Loads the library (RTLD_NOW | RTLD_LOCAL), resolves GetProcessorFactory and creates the
    // factory. False with the loader's text on failure.
    bool Load(const std::string& inLibraryPath, std::string& outError);
    // Destroys the processor and the factory and closes the library.
    void Unload();

    // Creates a processor, calls Init and checks every parameter's information the way the
    // plug-in does (a refused index or a duplicate name fails).
    bool CreateProcessor(std::string& outError);
    void DestroyProcessor();

    // The plug-in's set-up at a host rate: control-block size (refused at 4096 or more),
    // written back into the record, then SetSampleRate.
    bool SetSampleRate(float inRate, std::string& outError);

    bool SetParameter(uint32_t inIndex, float inValue);
    // Applies the values in order; false naming the first value the engine refused.
    bool ApplyPatch(const std::vector<PatchValue>& inValues, std::string& outError);

    // Runs one silent block, so that the engine asks for its module order, then waits (without
    // processing) until that order is adopted. The engine runs no scheduled module before the
    // first adoption, and the adoption comes from a worker thread: settling first makes what
    // follows start from the same state on every run. False when no order came in time.
    bool SettleModuleOrder(double inTimeoutSeconds, std::string& outError);

    // One engine block in the plug-in's order: BeginEvents, EndParameters, the MIDI events,
    // FinishAsyncLoad while a new module order is pending, Process, GetOutputParameters.
    // inFrames must not exceed the buffers given.
    bool ProcessBlock(const std::vector<std::array<uint8_t, 3>>& inMidi, float* outLeft, float* outRight,
                      uint32_t inFrames);

    // Renders inSeconds of audio with the notes (each on and off lands in the block that holds
    // its time). The output vectors are resized to the rendered length.
    bool Render(const std::vector<NoteEvent>& inNotes, double inSeconds, std::vector<float>& outLeft,
                std::vector<float>& outRight, std::string& outError);

    Processor::IProcessorFactory* GetFactory() const noexcept { return mFactory; }
    Processor::IProcessor_V9* GetProcessor() const noexcept { return mProcessor; }
    const std::vector<std::string>& GetParameterNames() const noexcept { return mParameterNames; }
    uint32_t GetBlockSize() const noexcept { return mBlockSize; }
    float GetSampleRate() const noexcept { return mSampleRate; }
    void* GetLibraryHandle() const noexcept { return mLibrary; }

    // The factory entry point of a loaded library (for tests that create several factories).
    Processor::GetProcessorFactoryFunction GetEntryPoint() const noexcept { return mEntry; }

    // Where to find the library when no path is given: next to the running executable, then
    // the build tree's library (when this host was built with one), else the plain file name.
    static std::string FindLibrary();

private:
    void* mLibrary = nullptr;
    Processor::GetProcessorFactoryFunction mEntry = nullptr;
    Processor::IProcessorFactory* mFactory = nullptr;
    Processor::IProcessor_V9* mProcessor = nullptr;
    std::vector<std::string> mParameterNames;
    uint32_t mBlockSize = 0;
    float mSampleRate = 0.0f;
    double mTempo = 120.0;
};

} // namespace Volmane::TestHost
