#include "jucevolmanelib/src/Preset/PresetArchive.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <istream>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <system_error>

namespace Volmane::JuceVolmaneLib {

namespace {

constexpr std::string_view kSignature = "serialization::archive";

// The record types whose first occurrence carries class information. The sequence of 32-bit
// integers (mPackIds) carries none and is not listed.
enum class Record : uint8_t {
    PresetData,
    PresetDataId,
    TextSequence,
    TextMap,
    TextPair,
    IdSequence,
    IdSequenceSequence,
    FloatMap,
    FloatPair,
    FactoryModified,
    FileToImport,
    FileSequence,
    Count
};

constexpr unsigned WrittenVersion(Record inRecord)
{
    switch (inRecord) {
    case Record::PresetData:
        return kPresetDataVersion;
    case Record::PresetDataId:
        return kPresetDataIdVersion;
    case Record::FactoryModified:
        return kFactoryModifiedVersion;
    case Record::FileToImport:
        return kFileToImportVersion;
    default:
        return 0;
    }
}

// --- Writing ------------------------------------------------------------------------------

class Writer {
public:
    Writer()
    {
        mOut.reserve(4096);
        Text(kSignature);
        Unsigned(kArchiveLibraryVersion);
    }

    void Unsigned(uint64_t inValue) { Number(inValue); }
    void Signed(int64_t inValue) { Number(inValue); }
    void Bool(bool inValue) { Unsigned(inValue ? 1 : 0); }

    void Float(float inValue)
    {
        Separate();
        mOut += FormatArchiveFloat(inValue);
    }

    // Length, one space, the bytes. The space before the next token follows the bytes
    // directly, so an empty text leaves two spaces.
    void Text(std::string_view inText)
    {
        Unsigned(inText.size());
        mOut += ' ';
        mOut.append(inText.data(), inText.size());
    }

    // Tracking flag and record version, at the type's first occurrence only.
    void ClassInfo(Record inRecord)
    {
        const size_t index = static_cast<size_t>(inRecord);
        if (mSeen[index])
            return;
        mSeen[index] = true;
        Unsigned(0);
        Unsigned(WrittenVersion(inRecord));
    }

    void Finish(std::ostream& ioStream)
    {
        mOut += '\n';
        if (!ioStream.write(mOut.data(), static_cast<std::streamsize>(mOut.size())) || !ioStream.flush())
            throw ArchiveException(ArchiveException::eOutputStreamError);
    }

    std::string Take()
    {
        mOut += '\n';
        return std::move(mOut);
    }

private:
    void Separate()
    {
        if (!mOut.empty())
            mOut += ' ';
    }

    template <class T>
    void Number(T inValue)
    {
        Separate();
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, inValue);
        mOut.append(buffer, static_cast<size_t>(result.ptr - buffer));
    }

