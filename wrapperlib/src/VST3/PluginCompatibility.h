#pragma once
// The VST2-to-VST3 compatibility class: answers a host that opens a project saved with the VST2
// edition of the product which VST3 class replaces it, as a small JSON text.
#include <atomic>
#include <string>

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>

#include "vst3sdk/IPluginCompatibility.h"

namespace Volmane::WrapperLib {

// A class identifier as text: 32 upper-case hexadecimal digits, the SDK's own text form of an
// identifier on this platform (the form hosts read back).
std::string ClassIdToText(const Steinberg::TUID inClassId);

// The identifier a VST3 host derives for a VST2 plug-in: "VST" as six digits, the VST2 unique
// identifier (four characters, big-endian) as eight, then the first nine characters of the
// lower-cased product name as two digits each ("00" past its end). All zero when the
// assembled text is not 32 digits long.
std::string MakeVst2CompatibleClassId(const std::string& inProductName, const char (&inVst2UniqueId)[5]);

// The compatibility text: [{"New": "<new>","Old": ["<old>"],},]
std::string MakeCompatibilityJson(const std::string& inNewClassIdText, const std::string& inOldClassIdText);

class PluginCompatibility : public Steinberg::IPluginCompatibility {
public:
    // The product's VST3 class identifier, its name and its VST2 unique identifier.
    PluginCompatibility(const Steinberg::TUID inNewClassId, std::string inProductName, const char (&inVst2UniqueId)[5]);
    virtual ~PluginCompatibility();
    PluginCompatibility(const PluginCompatibility&) = delete;
    PluginCompatibility& operator=(const PluginCompatibility&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID inIid, void** outObject) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // Writes the text with one write; kResultFalse (logged) without a stream, the stream's
    // result (logged) when the write fails.
    Steinberg::tresult PLUGIN_API getCompatibilityJSON(Steinberg::IBStream* inStream) override;

    // The worker behind getCompatibilityJSON.
    Steinberg::tresult WriteCompatibilityJson(Steinberg::IBStream* inStream, const std::string& inProductName);

private:
    Steinberg::TUID mNewClassId;
    std::string mProductName;
    char mVst2UniqueId[5];
    std::atomic<Steinberg::uint32> mReferences{1};
};

} // namespace Volmane::WrapperLib
