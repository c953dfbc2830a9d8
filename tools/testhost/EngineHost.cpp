#include "tools/testhost/EngineHost.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <thread>

namespace Volmane::TestHost {

using namespace Volmane::Processor;

namespace {

// Removes a '#' comment and surrounding blanks; true when something is left.
bool StripLine(std::string& ioLine)
{
    const size_t hash = ioLine.find('#');
    if (hash != std::string::npos) {
        ioLine.erase(hash);
    }
    const size_t first = ioLine.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        ioLine.clear();
        return false;
    }
    ioLine.erase(0, first);
    ioLine.erase(ioLine.find_last_not_of(" \t\r\n") + 1);
    return true;
}

// Hands each line of the text that holds more than a comment, stripped, to the reader with
// its line number (from 1); the reader answers false to stop, and then so does this.
template <class Reader>
bool ForEachDataLine(const std::string& inText, Reader&& inReader)
{
    std::istringstream lines(inText);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (StripLine(line) && !inReader(line, lineNumber)) {
            return false;
        }
    }
    return true;
}

void PutU16(std::string& out, uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    }
}

} // namespace

bool ReadTextFile(const std::string& inPath, std::string& outText, std::string& outError)
{
    std::ifstream file(inPath, std::ios::binary);
    if (!file) {
        outError = "cannot open " + inPath;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    outText = text.str();
    return true;
}

bool ReadPatchFile(const std::string& inPath, std::vector<PatchValue>& ioValues, std::string& outError)
{
    std::string text;
    return ReadTextFile(inPath, text, outError) && ParsePatchText(text, ioValues, outError);
}

bool ParsePatchText(const std::string& inText, std::vector<PatchValue>& outValues, std::string& outError)
{
    return ForEachDataLine(inText, [&](const std::string& line, int lineNumber) {
        std::istringstream fields(line);
        long long index = -1;
        double value = std::numeric_limits<double>::quiet_NaN();
        std::string rest;
        if (!(fields >> index >> value) || (fields >> rest) || index < 0 ||
            index > std::numeric_limits<uint32_t>::max()) {
            outError = "line " + std::to_string(lineNumber) + ": expected \"index value\": " + line;
            return false;
        }
        outValues.push_back({static_cast<uint32_t>(index), static_cast<float>(value)});
        return true;
    });
}

bool ParsePhraseText(const std::string& inText, std::vector<NoteEvent>& outNotes, std::string& outError)
{
    return ForEachDataLine(inText, [&](const std::string& line, int lineNumber) {
        std::istringstream fields(line);
        NoteEvent note;
        std::string rest;
        if (!(fields >> note.mStartMs >> note.mNote >> note.mVelocity >> note.mLengthMs) || (fields >> rest) ||
            note.mStartMs < 0 || note.mLengthMs < 0 || note.mNote < 0 || note.mNote > 127 ||
            note.mVelocity < 1 || note.mVelocity > 127) {
            outError = "line " + std::to_string(lineNumber) +
                       ": expected \"time_ms note(0-127) velocity(1-127) length_ms\": " + line;
            return false;
        }
        outNotes.push_back(note);
        return true;
    });
}

bool WriteWavFloatStereo(const std::string& inPath, const std::vector<float>& inLeft,
                         const std::vector<float>& inRight, uint32_t inSampleRate, std::string& outError)
{
    const size_t frames = std::min(inLeft.size(), inRight.size());
    const uint64_t dataBytes = static_cast<uint64_t>(frames) * 2 * sizeof(float);
    if (dataBytes > 0xffffffffull - 64) {
        outError = "too long for a WAV file";
        return false;
    }
    const uint16_t channels = 2;
    const uint16_t bits = 32;
    std::string header;
    header += "RIFF";
    PutU32(header, static_cast<uint32_t>(4 + (8 + 18) + (8 + 4) + 8 + dataBytes));
    header += "WAVE";
    header += "fmt ";
    PutU32(header, 18);
    PutU16(header, 3); // IEEE float
    PutU16(header, channels);
    PutU32(header, inSampleRate);
    PutU32(header, inSampleRate * channels * bits / 8);
    PutU16(header, channels * bits / 8);
    PutU16(header, bits);
    PutU16(header, 0); // no extension
    header += "fact";
    PutU32(header, 4);
    PutU32(header, static_cast<uint32_t>(frames));
    header += "data";
    PutU32(header, static_cast<uint32_t>(dataBytes));

    std::string data;
    data.reserve(dataBytes);
    for (size_t i = 0; i < frames; ++i) {
        for (float sample : {inLeft[i], inRight[i]}) {
            uint32_t bitsOf = 0;
            std::memcpy(&bitsOf, &sample, sizeof bitsOf);
            PutU32(data, bitsOf);
        }
    }
    std::ofstream file(inPath, std::ios::binary | std::ios::trunc);
    if (!file) {
        outError = "cannot create " + inPath;
        return false;
    }
    file.write(header.data(), static_cast<std::streamsize>(header.size()));
    file.write(data.data(), static_cast<std::streamsize>(data.size()));
    file.close();
    if (!file) {
        outError = "cannot write " + inPath;
        return false;
    }
    return true;
}

EngineHost::~EngineHost()
{
    Unload();
}

bool EngineHost::Load(const std::string& inLibraryPath, std::string& outError)
{
    Unload();
    mLibrary = dlopen(inLibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mLibrary) {
        const char* text = dlerror();
        outError = text ? text : ("cannot load " + inLibraryPath);
        return false;
    }
    dlerror();
    void* symbol = dlsym(mLibrary, kGetProcessorFactoryName);
    if (!symbol) {
        const char* text = dlerror();
        outError = text ? text : "GetProcessorFactory not found";
        Unload();
        return false;
    }
    mEntry = reinterpret_cast<GetProcessorFactoryFunction>(symbol);
    mFactory = mEntry();
    if (!mFactory) {
        outError = "GetProcessorFactory answered null";
        Unload();
        return false;
    }
    return true;
}

void EngineHost::Unload()
{
    DestroyProcessor();
    delete mFactory;
    mFactory = nullptr;
    mEntry = nullptr;
    if (mLibrary) {
        dlclose(mLibrary);
        mLibrary = nullptr;
    }
}

bool EngineHost::CreateProcessor(std::string& outError)
{
    DestroyProcessor();
    if (!mFactory) {
        outError = "no engine library loaded";
        return false;
    }
    if (mFactory->GetInterfaceVersion() != kProcessorInterfaceLevel) {
        outError = "unexpected interface version " + std::to_string(mFactory->GetInterfaceVersion());
        return false;
    }
    IProcessor* created = mFactory->CreateProcessor();
    if (!created) {
        outError = "CreateProcessor answered null";
        return false;
    }
    // Level 9 engines derive from IProcessor_V9; the level in the record says so.
    mProcessor = static_cast<IProcessor_V9*>(created);
    if (created->GetInfo().mParameterNumber != 0 ||
        !mProcessor->Init(nullptr, nullptr, 0)) {
        outError = "Init failed";
        DestroyProcessor();
        return false;
    }
    const Info& info = mProcessor->GetInfo();
    if (static_cast<const Info_V2&>(info).mInterfaceLevel != kProcessorInterfaceLevel) {
        outError = "unexpected interface level";
        DestroyProcessor();
        return false;
    }
    std::set<std::string> seen;
    mParameterNames.clear();
    for (int32_t i = 0; i < info.mParameterNumber; ++i) {
        ParameterInfo parameter;
        uint32_t id = static_cast<uint32_t>(-1);
        if (!mProcessor->GetParameterInfo(static_cast<uint32_t>(i), &id, &parameter)) {
            outError = "GetParameterInfo refused index " + std::to_string(i);
            DestroyProcessor();
            return false;
        }
        std::string name(parameter.mName, strnlen(parameter.mName, sizeof parameter.mName));
        if (!seen.insert(name).second) {
            outError = "duplicate parameter name \"" + name + "\"";
            DestroyProcessor();
            return false;
        }
        mParameterNames.push_back(std::move(name));
    }
    return true;
}

void EngineHost::DestroyProcessor()
{
    delete static_cast<IProcessor*>(mProcessor);
    mProcessor = nullptr;
    mParameterNames.clear();
    mBlockSize = 0;
    mSampleRate = 0.0f;
}

bool EngineHost::SetSampleRate(float inRate, std::string& outError)
{
    if (!mProcessor) {
        outError = "no processor";
        return false;
    }
    const uint32_t blockSize = mProcessor->GetControlBlockSize(inRate);
    if (blockSize == 0 || blockSize >= 4096) {
        outError = "control block size " + std::to_string(blockSize) + " refused";
        return false;
    }
    Info_V6* record = mProcessor->GetInfoV6();
    if (!record) {
        outError = "no information record";
        return false;
    }
    record->mBlockSize = static_cast<int32_t>(blockSize);
    if (!mProcessor->SetSampleRate(&inRate)) {
        outError = "the engine refused the rate " + std::to_string(inRate);
        return false;
    }
    mBlockSize = blockSize;
    mSampleRate = inRate;
    return true;
}

bool EngineHost::SetParameter(uint32_t inIndex, float inValue)
{
    return mProcessor && mProcessor->SetParameter(inIndex, inValue);
}

bool EngineHost::ApplyPatch(const std::vector<PatchValue>& inValues, std::string& outError)
{
    for (const PatchValue& value : inValues) {
        if (!SetParameter(value.mIndex, value.mValue)) {
            outError = "the engine refused parameter " + std::to_string(value.mIndex) + " = " +
                       std::to_string(value.mValue);
            return false;
        }
    }
    return true;
}

bool EngineHost::SettleModuleOrder(double inTimeoutSeconds, std::string& outError)
{
    if (!mProcessor || mBlockSize == 0) {
        outError = "no processor set up";
        return false;
    }
    std::vector<float> left(mBlockSize), right(mBlockSize);
    mProcessor->BeginEvents();
    mProcessor->EndParameters();
    float* outputs[2] = {left.data(), right.data()};
    VolmaneProcessData block;
    block.mOutputs = outputs;
    block.mNbOutputs = 2;
    block.mNbSamples = static_cast<int32_t>(mBlockSize);
    block.mBlockInfo.mSampleRate = mSampleRate;
    block.mBlockInfo.mTempo = static_cast<float>(mTempo);
    block.mBlockInfoV3 = block.mBlockInfo;
    if (!mProcessor->Process(&block)) {
        outError = "the engine refused a block";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(inTimeoutSeconds);
    while (mProcessor->IsAsyncLoadPending()) {
        if (mProcessor->FinishAsyncLoad()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            outError = "no module order within the time allowed";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool EngineHost::ProcessBlock(const std::vector<std::array<uint8_t, 3>>& inMidi, float* outLeft, float* outRight,
                              uint32_t inFrames)
{
    if (!mProcessor) {
        return false;
    }
    mProcessor->BeginEvents();
    mProcessor->EndParameters();
    for (const auto& bytes : inMidi) {
        mProcessor->PushMidiEvent(bytes.data());
    }
    if (mProcessor->IsAsyncLoadPending()) {
        mProcessor->FinishAsyncLoad();
    }
    float* outputs[2] = {outLeft, outRight};
    VolmaneProcessData block;
    block.mOutputs = outputs;
    block.mNbOutputs = 2;
    block.mNbSamples = static_cast<int32_t>(inFrames);
    block.mBlockInfo.mSampleRate = mSampleRate;
    block.mBlockInfo.mTempo = static_cast<float>(mTempo);
    block.mBlockInfoV3 = block.mBlockInfo;
    const bool result = mProcessor->Process(&block);
    OutputParameter* packets = nullptr;
    int32_t packetCount = 0;
    mProcessor->GetOutputParameters(&packets, &packetCount);
    return result;
}

bool EngineHost::Render(const std::vector<NoteEvent>& inNotes, double inSeconds, std::vector<float>& outLeft,
                        std::vector<float>& outRight, std::string& outError)
{
    if (!mProcessor || mBlockSize == 0) {
        outError = "no processor set up";
        return false;
    }
    if (!(inSeconds >= 0.0) || inSeconds > 3600.0) {
        outError = "length out of range";
        return false;
    }
    const uint64_t totalFrames = static_cast<uint64_t>(std::llround(inSeconds * mSampleRate));

    struct Timed {
        uint64_t frame;
        int order; // note-offs before note-ons of the same frame
        std::array<uint8_t, 3> bytes;
    };
    std::vector<Timed> events;
    for (const NoteEvent& note : inNotes) {
        const auto note7 = static_cast<uint8_t>(std::clamp(note.mNote, 0, 127));
        const auto velocity = static_cast<uint8_t>(std::clamp(note.mVelocity, 1, 127));
        const auto on = static_cast<uint64_t>(std::llround(note.mStartMs * mSampleRate / 1000.0));
        const auto off =
            static_cast<uint64_t>(std::llround((note.mStartMs + note.mLengthMs) * mSampleRate / 1000.0));
        events.push_back({on, 1, {0x90, note7, velocity}});
        events.push_back({std::max(off, on), 0, {0x80, note7, 0}});
    }
    std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) {
        return a.frame != b.frame ? a.frame < b.frame : a.order < b.order;
    });

    outLeft.assign(totalFrames, 0.0f);
    outRight.assign(totalFrames, 0.0f);
    std::vector<float> left(mBlockSize), right(mBlockSize);
    std::vector<std::array<uint8_t, 3>> midi;
    size_t next = 0;
    bool ok = true;
    for (uint64_t start = 0; start < totalFrames; start += mBlockSize) {
        const auto frames = static_cast<uint32_t>(std::min<uint64_t>(mBlockSize, totalFrames - start));
        midi.clear();
        // Events due by the end of this block; the engine takes at most 254 per block, the
        // rest wait for the next one.
        while (next < events.size() && events[next].frame < start + frames &&
               midi.size() < kMaxQueuedMidiEvents) {
            midi.push_back(events[next++].bytes);
        }
        if (!ProcessBlock(midi, left.data(), right.data(), frames)) {
            ok = false;
        }
        std::copy_n(left.begin(), frames, outLeft.begin() + static_cast<std::ptrdiff_t>(start));
        std::copy_n(right.begin(), frames, outRight.begin() + static_cast<std::ptrdiff_t>(start));
    }
    if (!ok) {
        outError = "the engine answered false for at least one block";
    }
    return ok;
}

std::string EngineHost::FindLibrary()
{
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length > 0) {
        exe[length] = '\0';
        std::string folder(exe);
        folder.erase(folder.find_last_of('/') + 1);
        const std::string candidate = folder + kLibraryFileName;
        if (access(candidate.c_str(), R_OK) == 0) {
            return candidate;
        }
    }
#ifdef VOLMANE_ENGINE_LIBRARY_PATH
    if (access(VOLMANE_ENGINE_LIBRARY_PATH, R_OK) == 0) {
        return VOLMANE_ENGINE_LIBRARY_PATH;
    }
#endif
    return kLibraryFileName;
}

} // namespace Volmane::TestHost
