#include "jucevolmanelib/src/Preset/PresetTaxonomy.h"

namespace Volmane::JuceVolmaneLib {

const TaxonomyTable& GetTypeTaxonomy(bool inEffect)
{
    static const TaxonomyTable instruments = {
        {"Bass", {"Synth Bass", "Sub Bass", "Pluck Bass"}},
        {"Brass & Winds", {"Synth Brass", "Reed", "Flute"}},
        {"Keys", {"Electric Piano", "Mallet", "Bell"}},
        {"Lead", {"Mono Lead", "Poly Lead"}},
        {"Pad", {"Warm Pad", "Evolving Pad", "Texture"}},
        {"Percussion", {"Drum", "Metallic", "Noise Hit"}},
        {"Sequence", {"Pattern", "Arpeggio"}},
        {"Sound Effects", {"Drone", "Noise", "Transition"}},
        {"Template", {}},
    };
    static const TaxonomyTable effects = {
        {"Classic EQ", {"Parametric", "Shelving"}},
        {"Delay", {"Echo", "Ping Pong"}},
        {"Modulation", {"Chorus", "Flanger", "Phaser"}},
        {"Reverb", {"Room", "Hall", "Plate"}},
        {"Template", {}},
    };
    return inEffect ? effects : instruments;
}

const TaxonomyTable& GetCharacteristicTaxonomy(bool inEffect)
{
    static const TaxonomyTable instruments = {
        {"Characteristics",
         {"Bright", "Clean", "Dark", "Evolving", "Gritty", "Plucked", "Rhythmic", "Soft", "Sustained", "Warm"}},
        {"Genres", {"Ambient", "Cinematic", "Electronic", "Experimental", "Pop", "Techno"}},
        {"Styles", {"Classic", "Modern", "West Coast"}},
    };
    static const TaxonomyTable effects = {
        {"Characteristics", {"Bright", "Dark", "Subtle", "Extreme", "Wide"}},
        {"Genres", {"Ambient", "Cinematic", "Electronic"}},
        {"Styles", {"Classic", "Modern"}},
    };
    return inEffect ? effects : instruments;
}

} // namespace Volmane::JuceVolmaneLib
