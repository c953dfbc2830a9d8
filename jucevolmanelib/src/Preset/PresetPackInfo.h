#pragma once
// One purchasable preset pack of the in-plug-in store, with a 64-bit fingerprint of all its
// fields. The store keeps the fingerprint in its catalogue table and rewrites a pack's row
// only when it differs, so the fingerprint must not change between runs for equal records.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/date_time/gregorian/gregorian_types.hpp>

namespace Volmane::JuceVolmaneLib {

struct PresetPackInfo {
    // The catalogue's "parents" text: items separated by ";", each an id, "," and a name (an
    // item without "," gives the id and an empty name); the list comes back sorted by name.
    static std::vector<std::pair<int32_t, std::string>> ParseParents(const std::string& inText);

    // Sets the issue date from the catalogue's "issued_on" text ("YYYY-MM-DD"); a text that
    // is no date leaves the date unset and logs under "database" (error).
    void SetIssuedOn(const std::string& inText);

    // Computes the fingerprint from the current fields and stores it; recompute after any
    // change.
    void ComputeFingerprint();

    int32_t mProductId = 0;
    std::string mName;
    std::string mPrice;
    std::string mBasePrice;
    bool mIsFree = false;
    bool mIsCurrentlyFree = false;
    bool mIsNew = false;
    bool mInCart = false;
    std::string mDiscount;
    int32_t mPresetCount = 0;
    std::string mIconsFolder;
    std::string mBaseline;
    int32_t mStoreState = 0;
    std::vector<std::pair<int32_t, std::string>> mParents;
    std::string mSoundDesigner;
    std::string mDescription;
    std::vector<std::string> mPreviewPresetNames;
    std::vector<std::string> mPresetNames;
    std::map<std::string, std::set<std::string>> mCategories;
    boost::gregorian::date mIssuedOn; // not a date until set
    std::vector<std::array<std::string, 4>> mEntries;
    bool mOwned = false;
    std::optional<uint64_t> mFingerprint;
};

} // namespace Volmane::JuceVolmaneLib