    std::string mOut;
    std::array<bool, static_cast<size_t>(Record::Count)> mSeen{};
};

void WriteTextSequence(Writer& w, const std::vector<std::string>& inTexts)
{
    w.ClassInfo(Record::TextSequence);
    w.Unsigned(inTexts.size());
    w.Unsigned(WrittenVersion(Record::TextSequence)); // item version: text is primitive
    for (const std::string& text : inTexts)
        w.Text(text);
}

void WriteTextMap(Writer& w, const std::map<std::string, std::string>& inMap)
{
    w.ClassInfo(Record::TextMap);
    w.Unsigned(inMap.size());
    w.Unsigned(WrittenVersion(Record::TextPair));
    for (const auto& [key, value] : inMap) {
        w.ClassInfo(Record::TextPair);
        w.Text(key);
        w.Text(value);
    }
}

void WriteId(Writer& w, const PresetDataId& inId)
{
    w.ClassInfo(Record::PresetDataId);
    w.Text(inId.mName);
    w.Text(inId.mBank);
    w.Signed(inId.mInstrumentId);
    w.Text(inId.mSoundDesigner);
    w.Text(inId.mLegacyType);
    WriteTextSequence(w, inId.mLegacyCharacteristics);
    w.Bool(inId.mIsFactory);
    w.Bool(inId.mIsFavorite);
    w.Text(inId.mComment);
    w.Unsigned(inId.mSaveTime);
    w.Text(inId.mInstrumentVersion);
    w.Unsigned(inId.mFlag1);
    w.Unsigned(inId.mFlag2);
    w.Unsigned(inId.mFlag3);
    w.Signed(inId.mMode);
    w.Signed(inId.mInstrumentVariation);
    w.Unsigned(inId.mPackIds.size());
    w.Unsigned(0);
    for (int32_t pack : inId.mPackIds)
        w.Signed(pack);
    w.Text(inId.mSignature);
    WriteTextMap(w, inId.mAttributes);
}

void WriteIdSequence(Writer& w, const std::vector<PresetDataId>& inIds)
{
    w.ClassInfo(Record::IdSequence);
    w.Unsigned(inIds.size());
    w.Unsigned(WrittenVersion(Record::PresetDataId));
    for (const PresetDataId& id : inIds)
        WriteId(w, id);
}

// Brings the identities into their stored form: the attribute map follows the fields.
void RefreshAttributes(PresetData& ioPreset)
{
    ioPreset.mId.RefreshAttributesFromFields();
    for (PresetDataId& id : ioPreset.mPartIds)
        id.RefreshAttributesFromFields();
    for (auto& children : ioPreset.mPartChildIds)
        for (PresetDataId& id : children)
            id.RefreshAttributesFromFields();
}

void WritePreset(Writer& w, PresetData& ioPreset)
{
    RefreshAttributes(ioPreset);
    w.ClassInfo(Record::PresetData);
    WriteId(w, ioPreset.mId);
    WriteIdSequence(w, ioPreset.mPartIds);
    w.ClassInfo(Record::IdSequenceSequence);
    w.Unsigned(ioPreset.mPartChildIds.size());
    w.Unsigned(WrittenVersion(Record::IdSequence));
    for (const auto& children : ioPreset.mPartChildIds)
        WriteIdSequence(w, children);

    w.ClassInfo(Record::FloatMap);
    w.Unsigned(ioPreset.mParameters.size());
    w.Unsigned(WrittenVersion(Record::FloatPair));
    for (auto& [name, value] : ioPreset.mParameters) {
        if (!std::isfinite(value))
            value = 0.0f; // not readable back: the stored preset keeps 0
        w.ClassInfo(Record::FloatPair);
        w.Text(name);
        w.Float(value);
    }
    WriteTextMap(w, ioPreset.mTexts);
}

// --- Reading ------------------------------------------------------------------------------

[[noreturn]] void Malformed()
{
    throw ArchiveException(ArchiveException::eInputStreamError);
}

bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

// Reads tokens the way standard stream extraction does: white space skipped before a
// number, the longest number taken. Everything is bounded by the bytes the stream holds.
class Reader {
public:
    explicit Reader(std::istream& ioStream) : mBuffer(ioStream.rdbuf())
    {
        if (!mBuffer)
            Malformed();
        std::string signature;
        Text(signature);
        if (signature != kSignature)
            throw ArchiveException(ArchiveException::eInvalidSignature);
        mLibraryVersion = Unsigned<uint32_t>();
        if (mLibraryVersion > kArchiveLibraryVersion)
            throw ArchiveException(ArchiveException::eUnsupportedVersion);
    }

    template <class T>
    T Unsigned()
    {
        const std::string token = IntegerToken();
        if (token.empty() || token[0] == '-' || token[0] == '+')
            Malformed();
        return Convert<T>(token);
    }

    template <class T>
    T Signed()
    {
        std::string token = IntegerToken();
        if (!token.empty() && token[0] == '+')
            token.erase(0, 1);
        return Convert<T>(token);
    }

    bool Bool()
    {
        const uint32_t value = Unsigned<uint32_t>();
        if (value > 1)
            Malformed();
        return value == 1;
    }

    float Float()
    {
        SkipSpace();
        std::string token;
        auto take = [&](auto accept) {
            while (token.size() < kMaxNumberLength && accept(mBuffer->sgetc())) {
                token += static_cast<char>(mBuffer->sbumpc());
            }
        };
        auto isSign = [](int c) { return c == '+' || c == '-'; };
        if (isSign(mBuffer->sgetc()))
            token += static_cast<char>(mBuffer->sbumpc());
        take(IsDigit);
        if (mBuffer->sgetc() == '.') {
            token += static_cast<char>(mBuffer->sbumpc());
            take(IsDigit);
        }
        if (mBuffer->sgetc() == 'e' || mBuffer->sgetc() == 'E') {
            token += static_cast<char>(mBuffer->sbumpc());
            if (isSign(mBuffer->sgetc()))
                token += static_cast<char>(mBuffer->sbumpc());
            take(IsDigit);
        }
        std::string_view text = token;
        if (!text.empty() && text[0] == '+')
            text.remove_prefix(1);
        float value = 0.0f;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
            !std::isfinite(value))
            Malformed();
        return value;
    }

