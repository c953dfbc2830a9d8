#include "jucevolmanelib/src/Midi/NKSMetadata.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include <msgpack.hpp>

namespace nks::metadata::v1 {

namespace {

using parameter_descriptive_info::Attributes;

template <class... Args>
std::string Format(const char* inFormat, Args... inArgs)
{
    const int length = std::snprintf(nullptr, 0, inFormat, inArgs...);
    if (length < 1)
        throw std::runtime_error("Formatting error");
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), inFormat, inArgs...);
    text.resize(static_cast<size_t>(length));
    return text;
}

bool IsDiscrete(const Attributes& inAttributes)
{
    return inAttributes.type == 3 || inAttributes.type == 4;
}

int Id(uint32_t inId)
{
    return static_cast<int>(inId);
}

int Count(size_t inCount)
{
    return static_cast<int>(inCount);
}

bool HasValidId(const Section& inSection)
{
    for (const ParameterRef& parameter : inSection.parameters)
        if (parameter.id != 0xFFFFFFFFu)
            return true;
    return false;
}

using Packer = msgpack::packer<msgpack::sbuffer>;

void PackSmall(Packer& ioPacker, uint8_t inValue, uint8_t inLimit)
{
    // The packer refuses what the document cannot hold.
    if (inValue >= inLimit)
        throw msgpack::type_error();
    ioPacker.pack(static_cast<uint32_t>(inValue));
}

void PackSection(Packer& ioPacker, const Section& inSection)
{
    ioPacker.pack_map(2);
    ioPacker.pack(std::string("name"));
    ioPacker.pack(inSection.name);
    ioPacker.pack(std::string("parameters"));
    ioPacker.pack_array(static_cast<uint32_t>(msgpack::checked_get_container_size(inSection.parameters.size())));
    for (const ParameterRef& parameter : inSection.parameters) {
        ioPacker.pack_map(2);
        ioPacker.pack(std::string("id"));
        ioPacker.pack(parameter.id);
        ioPacker.pack(std::string("name"));
        ioPacker.pack(parameter.name);
    }
}

void PackSections(Packer& ioPacker, const std::vector<Section>& inSections)
{
    ioPacker.pack_array(static_cast<uint32_t>(msgpack::checked_get_container_size(inSections.size())));
    for (const Section& section : inSections)
        PackSection(ioPacker, section);
}

} // namespace

Result validate_parameter_descriptive_info(const std::unordered_map<uint32_t, Attributes>& inInfo)
{
    for (const auto& [id, a] : inInfo) {
        if (a.style == 0 || a.style == 2)
            continue;
        const bool fits = ((a.type == 0 || a.type == 1) && a.style == 1) || (a.type == 2 && (a.style == 3 || a.style == 4)) ||
                          (a.type == 3 && a.style >= 5 && a.style <= 7);
        if (!fits)
            return {2, Format("Parameter Descriptive Information: Attributes for parameter id '%d' define an incompatible "
                              "style '%d' for the given parameter type '%d'",
                              Id(id), static_cast<int>(a.style), static_cast<int>(a.type))};
    }
    for (const auto& [id, a] : inInfo)
        if (IsDiscrete(a) && a.value_count == 0 && a.display_values.empty())
            return {3, Format("Parameter Descriptive Information: Attributes for parameter id '%d' define it as a "
                              "discrete parameter type, but 'display values' is empty and 'value count' is set to `0`",
                              Id(id))};
    for (const auto& [id, a] : inInfo)
        if (IsDiscrete(a) && a.value_count != 0 && !a.display_values.empty() && a.display_values.size() != a.value_count)
            return {4, Format("Parameter Descriptive Information: Attributes for parameter id '%d' define a 'value count' "
                              "'%d' that does not match the defined 'display values' size '%d'",
                              Id(id), static_cast<int>(a.value_count), Count(a.display_values.size()))};
    for (const auto& [id, a] : inInfo) {
        const size_t values = a.display_values.size();
        if (IsDiscrete(a) && (a.value_count == 1 || a.value_count == 2 || values == 1 || values == 2))
            return {5, Format("Parameter Descriptive Information: Attributes for parameter id '%d' define a 'value count' "
                              "of '%d' and 'display values' of size '%d' of which at least one is less than '3'. Please "
                              "consider either using a toggle parameter type instead or increasing the defined 'value "
                              "count'/'display values'",
                              Id(id), static_cast<int>(a.value_count), Count(values))};
    }
    for (const auto& [id, a] : inInfo) {
        const size_t values = a.display_values.size();
        if (IsDiscrete(a) && (a.value_count > 128 || values > 128))
            return {6, Format("Parameter Descriptive Information: Attributes for parameter id '%d' define a 'value count' "
                              "of '%d' and 'display values' of size '%d' of which at least one is greater than '128'. "
                              "Please consider either using a toggle parameter type instead or increasing the defined "
                              "'valuecount'/'display values'",
                              Id(id), static_cast<int>(a.value_count), Count(values))};
    }
    for (const auto& [id, a] : inInfo)
        if ((a.style == 6 || a.style == 7) && a.display_values.empty())
            return {7, Format("Parameter Descriptive Information: Attribute for parameter id '%d' defines style '%d' but "
                              "no display values",
                              Id(id), static_cast<int>(a.style))};
    return {};
}

