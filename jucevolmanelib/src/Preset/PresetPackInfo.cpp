#include "jucevolmanelib/src/Preset/PresetPackInfo.h"

#include <algorithm>
#include <cstdlib>

#include <boost/date_time/gregorian/gregorian.hpp>

#include "basictools/CLog.h"

namespace Volmane::JuceVolmaneLib {

namespace {

// h <- h * 33 + v, on 64 bits with wrap-around.
class Fingerprint {
public:
    explicit Fingerprint(int64_t inSeed) : mHash(static_cast<uint64_t>(inSeed)) {}

    void Mix(int64_t inValue) { mHash = mHash * 33u + static_cast<uint64_t>(inValue); }
    // Each byte as a signed 8-bit value, sign-extended.
    void MixText(const std::string& inText)
    {
        for (char c : inText)
            Mix(static_cast<int64_t>(static_cast<signed char>(c)));
    }
    void MixCount(size_t inCount) { MixText(std::to_string(inCount)); }
    uint64_t Value() const { return mHash; }

private:
    uint64_t mHash;
};

} // namespace

std::vector<std::pair<int32_t, std::string>> PresetPackInfo::ParseParents(const std::string& inText)
{
    std::vector<std::pair<int32_t, std::string>> parents;
    size_t start = 0;
    while (start < inText.size()) {
        size_t end = inText.find(';', start);
        if (end == std::string::npos)
            end = inText.size();
        const std::string item = inText.substr(start, end - start);
        start = end + 1;
        if (item.empty())
            continue;
        const size_t comma = item.find(',');
        const int32_t id = static_cast<int32_t>(std::strtol(item.c_str(), nullptr, 10));
        parents.emplace_back(id, comma == std::string::npos ? std::string() : item.substr(comma + 1));
    }
    std::stable_sort(parents.begin(), parents.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return parents;
}

void PresetPackInfo::SetIssuedOn(const std::string& inText)
{
    try {
        mIssuedOn = boost::gregorian::from_simple_string(inText);
    } catch (const std::exception&) {
        mIssuedOn = boost::gregorian::date();
        VLOG("database", LOG_ERROR,
             "Invalid value for the field 'issued_on' of the pack " << mProductId << ": " << inText
                                                                     << " is not a date.");
    }
}

void PresetPackInfo::ComputeFingerprint()
{
    Fingerprint h(mProductId);
    h.Mix(mIsFree ? 1 : 0);
    h.Mix(mIsCurrentlyFree ? 1 : 0);
    h.Mix(mOwned ? 1 : 0);
    h.Mix(mPresetCount);
    for (const std::string* text :
         {&mName, &mPrice, &mBasePrice, &mDiscount, &mIconsFolder, &mBaseline, &mSoundDesigner, &mDescription})
        h.MixText(*text);
    h.MixText(boost::gregorian::to_iso_extended_string(mIssuedOn));
    h.MixCount(mParents.size());
    for (const auto& [id, name] : mParents)
        h.MixText(std::to_string(id) + "," + name);
    h.MixCount(mPreviewPresetNames.size());
    for (const std::string& name : mPreviewPresetNames)
        h.MixText(name);
    h.MixCount(mPresetNames.size());
    for (const std::string& name : mPresetNames)
        h.MixText(name);
    h.MixCount(mCategories.size());
    for (const auto& [key, values] : mCategories) {
        h.MixText(key);
        h.MixCount(values.size());
        for (const std::string& value : values)
            h.MixText(value);
    }
    h.MixCount(mEntries.size());
    for (const auto& entry : mEntries)
        for (const std::string& text : entry)
            h.MixText(text);
    mFingerprint = h.Value();
}

} // namespace Volmane::JuceVolmaneLib
