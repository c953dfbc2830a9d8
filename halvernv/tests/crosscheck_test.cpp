// The product description against the real engine library: names, step counts, ranges, data
// sizes and defaults must be what the engine takes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/parameters/EngineParameters.h"
#include "halvernv/tests/ProductDescription.h"
#include "tools/testhost/EngineHost.h"

using namespace Volmane::WrapperLib;
namespace Engine = Volmane::HalvernEngine;
namespace Processor = Volmane::Processor;

namespace {

// A descriptor the file declares (the reserved ones come after them), with its local id.
struct Declared {
    const ParamDescriptor* descriptor;
    bool internal;
};

// The normalised value the bridge sends the engine for a host value of a descriptor: a list
// parameter sends its item's engine value as a position of the list, a continuous one passes.
float EngineValue(const ParamDescriptor& inDescriptor, float inValue)
{
    if (!inDescriptor.IsDiscrete())
        return inValue;
    const ItemList& list = inDescriptor.GetItemList();
    const size_t count = list.GetItemCount();
    size_t k = static_cast<size_t>(std::min(std::max(std::trunc(static_cast<float>(count) * inValue), 0.f),
                                            static_cast<float>(count - 1)));
    if (!list.mAutoValues)
        k = static_cast<size_t>(list.GetEngineValue(k));
    return count > 1 ? static_cast<float>(k) / static_cast<float>(count - 1) : 0.f;
}

class EngineCrossCheck : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mReading.Read(), 1);
        const InstrumentParamDesc& table = mReading.Table();
        const size_t host = table.GetVstParamDescriptors().size() - ContentLoader::kReservedHostParamsWithHelpers;
        const size_t internal = table.GetInternalParamDescriptors().size() - ContentLoader::kReservedInternalParams;
        for (size_t i = 0; i < host; ++i)
            mDeclared.push_back({&table.GetVstParamDescriptors()[i], false});
        for (size_t i = 0; i < internal; ++i)
            mDeclared.push_back({&table.GetInternalParamDescriptors()[i], true});

        // The engine is loaded from the plug-in's own folder, by the file name the description
        // gives; in the build tree that folder is the engine's.
        const ProcessorDescriptor& engine = mReading.Processors().GetDescriptorByIndex(0);
        const std::filesystem::path folder = std::filesystem::path(HALVERNV_ENGINE_LIBRARY_PATH).parent_path();
        mLibraryPath = (folder / engine.mType).string();
        std::string error;
        ASSERT_TRUE(mHost.Load(mLibraryPath, error)) << error;
        ASSERT_TRUE(mHost.CreateProcessor(error)) << error;
        const std::vector<std::string>& names = mHost.GetParameterNames();
        for (size_t i = 0; i < names.size(); ++i)
            mEngineNumbers[names[i]] = static_cast<uint32_t>(i);
    }

    // The engine number a transmitted descriptor drives, or -1.
    int64_t EngineNumber(const ParamDescriptor& inDescriptor) const
    {
        if (inDescriptor.mTransmission == eNotTransmitted)
            return -1;
        const auto found = mEngineNumbers.find(inDescriptor.mProcessorParamName);
        return found == mEngineNumbers.end() ? int64_t{-1} : static_cast<int64_t>(found->second);
    }

    halvernv_test::ProductReading mReading;
    std::vector<Declared> mDeclared;
    std::string mLibraryPath;
    Volmane::TestHost::EngineHost mHost;
    std::map<std::string, uint32_t> mEngineNumbers;
};

} // namespace

