// The NKS metadata writer: its rules in order, and the MessagePack document read back with
// msgpack-c's own reader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <msgpack.hpp>

#include "jucevolmanelib/src/Midi/NKSMetadata.h"

using namespace nks::metadata::v1;
using parameter_descriptive_info::Attributes;

namespace {

Metadata Minimal()
{
    Metadata metadata;
    metadata.parameter_navigation.performance_mode.push_back({"Main", {{7, "Cutoff"}}});
    return metadata;
}

Result WithAttributes(const Attributes& inAttributes)
{
    Metadata metadata = Minimal();
    metadata.parameter_descriptive_info[3] = inAttributes;
    std::vector<uint8_t> bytes;
    return write_metadata(metadata, bytes);
}

std::vector<std::string> Strings(size_t inCount)
{
    return std::vector<std::string>(inCount, "x");
}

} // namespace

TEST(NksMetadata, DescriptiveRules)
{
    struct Case {
        Attributes mAttributes;
        int mCode;
    };
    const std::vector<Case> cases = {
        {{1, 0, 0, {}}, 0},
        {{1, 1, 0, {}}, 0},
        {{2, 0, 2, {"Off", "On"}}, 0},
        {{2, 5, 0, {}}, 2},          // a toggle with a discrete style
        {{3, 0, 2, {}}, 5},          // fewer than 3 steps
        {{3, 0, 0, {}}, 3},          // nothing said of the steps (rule 2 first)
        {{4, 0, 3, Strings(4)}, 4},  // count and texts differ
        {{3, 0, 129, Strings(129)}, 6},
        {{3, 0, 128, Strings(128)}, 0},
        {{3, 6, 5, {}}, 7},          // an icon style without texts
        {{3, 6, 3, {"sine", "saw", "square"}}, 0},
        {{5, 0, 0, {}}, 8},          // let through by the rules, refused by the encoding
        {{1, 8, 0, {}}, 2},
    };
    for (const Case& c : cases) {
        const Result result = WithAttributes(c.mAttributes);
        EXPECT_EQ(result.code, c.mCode) << int(c.mAttributes.type) << "/" << int(c.mAttributes.style) << " "
                                        << result.message;
        EXPECT_EQ(result.message.empty(), c.mCode == 0);
    }
    EXPECT_EQ(WithAttributes({2, 5, 0, {}}).message, "Parameter Descriptive Information: Attributes for parameter id "
                                                      "'3' define an incompatible style '5' for the given parameter "
                                                      "type '2'");
    EXPECT_THAT(WithAttributes({5, 0, 0, {}}).message, testing::StartsWith("Error on writing metadata: "));
}

TEST(NksMetadata, NavigationRules)
{
    std::vector<uint8_t> bytes = {42};
    Metadata metadata;
    EXPECT_EQ(write_metadata(metadata, bytes).code, 9);
    metadata.parameter_navigation.performance_mode.push_back({"Main", {{0xFFFFFFFFu, "none"}}});
    const Result noValidId = write_metadata(metadata, bytes);
    EXPECT_EQ(noValidId.code, 12);
    EXPECT_EQ(noValidId.message, "Parameter navigation: Section 'Main' in Performance Mode does not define any parameter "
                                 "with a valid id");
    metadata.parameter_navigation.performance_mode[0].parameters.push_back({1, "one"});
    metadata.parameter_navigation.groups.push_back({"", {}});
    EXPECT_EQ(write_metadata(metadata, bytes).code, 10);
    metadata.parameter_navigation.groups[0].name = "Osc";
    metadata.parameter_navigation.groups[0].sections.push_back({"", {{1, "one"}}});
    EXPECT_EQ(write_metadata(metadata, bytes).message,
              "Parameter navigation: Undefined name for section at index '0' (0-based) of group 'Osc'");
    metadata.parameter_navigation.groups[0].sections[0].name = "Pitch";
    EXPECT_EQ(write_metadata(metadata, bytes).code, 0);
    // A refused metadata leaves the bytes alone; groups may have no sections.
    EXPECT_NE(bytes, std::vector<uint8_t>{42});
}

