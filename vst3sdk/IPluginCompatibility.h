#pragma once
// The plug-in compatibility interface of newer VST3 SDKs, which the subset on this system lacks:
// declared here with its published identifier (defined in MissingIids.cpp).
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>

namespace Steinberg {

// The plug-in writes the compatibility of its factory's classes into the stream, as UTF-8
// JSON: an array of {"New": class identifier, "Old": [identifiers it replaces]}.
class IPluginCompatibility : public FUnknown {
public:
    virtual tresult PLUGIN_API getCompatibilityJSON(IBStream* stream) = 0;
    static const FUID iid;
};
DECLARE_CLASS_IID(IPluginCompatibility, 0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6)

} // namespace Steinberg
