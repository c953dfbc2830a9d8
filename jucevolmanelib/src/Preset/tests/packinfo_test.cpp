#include <gtest/gtest.h>

#include "jucevolmanelib/src/Preset/PresetPackInfo.h"
#include "testsupport/LogCapture.h"

namespace {

using namespace Volmane::JuceVolmaneLib;

PresetPackInfo RichPack()
{
    PresetPackInfo pack;
    pack.mProductId = -7;
    pack.mIsFree = true;
    pack.mOwned = true;
    pack.mIsNew = true; // not part of the fingerprint
    pack.mPresetCount = 12;
    pack.mName = "Deep Pack";
    pack.mPrice = "9.99";
    pack.mBasePrice = "19.99";
    pack.mDiscount = "50%";
    pack.mIconsFolder = "icons/deep";
    pack.mBaseline = "Low end";
    pack.mSoundDesigner = "Volmane Sound Design";
    pack.mDescription = "Caf\xC3\xA9 bass";
    pack.SetIssuedOn("2024-03-05");
    pack.mParents = {{3, "Bass"}, {12, "Alpha"}};
    pack.mPreviewPresetNames = {"A", "B"};
    pack.mPresetNames = {"A", "B", "C"};
    pack.mCategories = {{"Genre", {"Techno", "House"}}, {"Mood", {}}};
    pack.mEntries = {{"a", "b", "c", "d"}};
    return pack;
}

// Values computed from the algorithm's description by an independent reference: fingerprints
// written by one run are compared by later ones.
TEST(PresetPackInfo, FingerprintsAreStable)
{
    PresetPackInfo empty;
    EXPECT_FALSE(empty.mFingerprint.has_value());
    empty.mProductId = 1;
    empty.ComputeFingerprint();
    ASSERT_TRUE(empty.mFingerprint.has_value());
    EXPECT_EQ(*empty.mFingerprint, 5560443186959943351ull); // mixes "not-a-date-time" for the unset date

    PresetPackInfo rich = RichPack();
    rich.ComputeFingerprint();
    EXPECT_EQ(*rich.mFingerprint, 6643923829542722674ull);
    const uint64_t first = *rich.mFingerprint;
    rich.ComputeFingerprint();
    EXPECT_EQ(*rich.mFingerprint, first);

    PresetPackInfo reordered = RichPack();
    std::swap(reordered.mPresetNames[0], reordered.mPresetNames[1]);
    reordered.ComputeFingerprint();
    EXPECT_NE(*reordered.mFingerprint, first);

    PresetPackInfo inCart = RichPack();
    inCart.mInCart = true;
    inCart.ComputeFingerprint();
    EXPECT_EQ(*inCart.mFingerprint, first);
}

TEST(PresetPackInfo, CatalogueTexts)
{
    const auto parents = PresetPackInfo::ParseParents("12,Zeta;3,Alpha;;7;5,Mid");
    EXPECT_EQ(parents, (std::vector<std::pair<int32_t, std::string>>{{7, ""}, {3, "Alpha"}, {5, "Mid"}, {12, "Zeta"}}));

    testsupport::LogCapture log("LogInRelease 1\ndatabase debug\n");
    PresetPackInfo pack;
    pack.mProductId = 42;
    pack.SetIssuedOn("2023-13-40");
    EXPECT_TRUE(pack.mIssuedOn.is_not_a_date());
    EXPECT_EQ(log.With("Invalid value for the field 'issued_on' of the pack 42: 2023-13-40 is not a date.").size(), 1u);
    pack.SetIssuedOn("2023-02-01");
    EXPECT_EQ(pack.mIssuedOn, boost::gregorian::date(2023, 2, 1));
}

} // namespace
