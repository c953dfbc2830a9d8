#include "jucevolmanelib/src/Preset/PresetData.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "basictools/CLog.h"
#include "jucevolmanelib/src/Preset/InstrumentCatalogue.h"

namespace Volmane::JuceVolmaneLib {

namespace {

constexpr const char* kPresetCategory = "preset";

// A path component that stays inside its folder: separators become "_", and so does a
// component that would name the folder itself or its parent.
std::string SafeComponent(const std::string& inText)
{
    std::string out = inText;
    std::replace(out.begin(), out.end(), '/', '_');
    std::replace(out.begin(), out.end(), '\\', '_');
    std::replace(out.begin(), out.end(), '\0', '_');
    if (out == "." || out == "..")
        out.assign(1, '_');
    return out;
}

// The standard base-10 text-to-int conversion: white space skipped, a sign allowed, the
// longest run of digits taken, trailing bytes ignored. Throws like std::stoi, with the texts
// the stored format's readers have always reported.
long long ParseLeadingInteger(const std::string& inText, long long inMin, long long inMax)
{
    const char* begin = inText.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin)
        throw std::invalid_argument("invalid stoi argument");
    if (errno == ERANGE || value < inMin || value > inMax)
        throw std::out_of_range("stoi argument out of range");
    return value;
}

int32_t ParseInt(const std::string& inText)
{
    return static_cast<int32_t>(ParseLeadingInteger(inText, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Instrument identifiers of the parts are written as unsigned decimals; reading accepts the
// whole unsigned range, so that a value the writer produced always reads back.
int32_t ParseUnsignedStored(const std::string& inText)
{
    const long long value = ParseLeadingInteger(inText, std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<uint32_t>::max());
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

std::string EncodeCharacteristics(const CharacteristicsMap& inMap)
{
    std::string out;
    for (const auto& [category, values] : inMap) {
        out += category;
        out += ',';
        for (size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                out += '|';
            out += values[i];
        }
        out += ';';
    }
    return out;
}

std::vector<std::string> SplitDroppingEmpty(const std::string& inText, char inSeparator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= inText.size()) {
        size_t end = inText.find(inSeparator, start);
        if (end == std::string::npos)
            end = inText.size();
        if (end > start)
            pieces.push_back(inText.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

CharacteristicsMap DecodeCharacteristics(const std::string& inText)
{
    CharacteristicsMap map;
    for (const std::string& piece : SplitDroppingEmpty(inText, ';')) {
        const std::vector<std::string> parts = SplitDroppingEmpty(piece, ',');
        if (parts.empty())
            continue;
        std::vector<std::string> values;
        if (parts.size() > 1)
            values = SplitDroppingEmpty(parts[1], '|');
        map[parts[0]] = std::move(values); // a later piece of the same category replaces it
    }
    return map;
}

const std::string* FindAttribute(const std::map<std::string, std::string>& inMap, const char* inKey)
{
    const auto found = inMap.find(inKey);
    return found == inMap.end() ? nullptr : &found->second;
}

void SetOrErase(std::map<std::string, std::string>& ioMap, const char* inKey, bool inKeep, std::string inValue)
{
    if (inKeep)
        ioMap[inKey] = std::move(inValue);
    else
        ioMap.erase(inKey);
}

} // namespace

PresetDataId::PresetDataId(std::string inBank, std::string inName)
    : mName(std::move(inName)), mBank(std::move(inBank))
{
}

bool PresetDataId::operator==(const PresetDataId& inOther) const
{
    return mName == inOther.mName && mSoundDesigner == inOther.mSoundDesigner && mBank == inOther.mBank &&
           mArtist == inOther.mArtist && mType == inOther.mType && mSubtype == inOther.mSubtype &&
           mInstrumentId == inOther.mInstrumentId && mIsFavorite == inOther.mIsFavorite &&
           mCharacteristics == inOther.mCharacteristics && mComment == inOther.mComment &&
           mIsFactory == inOther.mIsFactory && mSaveTime == inOther.mSaveTime &&
           mInstrumentVersion == inOther.mInstrumentVersion && mFlag1 == inOther.mFlag1 &&
           mFlag2 == inOther.mFlag2 && mFlag3 == inOther.mFlag3 && mMode == inOther.mMode;
}

bool AllFieldsEqual(const PresetDataId& a, const PresetDataId& b)
{
    return a == b && a.mLegacyType == b.mLegacyType && a.mLegacySubtype == b.mLegacySubtype &&
           a.mLegacyCharacteristics == b.mLegacyCharacteristics &&
           a.mInstrumentVariation == b.mInstrumentVariation && a.mFromState == b.mFromState &&
           a.mStateText == b.mStateText && a.mTransient1 == b.mTransient1 && a.mTransient2 == b.mTransient2 &&
           a.mPackIds == b.mPackIds && a.mSignature == b.mSignature && a.mAttributes == b.mAttributes &&
           a.mPlaylistPreset == b.mPlaylistPreset && a.mHardwareVersion == b.mHardwareVersion &&
           a.mIsInitPreset == b.mIsInitPreset && a.mOriginalPackName == b.mOriginalPackName &&
           a.mOriginalPresetName == b.mOriginalPresetName && a.mOriginalFactory == b.mOriginalFactory &&
           a.mInstrumentPart1 == b.mInstrumentPart1 && a.mInstrumentPart2 == b.mInstrumentPart2 &&
           a.mInstrumentPart1VariationIdx == b.mInstrumentPart1VariationIdx &&
           a.mInstrumentPart2VariationIdx == b.mInstrumentPart2VariationIdx &&
           a.mSHVersionFirst == b.mSHVersionFirst && a.mSHVersionLast == b.mSHVersionLast &&
           a.mInstVersionPart1 == b.mInstVersionPart1 && a.mInstVersionPart2 == b.mInstVersionPart2;
}

std::string PresetDataId::ToSummaryString() const
{
    std::ostringstream out;
    out << (mMode == 1 ? "Multi" : "Single") << " p : " << mName << " sd : " << mSoundDesigner << " pk : " << mBank
        << " i : " << mInstrumentId << " v : " << mInstrumentVariation << " t : " << mType << " st : " << mSubtype
        << " m : " << (mMode == 1 ? "Multi" : "Single") << " c : [";
    bool first = true;
    for (const auto& [category, values] : mCharacteristics) {
        for (const std::string& value : values) {
            out << (first ? "" : ", ") << category << ":" << value;
            first = false;
        }
    }
    out << "]";
    return out.str();
}

std::string PresetDataId::GetFileName(const std::string& inFolder, bool inFactory) const
{
    std::string path = inFolder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += inFactory ? "Factory" : "User";
    path += '/';
    path += SafeComponent(mBank);
    path += '/';
    path += SafeComponent(mName);
    return path;
}

void PresetDataId::RefreshAttributesFromFields()
{
    auto& map = mAttributes;
    map.erase("Tags");
    SetOrErase(map, "PlaylistPreset", mPlaylistPreset > 0, std::to_string(mPlaylistPreset));
    SetOrErase(map, "InstrumentPart1", mInstrumentPart1 != 0, std::to_string(static_cast<uint32_t>(mInstrumentPart1)));
    SetOrErase(map, "InstVersionPart1", mInstrumentPart1 != 0, mInstVersionPart1);
    SetOrErase(map, "InstrumentPart2", mInstrumentPart2 != 0, std::to_string(static_cast<uint32_t>(mInstrumentPart2)));
    SetOrErase(map, "InstVersionPart2", mInstrumentPart2 != 0, mInstVersionPart2);
    SetOrErase(map, "InstrumentPart1VariationIdx", mInstrumentPart1VariationIdx != -1,
               std::to_string(mInstrumentPart1VariationIdx));
    SetOrErase(map, "InstrumentPart2VariationIdx", mInstrumentPart2VariationIdx != -1,
               std::to_string(mInstrumentPart2VariationIdx));
    SetOrErase(map, "SHVersionFirst", !mSHVersionFirst.empty(), mSHVersionFirst);
    SetOrErase(map, "SHVersionLast", !mSHVersionLast.empty(), mSHVersionLast);
    SetOrErase(map, "OriginalPackName", !mOriginalPackName.empty(), mOriginalPackName);
    SetOrErase(map, "OriginalPresetName", !mOriginalPresetName.empty(), mOriginalPresetName);
    SetOrErase(map, "OriginalFactory", mOriginalFactory, "1");
    SetOrErase(map, "Artist", !mArtist.empty(), mArtist);
    SetOrErase(map, "Subtype", !mSubtype.empty(), mSubtype);
    SetOrErase(map, "Type", !mType.empty(), mType);
    SetOrErase(map, "Characteristics", !mCharacteristics.empty(), EncodeCharacteristics(mCharacteristics));
    SetOrErase(map, "HardwareVersion", mHardwareVersion != -1, std::to_string(mHardwareVersion));
    SetOrErase(map, "IsInitPreset", mIsInitPreset != -1, std::to_string(mIsInitPreset));
}

void PresetDataId::RefreshFieldsFromAttributes()
{
    const auto& map = mAttributes;
    const std::string* value = nullptr;
    mPlaylistPreset = (value = FindAttribute(map, "PlaylistPreset")) ? ParseInt(*value) : 0;
    mInstrumentPart1 = (value = FindAttribute(map, "InstrumentPart1")) ? ParseUnsignedStored(*value) : 0;
    mInstrumentPart2 = (value = FindAttribute(map, "InstrumentPart2")) ? ParseUnsignedStored(*value) : 0;
    mInstVersionPart1 = (value = FindAttribute(map, "InstVersionPart1")) ? *value : std::string();
    mInstVersionPart2 = (value = FindAttribute(map, "InstVersionPart2")) ? *value : std::string();
    mInstrumentPart1VariationIdx = (value = FindAttribute(map, "InstrumentPart1VariationIdx")) ? ParseInt(*value) : -1;
    mInstrumentPart2VariationIdx = (value = FindAttribute(map, "InstrumentPart2VariationIdx")) ? ParseInt(*value) : -1;
    mSHVersionFirst = (value = FindAttribute(map, "SHVersionFirst")) ? *value : std::string();
    mSHVersionLast = (value = FindAttribute(map, "SHVersionLast")) ? *value : std::string();
    mOriginalPackName = (value = FindAttribute(map, "OriginalPackName")) ? *value : std::string();
    mOriginalPresetName = (value = FindAttribute(map, "OriginalPresetName")) ? *value : std::string();
    mOriginalFactory = (value = FindAttribute(map, "OriginalFactory")) ? ParseInt(*value) > 0 : false;
    mArtist = (value = FindAttribute(map, "Artist")) ? *value : std::string();
    mSubtype = (value = FindAttribute(map, "Subtype")) ? *value : std::string();
    mType = (value = FindAttribute(map, "Type")) ? *value : std::string();
    mCharacteristics = (value = FindAttribute(map, "Characteristics")) ? DecodeCharacteristics(*value)
                                                                          : CharacteristicsMap();
    mHardwareVersion = (value = FindAttribute(map, "HardwareVersion")) ? ParseInt(*value) : -1;
    mIsInitPreset = (value = FindAttribute(map, "IsInitPreset")) ? ParseInt(*value) : -1;
}

bool PresetData::IsDifferentFrom(const PresetData& inRead, const PresetData& inWritten)
{
    if (!(inRead.mId == inWritten.mId))
        return true;
    if (inRead.mParameters.size() != inWritten.mParameters.size())
        return true;
    for (auto a = inRead.mParameters.begin(), b = inWritten.mParameters.begin(); a != inRead.mParameters.end();
         ++a, ++b) {
        // NaN never compares below the limit, so a NaN on either side counts as different.
        if (a->first != b->first || !(std::fabs(a->second - b->second) < 1e-5f)) {
            VLOG(kPresetCategory, LOG_INFO,
                 "Preset are different " << a->first << " : " << a->second << " =/= " << b->first << " : "
                                         << b->second);
            return true;
        }
    }
    if (inRead.mTexts != inWritten.mTexts)
        return true;
    if (inRead.mPartIds != inWritten.mPartIds)
        return true;
    return inRead.mPartChildIds != inWritten.mPartChildIds;
}

namespace {

// The identity that answers for a slot; null (and logged) beyond the parts.
const PresetDataId* SlotIdentity(const PresetData& inPreset, uint32_t inSlot)
{
    if (inSlot == 0)
        return &inPreset.mId;
    if (inSlot <= inPreset.mPartIds.size())
        return &inPreset.mPartIds[inSlot - 1];
    VLOG(kPresetCategory, LOG_INFO,
         "Cannot get instrument on slot " << inSlot << " - only " << inPreset.mPartIds.size()
                                          << " slots availables");
    return nullptr;
}

} // namespace

int32_t PresetData::GetSlotInstrumentId(const PresetData& inPreset, uint32_t inSlot)
{
    const PresetDataId* id = SlotIdentity(inPreset, inSlot);
    return id ? id->mInstrumentId : 0;
}

int32_t PresetData::GetSlotVariationIndex(const PresetData& inPreset, uint32_t inSlot)
{
    const PresetDataId* id = SlotIdentity(inPreset, inSlot);
    if (!id)
        return -1;
    // A part without a variation answers 0: the part exists, so its first variation plays.
    if (inSlot > 0 && id->mInstrumentVariation < 0)
        return 0;
    return id->mInstrumentVariation;
}

std::string PresetData::GetSlotInstrumentVersion(const PresetData& inPreset, uint32_t inSlot)
{
    const PresetDataId* id = SlotIdentity(inPreset, inSlot);
    return id ? id->mInstrumentVersion : std::string();
}

int32_t PresetData::GetPartCount(int32_t inInstrumentId)
{
    switch (inInstrumentId) {
    case 1:
    case 7:
    case 50:
    case 60:
        return 2;
    case 13:
        return 12;
    case 26:
        return 10;
    default:
        return 0;
    }
}

bool PresetData::IsMultiPreset() const
{
    return mId.mMode == 1 && (mId.mInstrumentId == 1 || mId.mInstrumentId == 60) && mId.mInstrumentPart1 != 0 &&
           mId.mInstrumentPart2 != 0;
}

bool PresetData::IsVariationConsistent(uint32_t inSlot) const
{
    if (inSlot > 2)
        return true;
    const int32_t instrument =
        inSlot == 0 ? mId.mInstrumentId : (inSlot == 1 ? mId.mInstrumentPart1 : mId.mInstrumentPart2);
    if (instrument == 0)
        return true;
    const InstrumentVariations* variations = FindInstrumentVariations(instrument);
    if (!variations || variations->mNames.empty())
        return true;
    const std::string prefix = inSlot == 0 ? std::string() : "_Slot" + std::to_string(inSlot) + "_";
    const auto found = mParameters.find(prefix + variations->mParameterName);
    if (found == mParameters.end())
        return instrument == 26;
    const int32_t count = static_cast<int32_t>(variations->mNames.size());
    int32_t index = 0;
    const float scaled = found->second * static_cast<float>(count);
    if (scaled >= static_cast<float>(count))
        index = count - 1;
    else if (scaled > 0.0f)
        index = static_cast<int32_t>(scaled);
    const int32_t stored = inSlot == 0 ? mId.mInstrumentVariation
                                       : (inSlot == 1 ? mId.mInstrumentPart1VariationIdx
                                                      : mId.mInstrumentPart2VariationIdx);
    if (index != stored)
        return false;
    if (inSlot > 0 && inSlot <= mPartIds.size() && mPartIds[inSlot - 1].mInstrumentVariation != index)
        return false;
    return true;
}

void PresetData::UpdateAfterLoad()
{
    // Older presets carry only the legacy classification; it seeds the current one without
    // overwriting anything the preset already says.
    if (mId.mType.empty() && !mId.mLegacyType.empty() && mId.mLegacyType != "Unknown")
        mId.mType = mId.mLegacyType;
    if (mId.mSubtype.empty() && !mId.mLegacySubtype.empty() && mId.mLegacySubtype != "Custom")
        mId.mSubtype = mId.mLegacySubtype;
    if (mId.mCharacteristics.empty() && !mId.mLegacyCharacteristics.empty())
        mId.mCharacteristics["Characteristics"] = mId.mLegacyCharacteristics;
}

bool PresetData::RemoveReservedStateEntries()
{
    bool removed = false;
    for (auto it = mTexts.begin(); it != mTexts.end();) {
        if (it->first.find(kReservedStateMarker) != std::string::npos) {
            it = mTexts.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed;
}

namespace {

bool SameFloat(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

bool AllIdsEqual(const std::vector<PresetDataId>& a, const std::vector<PresetDataId>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return AllFieldsEqual(x, y);
           });
}

} // namespace

bool AllFieldsEqual(const PresetData& a, const PresetData& b)
{
    if (a.mParameters.size() != b.mParameters.size() || a.mTexts != b.mTexts || !AllFieldsEqual(a.mId, b.mId) ||
        !AllIdsEqual(a.mPartIds, b.mPartIds) || a.mPartChildIds.size() != b.mPartChildIds.size())
        return false;
    for (auto x = a.mParameters.begin(), y = b.mParameters.begin(); x != a.mParameters.end(); ++x, ++y)
        if (x->first != y->first || !SameFloat(x->second, y->second))
            return false;
    for (size_t i = 0; i < a.mPartChildIds.size(); ++i)
        if (!AllIdsEqual(a.mPartChildIds[i], b.mPartChildIds[i]))
            return false;
    return true;
}

} // namespace Volmane::JuceVolmaneLib
