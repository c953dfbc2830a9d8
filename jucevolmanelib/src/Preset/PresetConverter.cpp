#include "jucevolmanelib/src/Preset/PresetConverter.h"

namespace Volmane::JuceVolmaneLib {

PresetConversionContext::PresetConversionContext(PresetConversionData& ioData, uint32_t inPart, PresetData& ioPreset,
                                                 int32_t inDescriptorIndex)
    : mConversionData(ioData),
      mPart(inPart),
      mSlotPrefix(inPart > 0 ? "_Slot" + std::to_string(inPart) + "_" : std::string()),
      mPreset(ioPreset),
      mPartId(inPart == 0 ? &ioPreset.mId
                          : (inPart <= ioPreset.mPartIds.size() ? &ioPreset.mPartIds[inPart - 1] : nullptr)),
      mDescriptorIndex(inDescriptorIndex)
{
}

bool VersionnedPresetConverter::Convert(PresetConversionContext& /*ioContext*/)
{
    return false;
}

VersionnedPresetConverter& GetDefaultPresetConverter()
{
    static VersionnedPresetConverter converter;
    return converter;
}

bool ConvertPreset(VersionnedPresetConverter& inConverter, PresetConversionData& ioData, PresetData& ioPreset,
                   uint32_t inPart, int32_t inDescriptorIndex)
{
    PresetConversionContext context(ioData, inPart, ioPreset, inDescriptorIndex);
    return inConverter.Convert(context);
}

} // namespace Volmane::JuceVolmaneLib
