#pragma once
// Whether a file on disk holds exactly the bytes of an in-memory stream.
#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>

namespace FileCompare {

// MD5 of the bytes from the stream's current position to its end, as 32 lowercase hex digits.
std::string DigestOfStream(std::istream& stream);

// False when the file's size differs from size (without reading it); otherwise whether the
// digests of the stream (from its current position) and of the file are equal. A missing file or
// a directory throws std::filesystem::filesystem_error; a file that cannot be opened digests as
// empty input.
bool FileMatchesStream(const std::filesystem::path& path, std::istream& stream, uint64_t size);
// The same with a wide (UTF-32) path, converted to the UTF-8 file name.
bool FileMatchesStream(const std::wstring& path, std::istream& stream, uint64_t size);

} // namespace FileCompare
