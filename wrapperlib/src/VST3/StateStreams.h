#pragma once
// Reading and writing the state chunk on a host's stream: the archive written with one write,
// the rest of a stream read at once, the archive header found inside other bytes, and the VST2
// hosts' state wrapper ("VstW" header, "CcnK" program or bank record) unwrapped.
#include <cstddef>
#include <string>
#include <string_view>

#include <pluginterfaces/base/ibstream.h>


namespace Volmane::WrapperLib {

// Writes the bytes with one write; false (logged under "preset") when the stream took fewer.
bool WriteStateToStream(Steinberg::IBStream* inStream, const std::string& inBytes);

// The stream's bytes from the current position to its end (the position moves to the end). A
// short read logs "error while reading in IBstream" and keeps what arrived.
std::string ReadRestOfStream(Steinberg::IBStream* inStream);

// Whether the bytes are more than the archive header and start with it ("22 serialization::archive").
bool StartsWithArchiveHeader(std::string_view inBytes);
// The same test on the stream's remaining bytes; the position is left where it was.
bool StateStreamStartsWithArchiveHeader(Steinberg::IBStream* inStream);

// Where the archive header is in the bytes: the only one, the second of several, or (logging
// "No VST3 State found in IBstream") 0.
size_t FindArchiveHeader(std::string_view inBytes);
// Moves the stream by that offset within its remaining bytes. Always true.
bool SeekToArchiveHeader(Steinberg::IBStream* inStream);

// The outcome of looking for a VST2 host's state wrapper at the start of the bytes.
enum class Vst2StateRead {
    eNotWrapped,   // no "CcnK" record
    eChunk,        // an opaque program or bank chunk, copied out (may be empty)
    eNoChunk,      // a record of parameter values, which carries no chunk
};
Vst2StateRead ReadVst2StateWrapper(std::string_view inBytes, std::string& outChunk);
// The same on the stream's remaining bytes (read to the end).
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