    // Length, exactly one separating byte, then that many bytes. Storage grows with the bytes
    // actually read, so a length that lies about a short stream allocates little.
    void Text(std::string& outText)
    {
        const uint64_t length = Unsigned<uint64_t>();
        if (mBuffer->sbumpc() == std::char_traits<char>::eof())
            Malformed();
        outText.clear();
        uint64_t remaining = length;
        while (remaining > 0) {
            const size_t chunk = static_cast<size_t>(std::min<uint64_t>(remaining, kTextChunk));
            const size_t old = outText.size();
            outText.resize(old + chunk);
            if (mBuffer->sgetn(outText.data() + old, static_cast<std::streamsize>(chunk)) !=
                static_cast<std::streamsize>(chunk))
                Malformed();
            remaining -= chunk;
        }
    }

    std::string Text()
    {
        std::string text;
        Text(text);
        return text;
    }

    // The record version of a type: read (with its tracking flag) at the type's first
    // occurrence, remembered for the later ones.
    uint32_t ClassInfo(Record inRecord)
    {
        std::optional<uint32_t>& version = mVersions[static_cast<size_t>(inRecord)];
        if (!version) {
            // Records are never tracked: a tracked one would carry object identifiers that no
            // reader of this format expects.
            if (Bool())
                Malformed();
            version = Unsigned<uint32_t>();
        }
        return *version;
    }

    // Count and, for library versions above 3, the item version of a container.
    uint64_t ContainerHeader()
    {
        const uint64_t count = Unsigned<uint64_t>();
        if (mLibraryVersion > 3)
            (void)Unsigned<uint32_t>();
        return count;
    }

    uint32_t LibraryVersion() const { return mLibraryVersion; }

private:
    static constexpr size_t kMaxNumberLength = 64;
    static constexpr uint64_t kTextChunk = 1 << 16;

    void SkipSpace()
    {
        while (IsSpace(mBuffer->sgetc()))
            mBuffer->sbumpc();
    }

    std::string IntegerToken()
    {
        SkipSpace();
        std::string token;
        const int first = mBuffer->sgetc();
        if (first == '-' || first == '+')
            token += static_cast<char>(mBuffer->sbumpc());
        while (token.size() < kMaxNumberLength && IsDigit(mBuffer->sgetc()))
            token += static_cast<char>(mBuffer->sbumpc());
        return token;
    }

    template <class T>
    static T Convert(const std::string& inToken)
    {
        T value{};
        const auto result = std::from_chars(inToken.data(), inToken.data() + inToken.size(), value);
        if (inToken.empty() || result.ec != std::errc() || result.ptr != inToken.data() + inToken.size())
            Malformed();
        return value;
    }

    std::streambuf* mBuffer;
    uint32_t mLibraryVersion = 0;
    std::array<std::optional<uint32_t>, static_cast<size_t>(Record::Count)> mVersions{};
};

[[noreturn]] void VersionTooHigh(const char* inRecord, uint32_t inVersion)
{
    throw std::runtime_error(std::string(inRecord) + " version " + std::to_string(inVersion) +
                             " is too high. Can't read preset.");
}

void ReadTextSequence(Reader& r, std::vector<std::string>& outTexts)
{
    r.ClassInfo(Record::TextSequence);
    outTexts.clear();
    const uint64_t count = r.ContainerHeader();
    for (uint64_t i = 0; i < count; ++i)
        outTexts.push_back(r.Text());
}

void ReadTextMap(Reader& r, std::map<std::string, std::string>& outMap)
{
    r.ClassInfo(Record::TextMap);
    outMap.clear();
    const uint64_t count = r.ContainerHeader();
    for (uint64_t i = 0; i < count; ++i) {
        r.ClassInfo(Record::TextPair);
        std::string key = r.Text();
        std::string value = r.Text();
        outMap.emplace(std::move(key), std::move(value)); // the first of two equal keys stays
    }
}

