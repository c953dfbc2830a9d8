#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/CommaLocale.h"
#include "testsupport/LogCapture.h"
#include "wrapperlib/src/Params/ParamValue.h"

using Volmane::WrapperLib::ParamValue;

namespace {

std::vector<uint8_t> Bytes(const ParamValue& inValue)
{
    return std::vector<uint8_t>(inValue.GetData(), inValue.GetData() + inValue.GetSize());
}

std::vector<uint8_t> Counting(size_t inLength)
{
    std::vector<uint8_t> bytes(inLength);
    for (size_t i = 0; i < inLength; ++i)
        bytes[i] = static_cast<uint8_t>(i + 1);
    return bytes;
}

} // namespace

TEST(ParamValue, NewValueIsFloatZero)
{
    const ParamValue value;
    EXPECT_EQ(value.GetKind(), ParamValue::eFloat);
    EXPECT_EQ(value.GetFloat(), 0.f);
    EXPECT_EQ(value.GetSize(), 4u);
    EXPECT_STREQ(value.GetTypeName(), "float");
}

TEST(ParamValue, DataInlineUpToSixteenBytesThenOnTheHeap)
{
    struct Case {
        size_t length;
        ParamValue::Kind kind;
    };
    for (const Case c : {Case{0, ParamValue::eInlineData}, Case{4, ParamValue::eInlineData},
                         Case{16, ParamValue::eInlineData}, Case{17, ParamValue::eHeapData},
                         Case{1024, ParamValue::eHeapData}}) {
        const std::vector<uint8_t> bytes = Counting(c.length);
        const ParamValue value(bytes.data(), bytes.size());
        EXPECT_EQ(value.GetKind(), c.kind) << c.length;
        EXPECT_EQ(value.GetSize(), c.length);
        EXPECT_EQ(Bytes(value), bytes);
        EXPECT_STREQ(value.GetTypeName(), "data");
        // A null source gives zeroes.
        const ParamValue zeroes(nullptr, c.length);
        EXPECT_EQ(Bytes(zeroes), std::vector<uint8_t>(c.length, 0)) << c.length;
    }
}

TEST(ParamValue, HeapBufferIsKeptWhileNotMoreThanTwiceTooLarge)
{
    const std::vector<uint8_t> big = Counting(100);
    ParamValue value(big.data(), big.size());
    const uint8_t* buffer = value.GetData();
    const std::vector<uint8_t> half = Counting(50);
    value.SetData(half.data(), half.size());
    EXPECT_EQ(value.GetData(), buffer);
    EXPECT_EQ(Bytes(value), half);
    value.SetData(nullptr, 60);
    EXPECT_EQ(value.GetData(), buffer);
    EXPECT_EQ(Bytes(value), std::vector<uint8_t>(60, 0));
    // 100 is more than twice 49: a buffer of exactly 49 bytes replaces it.
    const std::vector<uint8_t> small = Counting(49);
    value.SetData(small.data(), small.size());
    EXPECT_EQ(Bytes(value), small);
    value.SetData(value.GetData() + 1, 20); // a source inside the value's own buffer
    EXPECT_EQ(Bytes(value), std::vector<uint8_t>(small.begin() + 1, small.begin() + 21));
    value.SetData(value.GetData() + 2, 8);
    EXPECT_EQ(Bytes(value), std::vector<uint8_t>(small.begin() + 3, small.begin() + 11));
    value.SetFloat(0.25f);
    EXPECT_EQ(value.GetKind(), ParamValue::eFloat);
    EXPECT_EQ(value.GetSize(), 4u);
    EXPECT_EQ(value.GetFloat(), 0.25f);
}

TEST(ParamValue, CopiesDuplicateAndMovesEmptyTheSource)
{
    const std::vector<uint8_t> bytes = Counting(40);
    ParamValue a(bytes.data(), bytes.size());
    ParamValue b = a;
    EXPECT_NE(b.GetData(), a.GetData());
    EXPECT_EQ(a, b);
    ParamValue c(0.5f);
    c = a;
    EXPECT_EQ(Bytes(c), bytes);
    c = c; // self-assignment changes nothing
    EXPECT_EQ(Bytes(c), bytes);

    const uint8_t* buffer = a.GetData();
    ParamValue moved(std::move(a));
    EXPECT_EQ(moved.GetData(), buffer);
    EXPECT_TRUE(a.IsFloat());
    EXPECT_EQ(a.GetFloat(), 0.f);
    EXPECT_EQ(a.GetSize(), 4u);
    ParamValue target(bytes.data(), 20);
    target = std::move(moved);
    EXPECT_EQ(target.GetData(), buffer);
    EXPECT_TRUE(moved.IsFloat());
    target = std::move(target);
    EXPECT_EQ(Bytes(target), bytes);
}

TEST(ParamValue, Equality)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const uint8_t a[] = {1, 2, 3};
    const uint8_t b[] = {1, 2, 4};
    EXPECT_EQ(ParamValue(0.5f), ParamValue(0.5f));
    EXPECT_NE(ParamValue(0.5f), ParamValue(0.25f));
    EXPECT_EQ(ParamValue(nan), ParamValue(nan));
    EXPECT_EQ(ParamValue(a, 3), ParamValue(a, 3));
    EXPECT_NE(ParamValue(a, 3), ParamValue(b, 3));
    EXPECT_NE(ParamValue(a, 3), ParamValue(a, 2));
    // A float never equals data, even data of its own bytes.
    const float bits = 0.5f;
    EXPECT_NE(ParamValue(bits), ParamValue(&bits, sizeof bits));
    EXPECT_EQ(ParamValue(nullptr, 0), ParamValue(nullptr, 0));
}

TEST(ParamValue, GetFloatOfDataLogsAndAnswersZero)
{
    testsupport::LogCapture log("LogInRelease 1\ninternal error\n");
    const uint8_t bytes[] = {1, 2, 3, 4};
    EXPECT_EQ(ParamValue(bytes, 4).GetFloat(), 0.f);
    EXPECT_EQ(log.With("GetFloat called on a ParamValue containing data.").size(), 1u);
}

TEST(ParamValue, FormatFloat)
{
    struct Case {
        float value;
        int32_t precision;
        const char* text;
    };
    const Case cases[] = {
        {2.5f, 2, "2.50"},       {2.5f, 0, "3"},        {3.5f, 0, "4"},          {-2.345f, 1, "-2.3"},
        {0.0004f, -1, "0.00"},   {0.25f, -1, "0.250"},  {5.125f, -1, "5.13"},    {42.44f, -1, "42.4"},
        {1234.5f, -1, "1235"},   {-0.0001f, 3, "0.000"}, {-0.00001f, -1, "0.00"}, {0.f, 4, "0.0000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParamValue::FormatFloat(c.value, c.precision), c.text) << c.value << " " << c.precision;
    EXPECT_LE(ParamValue::FormatFloat(3.0e38f, 20).size(), 63u);
}

TEST(ParamValue, FormatFloatIgnoresTheProcessLocale)
{
    testsupport::CommaLocale locale;
    if (!locale.IsActive())
        GTEST_SKIP() << "no comma locale could be built on this machine";
    EXPECT_EQ(ParamValue::FormatFloat(2.5f, 2), "2.50");
}
