#pragma once
// The one text format in which presets, state chunks, ".info" side files and bundle file
// lists are stored: the text archive of Boost.Serialization at library format version 10,
// written and read here byte for byte.
//
// Every archive starts with "22 serialization::archive 10". Tokens are separated by one
// space; a text is its byte length, one space and the bytes unchanged (any byte may occur);
// integers are decimal, booleans 0 or 1, 32-bit floats have 8 significant digits in general
// notation ("0.5", "0.33333334", "1e+08", "9.9999997e-06"). Each record type carries, at its
// first occurrence in an archive only, a tracking flag "0" and its record version. The
// archive ends with one line feed.
//
// Record versions written: PresetData 7, PresetDataId 7, PresetDataFactoryModified 7,
// FileToImport 1, containers and pairs 0. PresetData and PresetDataId of versions 0 to 9
// are read.
//
// Readers parse into a fresh record and hand it over only when the whole archive was read:
// on any failure the caller's record is left as it was.
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "jucevolmanelib/src/Preset/PresetData.h"

namespace Volmane::JuceVolmaneLib {

// The archive layer's own failures, with the texts that the stored format's readers have
// always logged.
class ArchiveException : public std::runtime_error {
public:
    enum Code {
        eInvalidSignature,   // "invalid signature"
        eUnsupportedVersion, // "unsupported version": library format version above 10
        eInputStreamError,   // "input stream error": end of data or a malformed token
        eOutputStreamError,  // "output stream error"
    };
    explicit ArchiveException(Code inCode);
    Code GetCode() const { return mCode; }

private:
    Code mCode;
};

inline constexpr unsigned kArchiveLibraryVersion = 10;
inline constexpr unsigned kPresetDataVersion = 7;
inline constexpr unsigned kPresetDataIdVersion = 7;
inline constexpr unsigned kFactoryModifiedVersion = 7;
inline constexpr unsigned kFileToImportVersion = 1;
// The first bytes of every archive: the signature's length and the signature (the library
// version follows). Readers of host state chunks look for these bytes.
inline constexpr std::string_view kArchiveHeader = "22 serialization::archive";

// The float text of the format: 8 significant digits, general notation.
std::string FormatArchiveFloat(float inValue);

// Writing. The preset is brought into its stored form first, in place: parameters that are
// not a number or infinite become 0 (they could not be read back) and the attribute map is
// refreshed from the fields. Throws ArchiveException(eOutputStreamError) when the stream
// fails.
void WritePresetArchive(std::ostream& ioStream, PresetData& ioPreset);
std::string WritePresetArchive(PresetData& ioPreset);
void WriteFactoryModifiedArchive(std::ostream& ioStream, const PresetDataFactoryModified& inRecord);
// File names are written with every backslash turned into "/".
void WriteFileListArchive(std::ostream& ioStream, const std::vector<FileToImport>& inFiles);

// Reading, from a stream positioned at the archive header. Throws ArchiveException for a
// wrong signature, a library version above 10 or malformed data, std::runtime_error
// "PresetData version N is too high. Can't read preset." (or PresetDataId) for a record
// version above 9, and std::invalid_argument / std::out_of_range for an integer attribute
// that does not start with a number. The stream is left just after the last token read.
void ReadPresetArchive(std::istream& ioStream, PresetData& outPreset);
void ReadPresetArchive(std::string_view inBytes, PresetData& outPreset);
// Reads the preset's identity only (and, for record version 0, its flags and mode): the
// parameters are not parsed.
void ReadPresetArchive(std::istream& ioStream, PresetDataParseHelper& outPreset);
void ReadFactoryModifiedArchive(std::istream& ioStream, PresetDataFactoryModified& outRecord);
void ReadFileListArchive(std::istream& ioStream, std::vector<FileToImport>& outFiles);

} // namespace Volmane::JuceVolmaneLib
