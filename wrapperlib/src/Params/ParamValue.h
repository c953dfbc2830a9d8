#pragma once
// The value of a parameter: a 32-bit float, or a buffer of bytes (a data parameter). Data of up
// to 16 bytes is held inline; longer data lives in a heap buffer that the value owns.
//
// Float operations never allocate; setting data allocates only when the held buffer is too
// small or more than twice too large.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Volmane::WrapperLib {

class ParamValue {
public:
    enum Kind : int32_t {
        eFloat = 1,
        eHeapData = 2,
        eInlineData = 3,
    };
    static constexpr uint64_t kInlineCapacity = 16;

    // The float 0.0.
    ParamValue() noexcept { mStorage.mFloat = 0.f; }
    explicit ParamValue(float inValue) noexcept { mStorage.mFloat = inValue; }
    // A data value holding a copy of the bytes (zeroes when inBytes is null).
    ParamValue(const void* inBytes, uint64_t inLength);
    ~ParamValue();

    ParamValue(const ParamValue& inOther);
    ParamValue& operator=(const ParamValue& inOther);
    // The source becomes the float 0.0.
    ParamValue(ParamValue&& inOther) noexcept;
    ParamValue& operator=(ParamValue&& inOther) noexcept;

    void SetFloat(float inValue) noexcept;
    // Makes this a data value of inLength bytes copied from inBytes (zeroes when null). Up to
    // 16 bytes stay inline; a heap buffer already held is kept while its capacity is from the
    // length to twice the length.
    void SetData(const void* inBytes, uint64_t inLength);

    Kind GetKind() const noexcept { return mKind; }
    bool IsFloat() const noexcept { return mKind == eFloat; }
    bool IsData() const noexcept { return mKind != eFloat; }
    // The float of a float value; a data value logs "GetFloat called on a ParamValue
    // containing data." (category "internal", level error) and answers 0.
    float GetFloat() const;
    // The bytes: the heap buffer, the inline storage, or the float's own bytes.
    const uint8_t* GetData() const noexcept { return mKind == eHeapData ? mStorage.mHeap.mBytes : mStorage.mInline; }
    uint8_t* GetData() noexcept { return mKind == eHeapData ? mStorage.mHeap.mBytes : mStorage.mInline; }
    // 4 for a float, else the data's length.
    uint64_t GetSize() const noexcept { return mSize; }
    // "float" or "data".
    const char* GetTypeName() const noexcept;

    // Floats are equal when neither is less than the other (two NaN are equal); a float never
    // equals data; data values are equal when their lengths and bytes are.
    bool operator==(const ParamValue& inOther) const noexcept;
    bool operator!=(const ParamValue& inOther) const noexcept { return !(*this == inOther); }

    // The value as text with inPrecision decimals. A negative precision is chosen from the
    // magnitude: below 0.0005 two decimals, below 1 three, below 10 two, below 100 one, else
    // none. The value is rounded to that many decimals first; a rounded magnitude below 2^-23
    // prints as 0. The same digits in every process locale; at most 63 characters.
    static std::string FormatFloat(float inValue, int32_t inPrecision);

private:
    void FreeHeap() noexcept;

    Kind mKind = eFloat;
    union Storage {
        float mFloat;
        struct {
            uint8_t* mBytes;
            uint64_t mCapacity;
        } mHeap;
        uint8_t mInline[kInlineCapacity];
    } mStorage{};
    uint64_t mSize = 4;
};

} // namespace Volmane::WrapperLib
