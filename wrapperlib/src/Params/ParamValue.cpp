#include "wrapperlib/src/Params/ParamValue.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "basictools/CLog.h"

namespace Volmane::WrapperLib {

ParamValue::ParamValue(const void* inBytes, uint64_t inLength)
{
    SetData(inBytes, inLength);
}

ParamValue::~ParamValue()
{
    FreeHeap();
}

ParamValue::ParamValue(const ParamValue& inOther)
{
    if (inOther.IsFloat())
        mStorage.mFloat = inOther.mStorage.mFloat;
    else
        SetData(inOther.GetData(), inOther.mSize);
}

ParamValue& ParamValue::operator=(const ParamValue& inOther)
{
    if (this == &inOther)
        return *this;
    if (inOther.IsFloat())
        SetFloat(inOther.mStorage.mFloat);
    else
        SetData(inOther.GetData(), inOther.mSize);
    return *this;
}

ParamValue::ParamValue(ParamValue&& inOther) noexcept : mKind(inOther.mKind), mStorage(inOther.mStorage), mSize(inOther.mSize)
{
    inOther.mKind = eFloat;
    inOther.mStorage.mFloat = 0.f;
    inOther.mSize = 4;
}

ParamValue& ParamValue::operator=(ParamValue&& inOther) noexcept
{
    if (this == &inOther)
        return *this;
    FreeHeap();
    mKind = inOther.mKind;
    mStorage = inOther.mStorage;
    mSize = inOther.mSize;
    inOther.mKind = eFloat;
    inOther.mStorage.mFloat = 0.f;
    inOther.mSize = 4;
    return *this;
}

void ParamValue::FreeHeap() noexcept
{
    if (mKind == eHeapData) {
        delete[] mStorage.mHeap.mBytes;
        mStorage.mHeap.mBytes = nullptr;
        mStorage.mHeap.mCapacity = 0;
    }
}

void ParamValue::SetFloat(float inValue) noexcept
{
    FreeHeap();
    mKind = eFloat;
    mStorage = Storage{};
    mStorage.mFloat = inValue;
    mSize = 4;
}

void ParamValue::SetData(const void* inBytes, uint64_t inLength)
{
    const uint8_t* source = static_cast<const uint8_t*>(inBytes);
    if (inLength <= kInlineCapacity) {
        // The source may lie in this value's own storage: copy it out first.
        uint8_t copy[kInlineCapacity] = {};
        if (source && inLength)
            std::memcpy(copy, source, inLength);
        FreeHeap();
        mKind = eInlineData;
        std::memcpy(mStorage.mInline, copy, kInlineCapacity);
        mSize = inLength;
        return;
    }
    const bool keep = mKind == eHeapData && mStorage.mHeap.mCapacity >= inLength &&
                      mStorage.mHeap.mCapacity / 2 <= inLength;
    if (keep) {
        if (source)
            std::memmove(mStorage.mHeap.mBytes, source, inLength);
        else
            std::memset(mStorage.mHeap.mBytes, 0, inLength);
    } else {
        uint8_t* fresh = new uint8_t[inLength]();
        if (source)
            std::memcpy(fresh, source, inLength);
        FreeHeap();
        mKind = eHeapData;
        mStorage.mHeap.mBytes = fresh;
        mStorage.mHeap.mCapacity = inLength;
    }
    mSize = inLength;
}

float ParamValue::GetFloat() const
{
    if (mKind == eFloat)
        return mStorage.mFloat;
    VLOG("internal", LOG_ERROR, "GetFloat called on a ParamValue containing data.");
    return 0.f;
}

const char* ParamValue::GetTypeName() const noexcept
{
    return mKind == eFloat ? "float" : "data";
}

bool ParamValue::operator==(const ParamValue& inOther) const noexcept
{
    if (IsFloat() != inOther.IsFloat())
        return false;
    if (IsFloat())
        return !(mStorage.mFloat < inOther.mStorage.mFloat) && !(inOther.mStorage.mFloat < mStorage.mFloat);
    return mSize == inOther.mSize && (mSize == 0 || std::memcmp(GetData(), inOther.GetData(), mSize) == 0);
}

std::string ParamValue::FormatFloat(float inValue, int32_t inPrecision)
{
    int32_t precision = inPrecision;
    if (precision < 0) {
        const float magnitude = std::fabs(inValue);
        if (magnitude < 0.0005f)
            precision = 2;
        else if (magnitude < 1.f)
            precision = 3;
        else if (magnitude < 10.f)
            precision = 2;
        else if (magnitude < 100.f)
            precision = 1;
        else
            precision = 0;
    }
    // More decimals than a float carries add nothing but length.
    if (precision > 20)
        precision = 20;
    const double scale = std::pow(10.0, precision);
    double rounded = std::round(static_cast<double>(inValue) * scale) / scale;
    if (std::fabs(rounded) < 1.1920929e-7)
        rounded = 0.0;
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, precision);
    std::string text(buffer, result.ptr);
    if (text.size() > 63)
        text.resize(63);
    return text;
}

} // namespace Volmane::WrapperLib
