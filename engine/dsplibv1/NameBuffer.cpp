#include "engine/dsplibv1/NameBuffer.h"

#include <cstring>

namespace Volmane::dsplibv1 {

NameBuffer::NameBuffer(char* inCharacters, size_t inCapacity) noexcept
    : mCapacity(inCharacters ? inCapacity : 0), mCharacters(inCharacters) {
    if (mCapacity > 0) {
        mCharacters[0] = '\0';
    }
}

void NameBuffer::Append(std::string_view inText) noexcept {
    mRequested += inText.size();
    if (mCapacity == 0) {
        return; // no room even for the terminator
    }
    const size_t room = mCapacity - 1 - mLength;
    const size_t count = inText.size() < room ? inText.size() : room;
    if (count > 0) {
        std::memcpy(mCharacters + mLength, inText.data(), count);
        mLength += count;
    }
    mCharacters[mLength] = '\0';
}

void NameBuffer::AppendParameterName(std::string_view inModule, std::string_view inParameter) noexcept {
    Append(inModule);
    if (!inModule.empty()) {
        Append("_");
    }
    Append(inParameter);
}

void NameBuffer::Clear() noexcept {
    mLength = 0;
    mRequested = 0;
    if (mCapacity > 0) {
        mCharacters[0] = '\0';
    }
}

} // namespace Volmane::dsplibv1
