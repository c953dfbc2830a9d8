#pragma once
// Named, typed attributes of drawables and components: the GUI description, the actions, the
// debug tools and component templates read, write, compare and copy a property by its name
// ("bg-color", "text-justify") without knowing the class that holds it.
//
// Each class has one AttributeRegistry, built the first time an object of the class is asked
// for it (GetAttributes) and never changed afterwards. An entry (AttributeDescriptor) holds the
// attribute's type, its declared default, a getter and a setter on the holder, and, where the
// text form is not a plain number, colour or string, a parser. Values cross the getters and
// setters as AttributeValues; a setter converts with the value's own conversions, so a value of
// the wrong kind throws there and the attribute keeps its value.
//
// A class made of parts (a composite drawable with its background, border, text and
// foreground) merges each part's registry under a prefix: "bg-" + "color" reaches the
// background's "color". The merged entries look the part's entry up again at every call, so a
// part whose class answers another registry is served by its own.
//
//     const AttributeDescriptor& d = drawable.GetAttribute("bg-color");
//     d.setter(drawable, juce::Colour(0xFF102030));
//     juce::Colour c = d.getter(drawable);
//
// GUI message thread; the one-time construction of each registry is thread-safe.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <tsl/robin_map.h>

#include "jucevolmanelib/src/DeclarativeUI/AttributeValue.h"

namespace Volmane::JuceVolmaneLib {

class AttributesHolder;

enum AttributeType : int32_t {
    eBool = 0,
    eInt = 1,
    eUnsigned = 2,
    eDouble = 3,
    eString = 4,
    eColour = 5,
};

// Flag bits of an entry.
enum AttributeFlags : uint32_t {
    eAttributeReadOnly = 1,
    // Left alone when one holder's attributes are copied onto another.
    eAttributeNotCopied = 2,
    // An image-name attribute of a component.
    eAttributeImage = 4,
};

struct AttributeDescriptor {
    using Getter = std::function<AttributeValue(const AttributesHolder&)>;
    using Setter = std::function<void(AttributesHolder&, const AttributeValue&)>;
    // (attribute text, owner's name) -> value.
    using Parser = std::function<AttributeValue(const std::string&, const std::string&)>;

    AttributeType type = eBool;
    AttributeValue defaultValue;
    Getter getter;
    Setter setter;
    Parser parser; // may be empty
    uint32_t flags = 0;
};

class AttributeRegistry {
public:
    using Map = tsl::robin_map<std::string, AttributeDescriptor>;

    explicit AttributeRegistry(std::string inName) : mName(std::move(inName)) {}
    // A copy of a base class's registry under the derived class's name, to be extended.
    AttributeRegistry(std::string inName, const AttributeRegistry& inBase) : mName(std::move(inName)), mAttributes(inBase.mAttributes) {}

    const std::string& GetName() const { return mName; }
    const Map& GetAttributes() const { return mAttributes; }
    bool HasAttribute(std::string_view inName) const;
    // The entry; a name without one throws std::out_of_range "attribute " + name + " not found.".
    const AttributeDescriptor& GetAttribute(std::string_view inName) const;

    // --- Building (only while the class's registry is made) --------------------------------

    // Adds the entry; an existing name gets the new descriptor.
    AttributeRegistry& Add(const std::string& inName, AttributeDescriptor inDescriptor);
    // A text attribute, default "".
    AttributeRegistry& AddString(const std::string& inName, AttributeDescriptor::Getter inGetter,
                                 AttributeDescriptor::Setter inSetter);
    // A font attribute exchanged as the name the font service knows it by; default the
    // framework's default sans-serif name.
    AttributeRegistry& AddFont(const std::string& inName, AttributeDescriptor::Getter inGetter,
                               AttributeDescriptor::Setter inSetter);
    // A read-only attribute whose value never changes (kind from the value; flags read-only and
    // not copied); its setter ignores what it is given.
    AttributeRegistry& AddConstantAttribute(const std::string& inName, const AttributeValue& inValue);
    // Every entry of a part's registry as inPrefix + name; the part is reached in the owner
    // through inPart, and the part's own registry is asked at every call.
    AttributeRegistry& Merge(const std::string& inPrefix, std::function<AttributesHolder&(AttributesHolder&)> inPart,
                             const AttributeRegistry& inPartRegistry);

private:
    std::string mName;
    Map mAttributes;
};

// An entry of a D whose getter gives what inGet(const D&) returns and whose setter hands the
// value to inSet(D&, const AttributeValue&), which converts it.
template <class D, class Get, class Set>
AttributeDescriptor MakeAttribute(AttributeType inType, AttributeValue inDefault, Get inGet, Set inSet)
{
    AttributeDescriptor descriptor;
    descriptor.type = inType;
    descriptor.defaultValue = std::move(inDefault);
    descriptor.getter = [inGet](const AttributesHolder& inHolder) { return AttributeValue(inGet(static_cast<const D&>(inHolder))); };
    descriptor.setter = [inSet](AttributesHolder& inHolder, const AttributeValue& inValue) { inSet(static_cast<D&>(inHolder), inValue); };
    return descriptor;
}

// The type an attribute definition made from a value has (both text forms are eString).
AttributeType AttributeTypeOf(const AttributeValue& inValue);

// The thrown text of an unknown attribute name: "attribute " + name + " not found.".
std::string AttributeNotFoundMessage(std::string_view inName);

class AttributesHolder {
public:
    virtual ~AttributesHolder() = default;
    // The registry of the object's class.
    virtual const AttributeRegistry& GetAttributes() const = 0;

    // The entry of the name in GetAttributes(); std::out_of_range for an unknown name.
    const AttributeDescriptor& GetAttribute(std::string_view inName) const { return GetAttributes().GetAttribute(inName); }

    // For every entry of this holder's registry, in turn, except the not-copied ones: when the
    // source's value differs from this holder's (or is of another kind), this holder's setter
    // receives it. With another registry, the source's entry of the same name is used, and an
    // entry the source lacks or holds with another type is skipped. A setter's exception
    // stops the copy there.
    void CopyAttributesFrom(const AttributesHolder& inSource);
};

} // namespace Volmane::JuceVolmaneLib