TEST_F(EngineCrossCheck, EveryDeclaredEngineNameIsTheEngines)
{
    ASSERT_EQ(mEngineNumbers.size(), Engine::kEngineParameterCount);
    for (const Declared& d : mDeclared) {
        if (d.descriptor->mTransmission == eNotTransmitted)
            continue;
        EXPECT_EQ(d.descriptor->mProcessorId, 0u) << d.descriptor->mName;
        EXPECT_GE(EngineNumber(*d.descriptor), 0)
            << d.descriptor->mName << " drives " << d.descriptor->mProcessorParamName << ", which the engine lacks";
    }
    // Of the parameters every slot gets, the engine serves none but the framework's own: MPE
    // expression, polyphony limiting and the editor flag stay unbound.
    std::set<std::string> unbound;
    const InstrumentParamDesc& table = mReading.Table();
    for (const std::vector<ParamDescriptor>* list : {&table.GetVstParamDescriptors(), &table.GetInternalParamDescriptors()})
        for (const ParamDescriptor& d : *list)
            if (d.mTransmission != eNotTransmitted && EngineNumber(d) < 0)
                unbound.insert(d.mName);
    std::set<std::string> expected = {"GUI Visible", "PolyLimiter", "PolyBudget", "PolyMaxAllowedCPU",
                                      "MPE_GlobalBrightness"};
    for (int n = 0; n < 16; ++n)
        for (const char* family : {"MPE_PitchBend_", "MPE_Aftertouch_", "MPE_Brightness_"})
            expected.insert(family + std::to_string(n));
    EXPECT_EQ(unbound, expected);
}

TEST_F(EngineCrossCheck, EveryEngineParameterIsPublishedOrKeptForAReason)
{
    std::map<uint32_t, std::vector<const Declared*>> bound;
    for (const Declared& d : mDeclared)
        if (const int64_t n = EngineNumber(*d.descriptor); n >= 0)
            bound[static_cast<uint32_t>(n)].push_back(&d);
    // Kept from the host: what the editor keeps to itself.
    const std::set<std::string> hidden = {"PresetLoading", "Keyboard___ContinuousTuning", "VoltageSequencer_MatrixState"};
    for (const auto& [name, number] : mEngineNumbers) {
        const auto found = bound.find(number);
        ASSERT_NE(found, bound.end()) << "no parameter drives " << name;
        bool published = false;
        for (const Declared* d : found->second) {
            published = published || !d->internal;
            if (d->internal) {
                // Internal: engine output read back and never saved, a block of data, or hidden.
                const ParamDescriptor& p = *d->descriptor;
                const bool readBack = p.mEngineListener && !p.HasFlag(eParamSavedInPreset) && !p.HasFlag(eParamSavedInState);
                EXPECT_TRUE(readBack || p.IsDataParameter() || hidden.count(name)) << name;
                EXPECT_EQ(p.mVstFlags, eVstNoFlag) << name;
            }
        }
        if (!published) {
            const ParamDescriptor& p = *found->second.front()->descriptor;
            EXPECT_TRUE(p.mEngineListener || p.IsDataParameter() || hidden.count(name))
                << name << " is set by musicians and not published";
        }
    }
}

TEST_F(EngineCrossCheck, StepCountsAndRangesAreTheEngines)
{
    for (const Declared& d : mDeclared) {
        const ParamDescriptor& p = *d.descriptor;
        const int64_t n = EngineNumber(p);
        if (n < 0 || p.IsDataParameter())
            continue;
        const Engine::ParameterConversion& conversion = Engine::FindEngineParameter(static_cast<uint32_t>(n))->conversion;
        if (conversion.kind == Engine::ConversionKind::Stepped) {
            ASSERT_TRUE(p.IsDiscrete()) << p.mName;
            EXPECT_EQ(p.GetItemCount(), conversion.positions) << p.mName;
            // Item k reaches the engine as its position k.
            for (size_t k = 0; k < p.GetItemCount(); ++k) {
                const float host = p.GetItemCount() > 1 ? static_cast<float>(k) / static_cast<float>(p.GetItemCount() - 1) : 0.f;
                EXPECT_EQ(Engine::ConvertNormalised(conversion, EngineValue(p, host)), static_cast<float>(k))
                    << p.mName << " item " << k;
            }
            continue;
        }
        EXPECT_FALSE(p.IsDiscrete()) << p.mName << " has items the engine does not step";
        for (int i = 0; i <= 20; ++i) {
            const float x = static_cast<float>(i) / 20.f;
            const float shown = p.mMapping.NormalizedToValue(x);
            const float engine = Engine::ConvertNormalised(conversion, x);
            EXPECT_NEAR(shown, engine, 1e-4f * (1.f + std::fabs(engine))) << p.mName << " at " << x;
        }
    }
}

