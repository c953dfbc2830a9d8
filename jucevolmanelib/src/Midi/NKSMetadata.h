#pragma once
// The NKS parameter metadata a host asks the plug-in for: how each parameter is typed and shown,
// and the pages in which parameters are laid out (the performance mode and the groups of
// sections). write_metadata checks the metadata against fixed rules and, when they hold,
// encodes it as one MessagePack document (every value in its smallest encoding, map entries in
// the order of the document below); otherwise it answers a coded result with a message and
// writes nothing.
//
//   {"version": 1,
//    "parameter_descriptive_info": {id: {"type", "style", "value_count", "display_values"}, ...},
//    "parameter_navigation": {"performance_mode": [section...], "groups": [group...]}}
//   group: {"name", "sections": [section...]}; section: {"name", "parameters": [{"id", "name"}...]}
//
// Plain data processing, on the thread that asks.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace nks::metadata::v1 {

namespace parameter_descriptive_info {

struct Attributes {
    // 1 plain, 2 toggle, 3 and 4 discrete (0 to 4).
    uint8_t type = 0;
    // How the host shows the parameter (0 to 7); which styles a type admits is fixed.
    uint8_t style = 0;
    // Steps of a discrete parameter; 0 when not given.
    uint32_t value_count = 0;
    std::vector<std::string> display_values;
};

} // namespace parameter_descriptive_info

// 0xFFFFFFFF marks no parameter.
struct ParameterRef {
    uint32_t id = 0xFFFFFFFFu;
    std::string name;
};

struct Section {
    std::string name;
    std::vector<ParameterRef> parameters;
};

struct Group {
    std::string name;
    std::vector<Section> sections;
};

struct ParameterNavigation {
    std::vector<Section> performance_mode;
    std::vector<Group> groups;
};

struct Metadata {
    // Iterated in the map's own order.
    std::unordered_map<uint32_t, parameter_descriptive_info::Attributes> parameter_descriptive_info;
    ParameterNavigation parameter_navigation;
};

// 0 success (empty message); 2 to 7 a descriptive-info rule broken, 8 the encoding failed, 9 to
// 12 a navigation rule broken.
struct Result {
    int code = 0;
    std::string message;
};

Result validate_parameter_descriptive_info(
    const std::unordered_map<uint32_t, parameter_descriptive_info::Attributes>& inInfo);
Result validate_parameter_navigation(const ParameterNavigation& inNavigation);
// The document's bytes; throws what msgpack-c's packer throws (a type of 5 or more or a style
// of 8 or more is refused as a bad cast).
std::vector<uint8_t> pack_metadata(const Metadata& inMetadata);
// Validates, then encodes into outBytes (replacing its content) on success; outBytes is left as
// it was on any failure.
Result write_metadata(const Metadata& inMetadata, std::vector<uint8_t>& outBytes);

} // namespace nks::metadata::v1