TEST(NksMetadata, TheDocumentReadsBack)
{
    Metadata metadata = Minimal();
    metadata.parameter_descriptive_info[300] = {3, 6, 3, {"sine", "saw", "square"}};
    metadata.parameter_navigation.groups.push_back({"Master", {{"Main", {{1, "Level"}, {300, "Wave"}}}}});
    std::vector<uint8_t> bytes;
    ASSERT_EQ(write_metadata(metadata, bytes).code, 0);
    // The smallest encodings: a fixmap of 3, then the fixstr "version" and the fixint 1.
    ASSERT_GE(bytes.size(), 10u);
    EXPECT_EQ(bytes[0], 0x83);
    EXPECT_EQ(bytes[1], 0xA7);
    EXPECT_EQ(std::string(bytes.begin() + 2, bytes.begin() + 9), "version");
    EXPECT_EQ(bytes[9], 0x01);

    const msgpack::object_handle handle = msgpack::unpack(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const msgpack::object& root = handle.get();
    ASSERT_EQ(root.type, msgpack::type::MAP);
    ASSERT_EQ(root.via.map.size, 3u);
    EXPECT_EQ(root.via.map.ptr[1].key.as<std::string>(), "parameter_descriptive_info");
    const msgpack::object& info = root.via.map.ptr[1].val;
    ASSERT_EQ(info.via.map.size, 1u);
    EXPECT_EQ(info.via.map.ptr[0].key.as<uint32_t>(), 300u);
    const msgpack::object& attributes = info.via.map.ptr[0].val;
    EXPECT_EQ(attributes.via.map.ptr[0].key.as<std::string>(), "type");
    EXPECT_EQ(attributes.via.map.ptr[0].val.as<int>(), 3);
    EXPECT_EQ(attributes.via.map.ptr[1].val.as<int>(), 6);
    EXPECT_EQ(attributes.via.map.ptr[3].val.as<std::vector<std::string>>(),
              (std::vector<std::string>{"sine", "saw", "square"}));

    const msgpack::object& navigation = root.via.map.ptr[2].val;
    const msgpack::object& performance = navigation.via.map.ptr[0].val;
    EXPECT_EQ(navigation.via.map.ptr[0].key.as<std::string>(), "performance_mode");
    ASSERT_EQ(performance.via.array.size, 1u);
    EXPECT_EQ(performance.via.array.ptr[0].via.map.ptr[0].val.as<std::string>(), "Main");
    const msgpack::object& groups = navigation.via.map.ptr[1].val;
    ASSERT_EQ(groups.via.array.size, 1u);
    const msgpack::object& section = groups.via.array.ptr[0].via.map.ptr[1].val.via.array.ptr[0];
    const msgpack::object& parameters = section.via.map.ptr[1].val;
    ASSERT_EQ(parameters.via.array.size, 2u);
    EXPECT_EQ(parameters.via.array.ptr[1].via.map.ptr[0].val.as<uint32_t>(), 300u);
    EXPECT_EQ(parameters.via.array.ptr[1].via.map.ptr[1].val.as<std::string>(), "Wave");
}

TEST(NksMetadata, AnEmptyDescriptiveMapAndNoGroups)
{
    std::vector<uint8_t> bytes;
    ASSERT_EQ(write_metadata(Minimal(), bytes).code, 0);
    const msgpack::object_handle handle = msgpack::unpack(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_EQ(handle.get().via.map.ptr[1].val.type, msgpack::type::MAP);
    EXPECT_EQ(handle.get().via.map.ptr[1].val.via.map.size, 0u);
    EXPECT_EQ(handle.get().via.map.ptr[2].val.via.map.ptr[1].val.via.array.size, 0u);
}
