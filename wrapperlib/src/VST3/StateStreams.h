#pragma once
// Reading and writing the state chunk on a host's stream: the archive written with one write,
// the rest of a stream read at once, the archive header found inside other bytes, and the VST2
// hosts' state wrapper ("VstW" header, "CcnK" program or bank record) unwrapped.
#include <string>

#include <pluginterfaces/base/ibstream.h>

#include "jucevolmanelib/src/Preset/PresetData.h"

namespace Volmane::WrapperLib {

// Writes the bytes with one write; false (logged under "preset") when the stream took fewer.
bool WriteStateToStream(Steinberg::IBStream* inStream, const std::string& inBytes);

// The stream's bytes from the current position to its end (the position moves to the end). A
// short read logs "error while reading in IBstream" and keeps what arrived.
std::string ReadRestOfStream(Steinberg::IBStream* inStream);

// Whether more than 25 bytes remain and they start with "22 serialization::archive"; the
// position is left where it was.
bool StateStreamStartsWithArchiveHeader(Steinberg::IBStream* inStream);

// Moves the stream to the archive header found in its remaining bytes: the only one, the
// second of several, or (logging "No VST3 State found in IBstream") where it was. Always true.
bool SeekToArchiveHeader(Steinberg::IBStream* inStream);

// Reads the rest of the stream as one archive into the target; throws what the archive reader
// throws, leaving the target unchanged.
void ReadStateFromStream(JuceVolmaneLib::PresetData& ioTarget, Steinberg::IBStream* inStream);

// The outcome of looking for a VST2 host's state wrapper at the stream's position.
enum class Vst2StateRead {
    eNotWrapped,   // no "CcnK" record (the stream is left anywhere: seek back)
    eChunk,        // an opaque program or bank chunk, copied out (may be empty)
    eNoChunk,      // a record of parameter values, which carries no chunk
};
Vst2StateRead ReadVst2StateWrapper(Steinberg::IBStream* inStream, std::string& outChunk);

// A host stream with the plain 64-bit calls the debug copies use (StateDebugFiles.h).
class DebugStreamAdapter {
public:
    explicit DebugStreamAdapter(Steinberg::IBStream* inStream) : mStream(inStream) {}
    int32_t tell(int64_t* outPosition);
    int32_t seek(int64_t inPosition, int32_t inMode, int64_t* outPosition);
    int32_t read(void* outBytes, int32_t inCount, int32_t* outRead);

private:
    Steinberg::IBStream* mStream;
};

} // namespace Volmane::WrapperLib
