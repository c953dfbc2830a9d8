#pragma once
// The classification vocabulary of presets: for instruments and for effects, the types with
// their sub-types and the characteristic categories with their allowed values. The browser
// offers them and the preset validator checks factory presets against them.
#include "jucevolmanelib/src/Preset/PresetData.h"

namespace Volmane::JuceVolmaneLib {

// Type -> its sub-types ("Bass" -> {"Synth Bass", ...}); the effect table for products of
// the effect kind.
const TaxonomyTable& GetTypeTaxonomy(bool inEffect);
// Category ("Characteristics", "Styles", "Genres") -> its allowed values.
const TaxonomyTable& GetCharacteristicTaxonomy(bool inEffect);

} // namespace Volmane::JuceVolmaneLib
