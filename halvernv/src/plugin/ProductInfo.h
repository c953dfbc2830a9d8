#pragma once
// The product's constants as hosts see them. The class identifiers are stored by hosts in their
// projects, by the AAX module and by the VST2 compatibility list: they never change.
#include <pluginterfaces/base/funknown.h>

namespace Volmane::HalvernV {

inline constexpr const char* kProductName = "Quillon Halvern V";
inline constexpr const char* kProductVersion = "1.13.4.6366";
inline constexpr const char* kVendor = "Volmane";
inline constexpr const char* kSubCategories = "Instrument|Synth";
inline constexpr const char* kSdkVersion = "VST 3.7.5";
inline constexpr const char* kCompatibilityCategory = "Plugin Compatibility Class";
// The VST2 edition's unique identifier (the effect record stores it as "QuHa", big-endian).
inline constexpr char kVst2UniqueId[5] = "QuHa";

// The maker's web address and contact e-mail: settings of the build (VOLMANE_VENDOR_URL and
// VOLMANE_VENDOR_EMAIL), compiled in.
#ifndef VOLMANE_VENDOR_URL
#error "VOLMANE_VENDOR_URL is a setting of the build"
#endif
#ifndef VOLMANE_VENDOR_EMAIL
#error "VOLMANE_VENDOR_EMAIL is a setting of the build"
#endif
inline constexpr const char* kVendorUrl = VOLMANE_VENDOR_URL;
inline constexpr const char* kVendorEmail = "mailto:" VOLMANE_VENDOR_EMAIL;

// The "Audio Module Class" and the "Plugin Compatibility Class", each spelled as 16 ASCII
// characters.
inline constexpr Steinberg::TUID kAudioModuleClassId = {'V', 'o', 'l', 'm', 'a', 'n', 'e', 'Q',
                                                        'H', 'a', 'l', 'v', 'e', 'r', 'n', 'V'};
inline constexpr Steinberg::TUID kCompatibilityClassId = {'V', 'o', 'l', 'm', 'a', 'n', 'e', 'Q',
                                                          'H', 'a', 'l', 'v', 'C', 'm', 'p', 't'};

} // namespace Volmane::HalvernV