TEST_F(EngineCrossCheck, DataSizesAreTheEngines)
{
    Processor::IProcessor_V9* processor = mHost.GetProcessor();
    int checked = 0;
    for (const Declared& d : mDeclared) {
        const ParamDescriptor& p = *d.descriptor;
        const int64_t n = EngineNumber(p);
        if (n < 0 || !p.IsDataParameter())
            continue;
        ++checked;
        Processor::ParameterInfo info;
        uint32_t id = 0;
        ASSERT_TRUE(processor->GetParameterInfo(static_cast<uint32_t>(n), &id, &info));
        const uint32_t size = static_cast<uint32_t>(p.mDefaultValue.GetSize());
        if (info.mKind == Processor::eDataParameter) {
            EXPECT_EQ(info.mDataSize, size) << p.mName;
            continue;
        }
        // The engine takes a block of exactly this size, and refuses a longer one.
        std::vector<uint8_t> zeros(size + 4, 0);
        uint32_t exact = size;
        EXPECT_TRUE(processor->SetDataParameter(static_cast<uint32_t>(n), zeros.data(), &exact)) << p.mName;
        uint32_t longer = size + 4;
        EXPECT_FALSE(processor->SetDataParameter(static_cast<uint32_t>(n), zeros.data(), &longer)) << p.mName;
    }
    EXPECT_EQ(checked, 5);
}

TEST_F(EngineCrossCheck, DefaultsAreTheBasicPatchAndAFreshInstanceSounds)
{
    std::string text;
    std::string error;
    ASSERT_TRUE(Volmane::TestHost::ReadTextFile(std::string(VOLMANE_SOURCE_DIR) + "/tools/testhost/patches/basic.patch",
                                                text, error))
        << error;
    std::vector<Volmane::TestHost::PatchValue> patch;
    ASSERT_TRUE(Volmane::TestHost::ParsePatchText(text, patch, error)) << error;
    std::map<uint32_t, float> patchValues;
    for (const auto& value : patch)
        patchValues[value.mIndex] = value.mValue;

    // Every engine parameter starts where the basic patch puts it, else at 0.
    std::vector<Volmane::TestHost::PatchValue> defaults;
    for (const Declared& d : mDeclared) {
        const ParamDescriptor& p = *d.descriptor;
        const int64_t n = EngineNumber(p);
        if (n < 0 || p.IsDataParameter())
            continue;
        const uint32_t number = static_cast<uint32_t>(n);
        const Engine::ParameterConversion& conversion = Engine::FindEngineParameter(number)->conversion;
        const float sent = EngineValue(p, p.mDefaultValue.GetFloat());
        const auto inPatch = patchValues.find(number);
        const float expected = inPatch == patchValues.end() ? 0.f : inPatch->second;
        EXPECT_NEAR(Engine::ConvertNormalised(conversion, sent), Engine::ConvertNormalised(conversion, expected), 1e-6f)
            << p.mName;
        // Polyphony first: changing it resets the instrument.
        if (p.mProcessorParamName == "Keyboard_Polyphony")
            defaults.insert(defaults.begin(), {number, sent});
        else
            defaults.push_back({number, sent});
    }

    ASSERT_TRUE(mHost.SetSampleRate(48000.f, error)) << error;
    ASSERT_TRUE(mHost.ApplyPatch(defaults, error)) << error;
    ASSERT_TRUE(mHost.SettleModuleOrder(10.0, error)) << error;
    std::vector<float> left;
    std::vector<float> right;
    ASSERT_TRUE(mHost.Render({{0.0, 69, 100, 400.0}}, 0.5, left, right, error)) << error;
    double energy = 0.0;
    for (size_t i = 0; i < left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;
        energy += static_cast<double>(left[i]) * left[i];
    }
    const double rms = std::sqrt(energy / static_cast<double>(left.size()));
    EXPECT_GT(rms, 0.01) << "a key pressed on a fresh instance is silent";
}
