#pragma once
// Bounded text sink that receives parameter names ("Module_Param"). Appends never write past
// the capacity, always keep the text terminated and count what would have been written, so a
// caller can tell a cut name from a whole one.

#include <cstddef>
#include <string_view>

namespace Volmane::dsplibv1 {

class NameBuffer {
public:
    // inCharacters must hold inCapacity bytes; the text starts empty.
    NameBuffer(char* inCharacters, size_t inCapacity) noexcept;

    // Copies at most capacity - 1 - length characters, terminates the text and adds the full
    // length of inText to the requested length.
    void Append(std::string_view inText) noexcept;

    // Appends a parameter's full name: "Module_Param", or just "Param" for an unnamed module.
    void AppendParameterName(std::string_view inModule, std::string_view inParameter) noexcept;

    // Empties the text (and the requested length).
    void Clear() noexcept;

    size_t GetCapacity() const noexcept { return mCapacity; }
    const char* GetText() const noexcept { return mCharacters; }
    size_t GetLength() const noexcept { return mLength; }
    size_t GetRequestedLength() const noexcept { return mRequested; }
    bool IsTruncated() const noexcept { return mRequested > mLength; }

private:
    size_t mCapacity;
    char* mCharacters;
    size_t mLength = 0;
    size_t mRequested = 0;
};

} // namespace Volmane::dsplibv1
