#pragma once
// A table of presets that exercise every field and the awkward values of the text archive:
// empty maps, texts with zero bytes, line feeds, spaces and non-ASCII bytes, NaN, 1e-5,
// extreme integers, unknown attribute keys and multi-part identities.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "jucevolmanelib/src/Preset/PresetData.h"

namespace Volmane::JuceVolmaneLib {

struct NamedPreset {
    std::string mName;
    PresetData mPreset;
};

inline PresetDataId RichIdentity(const std::string& inName, int32_t inInstrument)
{
    PresetDataId id;
    id.mName = inName;
    id.mBank = "Bank \xC3\xA9t\xC3\xA9 2";
    id.mInstrumentId = inInstrument;
    id.mSoundDesigner = "D\xE2\x80\x99signer";
    id.mLegacyType = "Lead";
    id.mLegacyCharacteristics = {"Bright", "", "Two words"};
    id.mIsFactory = true;
    id.mIsFavorite = true;
    id.mComment = "Line one.\nLine two\twith tab and \"quotes\" 12 34";
    id.mSaveTime = std::numeric_limits<uint64_t>::max();
    id.mInstrumentVersion = "1.13.4.6366";
    id.mInstrumentVariation = 3;
    id.mFlag1 = 255;
    id.mFlag2 = 1;
    id.mFlag3 = 128;
    id.mMode = 1;
    id.mPackIds = {std::numeric_limits<int32_t>::min(), 0, 42, std::numeric_limits<int32_t>::max()};
    id.mSignature = std::string("sig\0nature", 10);
    id.mAttributes = {{"Mystery", "kept as it is"}, {"Zeta", ""}};
    id.mPlaylistPreset = 9;
    id.mHardwareVersion = 2;
    id.mIsInitPreset = 0;
    id.mOriginalPackName = "Origin Pack";
    id.mOriginalPresetName = "Origin Preset";
    id.mOriginalFactory = true;
    id.mInstrumentPart1 = 27;
    id.mInstrumentPart2 = 104;
    id.mInstrumentPart1VariationIdx = 0;
    id.mInstrumentPart2VariationIdx = 5;
    id.mSHVersionFirst = "4.0.0";
    id.mSHVersionLast = "4.2.1";
    id.mInstVersionPart1 = "1.0";
    id.mInstVersionPart2 = "2.5";
    id.mArtist = "Someone Tribute";
    id.mSubtype = "Synth Lead";
    id.mType = "Lead";
    id.mCharacteristics = {{"Characteristics", {"Bright", "Dark"}}, {"Genres", {}}, {"Styles", {"Ambient"}}};
    return id;
}

inline std::vector<NamedPreset> SamplePresets()
{
    std::vector<NamedPreset> samples;

    {
        NamedPreset s{"worked example", {}};
        s.mPreset.mId.mName = "Init";
        s.mPreset.mParameters["Volume"] = 0.5f;
        s.mPreset.mTexts["Mode"] = "Poly";
        samples.push_back(s);
    }
    samples.push_back({"empty", {}});
    {
        NamedPreset s{"awkward texts", {}};
        s.mPreset.mId.mName = std::string("Zero\0Byte", 9);
        s.mPreset.mTexts[""] = "empty key";
        s.mPreset.mTexts["bytes"] = std::string("\0\x01\xFF\xFE \n\r\t 22 serialization::archive 10", 38);
        s.mPreset.mTexts["number-like"] = "12 0.5 -3";
        s.mPreset.mTexts["trailing space "] = " ";
        s.mPreset.mTexts["\xE6\x97\xA5\xE6\x9C\xAC"] = "\xF0\x9F\x8E\xB9 piano";
        s.mPreset.mParameters[std::string("name\0with zero", 14)] = 0.25f;
        samples.push_back(s);
    }
    {
        NamedPreset s{"awkward floats", {}};
        s.mPreset.mParameters["nan"] = std::numeric_limits<float>::quiet_NaN();
        s.mPreset.mParameters["inf"] = -std::numeric_limits<float>::infinity();
        s.mPreset.mParameters["tiny"] = 1e-5f;
        s.mPreset.mParameters["denormal"] = std::numeric_limits<float>::denorm_min();
        s.mPreset.mParameters["min"] = std::numeric_limits<float>::min();
        s.mPreset.mParameters["max"] = std::numeric_limits<float>::max();
        s.mPreset.mParameters["lowest"] = std::numeric_limits<float>::lowest();
        s.mPreset.mParameters["third"] = 1.0f / 3.0f;
        s.mPreset.mParameters["negative zero"] = -0.0f;
        s.mPreset.mParameters["nine digits"] = 0.104274996f;
        s.mPreset.mParameters["big"] = 1e8f;
        samples.push_back(s);
    }
    {
        NamedPreset s{"multi-part identities", {}};
        s.mPreset.mId = RichIdentity("Multi \xC3\xBC", 60);
        s.mPreset.mPartIds = {RichIdentity("Part one", 27), PresetDataId("User", "Part two"), PresetDataId()};
        s.mPreset.mPartChildIds = {{RichIdentity("Child", 27), PresetDataId("A", "B")}, {}, {PresetDataId()}};
        for (int i = 0; i < 50; ++i)
            s.mPreset.mParameters["_Slot" + std::to_string(i % 3) + "_Param " + std::to_string(i)] =
                static_cast<float>(i) / 49.0f;
        s.mPreset.mTexts["__STATE__RESERVED__MODIFIED"] = "1";
        s.mPreset.mTexts["__Macro1_Name"] = "Brightness";
        samples.push_back(s);
    }
    return samples;
}

} // namespace Volmane::JuceVolmaneLib
