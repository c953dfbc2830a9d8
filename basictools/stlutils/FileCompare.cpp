#include "basictools/stlutils/FileCompare.h"

#include <fstream>
#include <iterator>

#include <Poco/DigestEngine.h>
#include <Poco/DigestStream.h>
#include <Poco/MD5Engine.h>
#include <utf8.h>

namespace FileCompare {

std::string DigestOfStream(std::istream& stream)
{
    Poco::MD5Engine engine;
    Poco::DigestOutputStream digest(engine);
    char block[8192];
    while (stream) {
        stream.read(block, sizeof block);
        const std::streamsize got = stream.gcount();
        if (got > 0)
            digest.write(block, got);
    }
    digest.close();
    return Poco::DigestEngine::digestToHex(engine.digest());
}

bool FileMatchesStream(const std::filesystem::path& path, std::istream& stream, uint64_t size)
{
    if (std::filesystem::file_size(path) != size)
        return false;
    std::ifstream file(path, std::ios::binary);
    return DigestOfStream(stream) == DigestOfStream(file);
}

bool FileMatchesStream(const std::wstring& path, std::istream& stream, uint64_t size)
{
    std::string utf8Path;
    utf8::utf32to8(path.begin(), path.end(), std::back_inserter(utf8Path));
    return FileMatchesStream(std::filesystem::path(utf8Path), stream, size);
}

} // namespace FileCompare
