// Boost.Serialization's own text reader (Boost 1.74, which still reads library format
// version 10) as an independent reader of what the project's writer produces: records
// declared the way the format describes them, read by Boost, must carry the same values.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <boost/archive/text_iarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include "jucevolmanelib/src/Preset/PresetArchive.h"
#include "jucevolmanelib/src/Preset/tests/PresetSamples.h"

namespace oracle {

struct Id {
    std::string name, bank, designer, legacyType, comment, version, signature;
    int32_t instrument = 0, mode = 0, variation = 0;
    std::vector<std::string> legacyCharacteristics;
    bool factory = false, favorite = false;
    uint64_t saveTime = 0;
    uint8_t flag1 = 0, flag2 = 0, flag3 = 0;
    std::vector<int32_t> packs;
    std::map<std::string, std::string> attributes;

    template <class A>
    void serialize(A& ar, unsigned /*version*/)
    {
        ar & name & bank & instrument & designer & legacyType & legacyCharacteristics & factory & favorite & comment &
            saveTime & version & flag1 & flag2 & flag3 & mode & variation & packs & signature & attributes;
    }
};

struct Preset {
    Id id;
    std::vector<Id> parts;
    std::vector<std::vector<Id>> children;
    std::map<std::string, float> parameters;
    std::map<std::string, std::string> texts;

    template <class A>
    void serialize(A& ar, unsigned /*version*/)
    {
        ar & id & parts & children & parameters & texts;
    }
};

struct FactoryModified {
    bool favorite = false;
    template <class A>
    void serialize(A& ar, unsigned /*version*/)
    {
        ar & favorite;
    }
};

struct File {
    std::string name, content;
    template <class A>
    void serialize(A& ar, unsigned /*version*/)
    {
        ar & name & content;
    }
};

} // namespace oracle

BOOST_CLASS_VERSION(oracle::Id, 7)
BOOST_CLASS_VERSION(oracle::Preset, 7)
BOOST_CLASS_VERSION(oracle::FactoryModified, 7)
BOOST_CLASS_VERSION(oracle::File, 1)

namespace {

using namespace Volmane::JuceVolmaneLib;

void ExpectSame(const oracle::Id& o, const PresetDataId& id, const std::string& context)
{
    SCOPED_TRACE(context);
    EXPECT_EQ(o.name, id.mName);
    EXPECT_EQ(o.bank, id.mBank);
    EXPECT_EQ(o.instrument, id.mInstrumentId);
    EXPECT_EQ(o.designer, id.mSoundDesigner);
    EXPECT_EQ(o.legacyType, id.mLegacyType);
    EXPECT_EQ(o.legacyCharacteristics, id.mLegacyCharacteristics);
    EXPECT_EQ(o.factory, id.mIsFactory);
    EXPECT_EQ(o.favorite, id.mIsFavorite);
    EXPECT_EQ(o.comment, id.mComment);
    EXPECT_EQ(o.saveTime, id.mSaveTime);
    EXPECT_EQ(o.version, id.mInstrumentVersion);
    EXPECT_EQ(o.flag1, id.mFlag1);
    EXPECT_EQ(o.flag2, id.mFlag2);
    EXPECT_EQ(o.flag3, id.mFlag3);
    EXPECT_EQ(o.mode, id.mMode);
    EXPECT_EQ(o.variation, id.mInstrumentVariation);
    EXPECT_EQ(o.packs, id.mPackIds);
    EXPECT_EQ(o.signature, id.mSignature);
    EXPECT_EQ(o.attributes, id.mAttributes);
}

TEST(PresetArchiveOracle, BoostReadsEveryPresetIntoTheSameValues)
{
    for (const NamedPreset& sample : SamplePresets()) {
        PresetData written = sample.mPreset;
        std::stringstream stream(WritePresetArchive(written));
        oracle::Preset read;
        {
            boost::archive::text_iarchive archive(stream);
            ASSERT_EQ(archive.get_library_version(), 10u);
            archive >> read;
        }
        ExpectSame(read.id, written.mId, sample.mName);
        ASSERT_EQ(read.parts.size(), written.mPartIds.size());
        for (size_t i = 0; i < read.parts.size(); ++i)
            ExpectSame(read.parts[i], written.mPartIds[i], sample.mName + " part " + std::to_string(i));
        ASSERT_EQ(read.children.size(), written.mPartChildIds.size());
        for (size_t i = 0; i < read.children.size(); ++i) {
            ASSERT_EQ(read.children[i].size(), written.mPartChildIds[i].size());
            for (size_t j = 0; j < read.children[i].size(); ++j)
                ExpectSame(read.children[i][j], written.mPartChildIds[i][j], sample.mName + " child");
        }
        EXPECT_EQ(read.texts, written.mTexts) << sample.mName;
        // Boost reads the 8-digit text with the standard stream extraction: the same floats
        // as the project's reader.
        PresetData ours;
        ReadPresetArchive(WritePresetArchive(written), ours);
        ASSERT_EQ(read.parameters.size(), ours.mParameters.size());
        for (const auto& [name, value] : ours.mParameters)
            EXPECT_EQ(read.parameters.at(name), value) << sample.mName << " " << name;
    }
}

TEST(PresetArchiveOracle, BoostReadsSideFilesAndBundles)
{
    std::stringstream info;
    WriteFactoryModifiedArchive(info, PresetDataFactoryModified{true});
    oracle::FactoryModified record;
    {
        boost::archive::text_iarchive archive(info);
        archive >> record;
    }
    EXPECT_TRUE(record.favorite);

    const std::vector<FileToImport> files = {{"samples/a.wav", std::string("\0\x01 x\n", 5)}, {"b", ""}};
    std::stringstream bundle;
    WriteFileListArchive(bundle, files);
    std::vector<oracle::File> read;
    {
        boost::archive::text_iarchive archive(bundle);
        archive >> read;
    }
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].name, files[0].mFileName);
    EXPECT_EQ(read[0].content, files[0].mContent);
    EXPECT_EQ(read[1].name, "b");
}

} // namespace