Result validate_parameter_navigation(const ParameterNavigation& inNavigation)
{
    if (inNavigation.performance_mode.empty())
        return {9, "Parameter navigation: The Performance Mode is undefined"};
    for (size_t i = 0; i < inNavigation.groups.size(); ++i)
        if (inNavigation.groups[i].name.empty())
            return {10, Format("Parameter navigation: Undefined name for group at index '%d' (0-based)", Count(i))};
    for (size_t i = 0; i < inNavigation.performance_mode.size(); ++i) {
        const Section& section = inNavigation.performance_mode[i];
        if (section.name.empty())
            return {11, Format("Parameter navigation: Undefined name for section at index '%d' (0-based) in Performance "
                               "Mode",
                               Count(i))};
        if (!HasValidId(section))
            return {12, Format("Parameter navigation: Section '%s' in Performance Mode does not define any parameter "
                               "with a valid id",
                               section.name.c_str())};
    }
    for (const Group& group : inNavigation.groups) {
        for (size_t i = 0; i < group.sections.size(); ++i) {
            const Section& section = group.sections[i];
            if (section.name.empty())
                return {11, Format("Parameter navigation: Undefined name for section at index '%d' (0-based) of group "
                                   "'%s'",
                                   Count(i), group.name.c_str())};
            if (!HasValidId(section))
                return {12, Format("Parameter navigation: Section '%s' in group '%s' does not define any parameter with "
                                   "a valid id",
                                   section.name.c_str(), group.name.c_str())};
        }
    }
    return {};
}

std::vector<uint8_t> pack_metadata(const Metadata& inMetadata)
{
    msgpack::sbuffer buffer;
    Packer packer(buffer);
    packer.pack_map(3);
    packer.pack(std::string("version"));
    packer.pack(1u);
    packer.pack(std::string("parameter_descriptive_info"));
    packer.pack_map(static_cast<uint32_t>(msgpack::checked_get_container_size(inMetadata.parameter_descriptive_info.size())));
    for (const auto& [id, attributes] : inMetadata.parameter_descriptive_info) {
        packer.pack(id);
        packer.pack_map(4);
        packer.pack(std::string("type"));
        PackSmall(packer, attributes.type, 5);
        packer.pack(std::string("style"));
        PackSmall(packer, attributes.style, 8);
        packer.pack(std::string("value_count"));
        packer.pack(attributes.value_count);
        packer.pack(std::string("display_values"));
        packer.pack(attributes.display_values);
    }
    packer.pack(std::string("parameter_navigation"));
    packer.pack_map(2);
    packer.pack(std::string("performance_mode"));
    PackSections(packer, inMetadata.parameter_navigation.performance_mode);
    packer.pack(std::string("groups"));
    packer.pack_array(static_cast<uint32_t>(msgpack::checked_get_container_size(inMetadata.parameter_navigation.groups.size())));
    for (const Group& group : inMetadata.parameter_navigation.groups) {
        packer.pack_map(2);
        packer.pack(std::string("name"));
        packer.pack(group.name);
        packer.pack(std::string("sections"));
        PackSections(packer, group.sections);
    }
    const auto* data = reinterpret_cast<const uint8_t*>(buffer.data());
    return std::vector<uint8_t>(data, data + buffer.size());
}

Result write_metadata(const Metadata& inMetadata, std::vector<uint8_t>& outBytes)
{
    Result result = validate_parameter_descriptive_info(inMetadata.parameter_descriptive_info);
    if (result.code != 0)
        return result;
    result = validate_parameter_navigation(inMetadata.parameter_navigation);
    if (result.code != 0)
        return result;
    try {
        outBytes = pack_metadata(inMetadata);
    } catch (const std::exception& e) {
        return {8, Format("Error on writing metadata: %s", e.what())};
    }
    return {};
}

} // namespace nks::metadata::v1
