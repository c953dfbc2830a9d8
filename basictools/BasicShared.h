#pragma once
// The shared-objects holder of a built user interface: its constant tables and the syntax in
// which description files refer to text constants.
#include <cstdint>
#include <map>
#include <string>

#include <tsl/robin_map.h>

namespace Volmane::JuceVolmaneLib {

class BasicShared {
public:
    BasicShared() = default;
    virtual ~BasicShared();

    // The text for a constant reference. With the new syntax ("syntax_version" above 1) every
    // ${name} in text is expanded and an unknown name throws; otherwise text is a bare constant
    // name (or a text in which constant names are substituted).
    virtual std::string GetConstant(const std::string& text) const;

    // Text constants, ordered by name.
    std::map<std::string, std::string> mStringConstants;
    // Colour constants (packed ARGB), ordered by name.
    std::map<std::string, uint32_t> mColourConstants;
    // Numeric constants: the table of the expression evaluator.
    tsl::robin_map<std::string, double> mDoubleConstants;
    int32_t mSyntaxVersion = 1;
    // Set when the syntax version is above 1: references are written ${name}.
    bool mNewSyntax = false;
};

} // namespace Volmane::JuceVolmaneLib