void ReadId(Reader& r, PresetDataId& outId)
{
    const uint32_t version = r.ClassInfo(Record::PresetDataId);
    if (version > 9)
        VersionTooHigh("PresetDataId", version);
    PresetDataId& id = outId;
    if (version == 0) {
        r.Text(id.mName);
        r.Text(id.mSoundDesigner);
        r.Text(id.mLegacyType);
        id.mIsFactory = r.Bool();
        id.mBank = id.mIsFactory ? "Factory" : "User";
        return;
    }
    r.Text(id.mName);
    r.Text(id.mBank);
    id.mInstrumentId = r.Signed<int32_t>();
    r.Text(id.mSoundDesigner);
    r.Text(id.mLegacyType);
    ReadTextSequence(r, id.mLegacyCharacteristics);
    id.mIsFactory = r.Bool();
    id.mIsFavorite = r.Bool();
    r.Text(id.mComment);
    id.mSaveTime = r.Unsigned<uint64_t>();
    r.Text(id.mInstrumentVersion);
    if (version >= 2) {
        id.mFlag1 = r.Unsigned<uint8_t>();
        id.mFlag2 = r.Unsigned<uint8_t>();
        id.mFlag3 = r.Unsigned<uint8_t>();
        id.mMode = r.Signed<int32_t>();
    }
    if (version >= 4)
        id.mInstrumentVariation = r.Signed<int32_t>();
    if (version >= 5) {
        id.mPackIds.clear();
        const uint64_t count = r.ContainerHeader();
        for (uint64_t i = 0; i < count; ++i)
            id.mPackIds.push_back(r.Signed<int32_t>());
        r.Text(id.mSignature);
    }
    if (version == 6) {
        const uint64_t sampleDuration = r.Unsigned<uint64_t>();
        if (sampleDuration != 0)
            id.mAttributes["SampleDuration"] = std::to_string(sampleDuration);
        return;
    }
    if (version >= 7) {
        ReadTextMap(r, id.mAttributes);
        id.RefreshFieldsFromAttributes();
    }
    if (version == 8 || version == 9) {
        std::vector<std::string> ignored; // written by a newer release, not used here
        ReadTextSequence(r, ignored);
        if (version == 9)
            id.mPlaylistPreset = r.Signed<int32_t>();
    }
}

void ReadIdSequence(Reader& r, std::vector<PresetDataId>& outIds)
{
    r.ClassInfo(Record::IdSequence);
    outIds.clear();
    const uint64_t count = r.ContainerHeader();
    for (uint64_t i = 0; i < count; ++i) {
        PresetDataId id;
        ReadId(r, id);
        outIds.push_back(std::move(id));
    }
}

// The conversion of version-0 texts: white space skipped, the longest decimal prefix taken;
// a text without one, out of the float range, or naming no finite number stays a text.
std::optional<float> LeadingFloat(const std::string& inText)
{
    size_t start = 0;
    while (start < inText.size() && IsSpace(static_cast<unsigned char>(inText[start])))
        ++start;
    if (start < inText.size() && inText[start] == '+')
        ++start;
    float value = 0.0f;
    const char* begin = inText.data() + start;
    const auto result = std::from_chars(begin, inText.data() + inText.size(), value);
    if (result.ec != std::errc() || result.ptr == begin || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Steps P1 to P9; a parse helper stops after the identity.
void ReadPreset(Reader& r, PresetData& outPreset, bool inIdentityOnly)
{
    const uint32_t version = r.ClassInfo(Record::PresetData);
    if (version > 9)
        VersionTooHigh("PresetData", version);
    uint8_t u1 = 0, u2 = 0, u3 = 0;
    int32_t mode = 0;
    if (version == 0) {
        u1 = r.Unsigned<uint8_t>();
        u2 = r.Unsigned<uint8_t>();
        u3 = r.Unsigned<uint8_t>();
        mode = r.Signed<int32_t>();
        (void)r.Bool();
    }
    ReadId(r, outPreset.mId);
    if (version == 0) {
        outPreset.mId.mFlag2 = u1;
        outPreset.mId.mFlag1 = u2;
        outPreset.mId.mFlag3 = u3;
        outPreset.mId.mMode = mode > 1 ? 1 : mode;
    }
    if (inIdentityOnly)
        return;
    ReadIdSequence(r, outPreset.mPartIds);
    outPreset.mPartChildIds.clear();
    if (version >= 3) {
        r.ClassInfo(Record::IdSequenceSequence);
        const uint64_t count = r.ContainerHeader();
        for (uint64_t i = 0; i < count; ++i) {
            std::vector<PresetDataId> children;
            ReadIdSequence(r, children);
            outPreset.mPartChildIds.push_back(std::move(children));
        }
    }
    r.ClassInfo(Record::FloatMap);
    outPreset.mParameters.clear();
    const uint64_t count = r.ContainerHeader();
    for (uint64_t i = 0; i < count; ++i) {
        r.ClassInfo(Record::FloatPair);
        std::string name = r.Text();
        const float value = r.Float();
        outPreset.mParameters.emplace(std::move(name), value);
    }
    ReadTextMap(r, outPreset.mTexts);
    if (version == 0) {
        for (auto it = outPreset.mTexts.begin(); it != outPreset.mTexts.end();) {
            if (const std::optional<float> value = LeadingFloat(it->second)) {
                outPreset.mParameters[it->first] = *value;
                it = outPreset.mTexts.erase(it);
            } else {
                ++it;
            }
        }
    }
}

class StringViewBuffer : public std::streambuf {
public:
    explicit StringViewBuffer(std::string_view inBytes)
    {
        char* begin = const_cast<char*>(inBytes.data());
        setg(begin, begin, begin + inBytes.size());
    }
};

} // namespace

ArchiveException::ArchiveException(Code inCode)
    : std::runtime_error([inCode] {
          switch (inCode) {
          case eInvalidSignature:
              return "invalid signature";
          case eUnsupportedVersion:
              return "unsupported version";
          case eInputStreamError:
              return "input stream error";
          case eOutputStreamError:
          default:
              return "output stream error";
          }
      }()),
      mCode(inCode)
{
}

std::string FormatArchiveFloat(float inValue)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, inValue, std::chars_format::general, 8);
    return std::string(buffer, static_cast<size_t>(result.ptr - buffer));
}

