#pragma once
// The hook that adapts a preset to the current parameter layout before it is used (sent to
// a hardware controller, applied to a slot). This system installs the converter that
// changes nothing; a product with real conversions derives its own.
#include <cstdint>
#include <string>

#include "jucevolmanelib/src/Preset/PresetData.h"

namespace Volmane::JuceVolmaneLib {

// What a converter keeps between conversions; owned by the plug-in object.
struct PresetConversionData {
};

// One part of one preset, as a converter sees it.
struct PresetConversionContext {
    PresetConversionContext(PresetConversionData& ioData, uint32_t inPart, PresetData& ioPreset,
                            int32_t inDescriptorIndex);

    PresetConversionData& mConversionData;
    uint32_t mPart;                 // 0 the main part, n part n
    std::string mSlotPrefix;        // "_Slot" + n + "_" for parts above 0, else empty
    PresetData& mPreset;
    PresetDataId* mPartId;          // the preset's identity for part 0, its part n's for n; null when absent
    int32_t mDescriptorIndex;       // the processor descriptor whose parameters the preset must fit
};

class VersionnedPresetConverter {
public:
    virtual ~VersionnedPresetConverter() = default;
    // Adapts the preset; true when it changed anything. The base changes nothing.
    virtual bool Convert(PresetConversionContext& ioContext);
};

// The process-wide converter that changes nothing.
VersionnedPresetConverter& GetDefaultPresetConverter();

// Runs the preset through the converter for one part; answers the converter's result.
bool ConvertPreset(VersionnedPresetConverter& inConverter, PresetConversionData& ioData, PresetData& ioPreset,
                   uint32_t inPart, int32_t inDescriptorIndex);

} // namespace Volmane::JuceVolmaneLib
