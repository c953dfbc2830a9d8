#pragma once
// The root folders of sample files and the path texts every sample operation uses.
//
// A sample that a preset or a parameter refers to is stored as a text relative to one of a few
// root folders (the instrument's samples folder and a few content folders) with the number of
// that root, so presets stay valid when the user's data folder moves. FilePathIndexer keeps the
// 16 root slots; a root keeps its number until it is replaced or cleared.
//
// Path texts are UTF-8 with "/" separators (a backslash also counts as a separator, so texts
// written the Windows way compare equal); they are compared byte for byte.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace Volmane::WrapperLib {

// The result of a sample operation.
enum SamplesResult : uint32_t {
    eSuccess = 0,
    eInternalError = 1,
    eIndexerNotFound = 2,
    ePathNotInIndexer = 3,
    ePathDoesNotExist = 4,
    eInvalidFolderPath = 5,
    eFileNotFound = 6,
    eInvalidFileName = 7,
    eInvalidNodeDependency = 8,
    // An empty reference: not an error, never reported as one.
    eEmptySample = 9,
    ePathTooLong = 10,
};

// The generic text of a path text: backslashes become "/".
std::string ToGenericText(std::string inText);
// The path's elements, from the last one to the first: "." dropped (a lone "." stays), ".."
// drops the element before it, leading ".." kept for what could not be dropped; a trailing
// separator disappears. The result is a generic text.
std::string LexicallyNormalPath(const std::string& inText);
// The longest leading part that exists, made canonical (absolute, links resolved), followed by
// the lexically normalised rest; when nothing exists, an absolute text unchanged and a relative
// one behind the canonical working folder (empty for an empty text). Generic text.
std::string WeaklyCanonicalPath(const std::string& inText);

class FilePathIndexer {
public:
    static constexpr int32_t kCapacity = 16;
    // The longest text added as a root, and the longest root text kept.
    static constexpr size_t kMaxAddedLength = 258;
    static constexpr size_t kMaxRootLength = 260;

    FilePathIndexer() = default;
    virtual ~FilePathIndexer() = default;

    // Adds a root folder (its normalised text) in the first free slot, or finds the slot that
    // already holds it. False, with index -1, for a text over 258 bytes or a full table; false
    // with the index unchanged when no slot is free.
    bool AddPath(const std::string& inText, int32_t& outIndex);
    // Replaces (non-empty text) or clears (empty text) a slot; false for an index outside 0..15
    // or a text over 260 bytes.
    bool SetRoot(int32_t inIndex, const std::string& inText);
    // The slot's text; ePathNotInIndexer for an index outside 0..15 or a free slot.
    SamplesResult GetRootText(int32_t inIndex, std::string& outText) const;

    int32_t GetCount() const { return mCount; }
    int32_t GetCapacity() const { return kCapacity; }
    const std::array<std::string, kCapacity>& GetRoots() const { return mRoots; }

    // The text of a result code; empty for an unknown code.
    static std::string GetErrorText(uint32_t inCode);

private:
    int32_t mCount = 0;
    std::array<std::string, kCapacity> mRoots;
};

} // namespace Volmane::WrapperLib