void WritePresetArchive(std::ostream& ioStream, PresetData& ioPreset)
{
    Writer w;
    WritePreset(w, ioPreset);
    w.Finish(ioStream);
}

std::string WritePresetArchive(PresetData& ioPreset)
{
    Writer w;
    WritePreset(w, ioPreset);
    return w.Take();
}

void WriteFactoryModifiedArchive(std::ostream& ioStream, const PresetDataFactoryModified& inRecord)
{
    Writer w;
    w.ClassInfo(Record::FactoryModified);
    w.Bool(inRecord.mIsFavorite);
    w.Finish(ioStream);
}

void WriteFileListArchive(std::ostream& ioStream, const std::vector<FileToImport>& inFiles)
{
    Writer w;
    w.ClassInfo(Record::FileSequence);
    w.Unsigned(inFiles.size());
    w.Unsigned(kFileToImportVersion);
    for (const FileToImport& file : inFiles) {
        w.ClassInfo(Record::FileToImport);
        std::string name = file.mFileName;
        std::replace(name.begin(), name.end(), '\\', '/');
        w.Text(name);
        w.Text(file.mContent);
    }
    w.Finish(ioStream);
}

void ReadPresetArchive(std::istream& ioStream, PresetData& outPreset)
{
    Reader r(ioStream);
    PresetData preset;
    ReadPreset(r, preset, false);
    outPreset = std::move(preset);
}

void ReadPresetArchive(std::string_view inBytes, PresetData& outPreset)
{
    StringViewBuffer buffer(inBytes);
    std::istream stream(&buffer);
    ReadPresetArchive(stream, outPreset);
}

void ReadPresetArchive(std::istream& ioStream, PresetDataParseHelper& outPreset)
{
    Reader r(ioStream);
    PresetDataParseHelper preset;
    ReadPreset(r, preset, true);
    outPreset = std::move(preset);
}

void ReadFactoryModifiedArchive(std::istream& ioStream, PresetDataFactoryModified& outRecord)
{
    Reader r(ioStream);
    const uint32_t version = r.ClassInfo(Record::FactoryModified);
    if (version > 9)
        VersionTooHigh("PresetDataFactoryModified", version);
    PresetDataFactoryModified record;
    record.mIsFavorite = r.Bool();
    outRecord = record;
}

void ReadFileListArchive(std::istream& ioStream, std::vector<FileToImport>& outFiles)
{
    Reader r(ioStream);
    r.ClassInfo(Record::FileSequence);
    std::vector<FileToImport> files;
    const uint64_t count = r.ContainerHeader();
    for (uint64_t i = 0; i < count; ++i) {
        r.ClassInfo(Record::FileToImport);
        FileToImport file;
        r.Text(file.mFileName);
        r.Text(file.mContent);
        files.push_back(std::move(file));
    }
    outFiles = std::move(files);
}

} // namespace Volmane::JuceVolmaneLib
