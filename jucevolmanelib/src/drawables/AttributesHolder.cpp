#include "jucevolmanelib/src/drawables/AttributesHolder.h"

#include <stdexcept>

#include <juce_graphics/juce_graphics.h>

namespace Volmane::JuceVolmaneLib {

std::string AttributeNotFoundMessage(std::string_view inName)
{
    return "attribute " + std::string(inName) + " not found.";
}

AttributeType AttributeTypeOf(const AttributeValue& inValue)
{
    return static_cast<AttributeType>(inValue.GetKind());
}

bool AttributeRegistry::HasAttribute(std::string_view inName) const
{
    return mAttributes.find(std::string(inName)) != mAttributes.end();
}

const AttributeDescriptor& AttributeRegistry::GetAttribute(std::string_view inName) const
{
    const auto found = mAttributes.find(std::string(inName));
    if (found == mAttributes.end())
        throw std::out_of_range(AttributeNotFoundMessage(inName));
    return found->second;
}

AttributeRegistry& AttributeRegistry::Add(const std::string& inName, AttributeDescriptor inDescriptor)
{
    mAttributes.insert_or_assign(inName, std::move(inDescriptor));
    return *this;
}

AttributeRegistry& AttributeRegistry::AddString(const std::string& inName, AttributeDescriptor::Getter inGetter,
                                                AttributeDescriptor::Setter inSetter)
{
    return Add(inName, {eString, AttributeValue(std::string()), std::move(inGetter), std::move(inSetter), {}, 0});
}

AttributeRegistry& AttributeRegistry::AddFont(const std::string& inName, AttributeDescriptor::Getter inGetter,
                                              AttributeDescriptor::Setter inSetter)
{
    return Add(inName, {eString, AttributeValue(juce::Font::getDefaultSansSerifFontName().toStdString()),
                        std::move(inGetter), std::move(inSetter), {}, 0});
}

AttributeRegistry& AttributeRegistry::AddConstantAttribute(const std::string& inName, const AttributeValue& inValue)
{
    AttributeDescriptor descriptor;
    descriptor.type = AttributeTypeOf(inValue);
    descriptor.defaultValue = inValue;
    descriptor.getter = [inValue](const AttributesHolder&) { return inValue; };
    descriptor.setter = [](AttributesHolder&, const AttributeValue&) {};
    descriptor.flags = eAttributeReadOnly | eAttributeNotCopied;
    return Add(inName, std::move(descriptor));
}

AttributeRegistry& AttributeRegistry::Merge(const std::string& inPrefix,
                                            std::function<AttributesHolder&(AttributesHolder&)> inPart,
                                            const AttributeRegistry& inPartRegistry)
{
    for (const auto& [name, entry] : inPartRegistry.GetAttributes()) {
        AttributeDescriptor merged;
        merged.type = entry.type;
        merged.defaultValue = entry.defaultValue;
        merged.parser = entry.parser;
        merged.flags = entry.flags;
        // The part's registry is asked at every call: a part of a derived class may answer
        // another one.
        merged.getter = [inPart, name = name](const AttributesHolder& inOwner) {
            const AttributesHolder& part = inPart(const_cast<AttributesHolder&>(inOwner));
            return part.GetAttribute(name).getter(part);
        };
        merged.setter = [inPart, name = name](AttributesHolder& inOwner, const AttributeValue& inValue) {
            AttributesHolder& part = inPart(inOwner);
            part.GetAttribute(name).setter(part, inValue);
        };
        Add(inPrefix + name, std::move(merged));
    }
    return *this;
}

void AttributesHolder::CopyAttributesFrom(const AttributesHolder& inSource)
{
    const AttributeRegistry& own = GetAttributes();
    const AttributeRegistry& other = inSource.GetAttributes();
    const bool shared = &own == &other;
    for (const auto& [name, entry] : own.GetAttributes()) {
        if ((entry.flags & eAttributeNotCopied) != 0)
            continue;
        const AttributeDescriptor* sourceEntry = &entry;
        if (!shared) {
            const auto found = other.GetAttributes().find(name);
            if (found == other.GetAttributes().end() || found->second.type != entry.type)
                continue;
            sourceEntry = &found->second;
        }
        const AttributeValue value = sourceEntry->getter(inSource);
        const AttributeValue current = entry.getter(*this);
        // Values of one kind compare without any conversion error.
        if (value.GetKind() == current.GetKind() && value == current)
            continue;
        entry.setter(*this, value);
    }
}

} // namespace Volmane::JuceVolmaneLib
