// The factory presets as the build writes them: readable, named after their place, valid
// for the sound-design rules, the featured default found by the three-step rule of a fresh
// installation, and every one of them sounding through the real engine.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/parameters/EngineParameters.h"
#include "jucevolmanelib/src/Preset/DefaultPreset.h"
#include "jucevolmanelib/src/Preset/InstrumentCatalogue.h"
#include "jucevolmanelib/src/Preset/PresetFolders.h"
#include "jucevolmanelib/src/Preset/PresetTaxonomy.h"
#include "jucevolmanelib/src/Preset/ValidationReport.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"
#include "tools/testhost/EngineHost.h"

namespace {

using namespace Volmane::JuceVolmaneLib;
namespace fs = std::filesystem;

const fs::path kRoot = fs::path(VOLMANE_BINARY_DIR) / "halvernv/resources/Presets";
const fs::path kSources = fs::path(VOLMANE_SOURCE_DIR) / "halvernv/presets";

struct FactoryPreset {
    fs::path path;
    PresetData preset;
};

std::vector<FactoryPreset> ReadFactoryPresets()
{
    std::vector<FactoryPreset> presets;
    const fs::path factory = kRoot / kProductName / "Factory";
    for (const auto& entry : fs::recursive_directory_iterator(factory)) {
        if (!entry.is_regular_file())
            continue;
        FactoryPreset p{entry.path(), {}};
        EXPECT_TRUE(PresetData::ReadPresetFile(entry.path().string(), p.preset)) << entry.path();
        presets.push_back(std::move(p));
    }
    std::sort(presets.begin(), presets.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return presets;
}

TEST(FactoryPresets, OneFileForEverySourceNamedAfterItsPlace)
{
    size_t sources = 0;
    for (const auto& entry : fs::directory_iterator(kSources))
        sources += entry.path().extension() == ".preset" ? 1 : 0;
    const auto presets = ReadFactoryPresets();
    ASSERT_EQ(presets.size(), sources);
    ASSERT_GE(presets.size(), 5u);
    for (const FactoryPreset& p : presets) {
        const PresetDataId& id = p.preset.mId;
        EXPECT_EQ(id.mName, p.path.filename().string());
        EXPECT_EQ(id.mBank, p.path.parent_path().filename().string());
        EXPECT_TRUE(id.mIsFactory);
        EXPECT_EQ(id.mInstrumentId, kProductInstrumentId);
        EXPECT_EQ(id.mInstrumentVersion, kProductVersion);
        EXPECT_GT(id.mSaveTime, 1700000000u);
        for (const auto& [name, value] : p.preset.mParameters) {
            bool known = false;
            for (uint32_t n = 0; n < Volmane::HalvernEngine::kEngineParameterCount && !known; ++n)
                known = Volmane::HalvernEngine::ReportedParameterName(n) == name;
            EXPECT_TRUE(known) << id.mName << ": " << name;
            EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << id.mName << ": " << name;
        }
    }
}

TEST(FactoryPresets, PassTheSoundDesignRules)
{
    const auto presets = ReadFactoryPresets();
    std::vector<std::string> banks;
    for (const FactoryPreset& p : presets)
        banks.push_back(p.preset.mId.mBank);
    for (FactoryPreset p : presets) {
        ValidationReport errors, warnings;
        bool changed = false;
        PresetData::ValidateForSoundDesign(errors, warnings, p.preset, GetTypeTaxonomy(false),
                                           GetCharacteristicTaxonomy(false), banks, changed);
        errors.ValidateIntegrationRules(warnings, p.preset, changed);
        for (const ValidationReport* report : {&errors, &warnings})
            for (const auto& [code, issues] : report->GetIssues())
                ADD_FAILURE() << p.preset.mId.mName << ": code " << code << " " << issues.front().mMessage;
        EXPECT_FALSE(changed);
    }
}

// A fresh installation: no override, the featured list and the factory banks of the bundle.
TEST(FactoryPresets, DefaultPresetOfAFreshInstallation)
{
    testsupport::TempHome home;
    testsupport::LogCapture log("LogInRelease 1\nstate info\ninit debug\n");
    SetFactoryPresetsFolder(kRoot.string());
    PresetData target;
    ASSERT_TRUE(InitDefaultPreset("", target));
    EXPECT_EQ(target.mId.mName, "Basic Voice");
    EXPECT_EQ(log.With("[InitDefaultPreset] Bank: Preset:Quillon Halvern V/Factory/Factory/Basic Voice").size(), 1u);

    ASSERT_TRUE(InitDefaultPreset("Essentials", target)); // the bank's featured item
    EXPECT_EQ(target.mId.mName, "Deep Bass");
    ASSERT_TRUE(InitDefaultPreset("Factory", target));
    EXPECT_EQ(target.mId.mName, "Basic Voice");
    EXPECT_FALSE(InitDefaultPreset("Mono", target)); // no such bank ships
    EXPECT_EQ(log.With("Load default preset failed - init preset path empty").size(), 1u);
    SetFactoryPresetsFolder("");
}

// Every factory preset sounds: a held note renders finite audio at a useful level, below the
// output clipper's knee.
TEST(FactoryPresets, EveryPresetSounds)
{
    std::string error;
    Volmane::TestHost::EngineHost host;
    ASSERT_TRUE(host.Load(Volmane::TestHost::EngineHost::FindLibrary(), error)) << error;
    std::map<std::string, uint32_t> numbers;
    {
        ASSERT_TRUE(host.CreateProcessor(error)) << error;
        const auto& names = host.GetParameterNames();
        for (uint32_t n = 0; n < names.size(); ++n)
            numbers[names[n]] = n;
        host.DestroyProcessor();
    }
    for (const FactoryPreset& p : ReadFactoryPresets()) {
        SCOPED_TRACE(p.preset.mId.mName);
        ASSERT_TRUE(host.CreateProcessor(error)) << error;
        ASSERT_TRUE(host.SetSampleRate(48000.0f, error)) << error;
        // Applied in engine order, polyphony (which resets the voices) before the rest.
        std::vector<Volmane::TestHost::PatchValue> values;
        for (const auto& [name, value] : p.preset.mParameters) {
            ASSERT_EQ(numbers.count(name), 1u) << name;
            values.push_back({numbers[name], value});
        }
        std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.mIndex < b.mIndex; });
        ASSERT_TRUE(host.ApplyPatch(values, error)) << error;
        ASSERT_TRUE(host.SettleModuleOrder(5.0, error)) << error;
        std::vector<float> left, right;
        ASSERT_TRUE(host.Render({{0.0, 48, 100, 1500.0}}, 2.0, left, right, error)) << error;
        double peak = 0.0, sum = 0.0;
        size_t finite = 0;
        for (size_t i = 0; i < left.size(); ++i) {
            for (float x : {left[i], right[i]}) {
                finite += std::isfinite(x) ? 1 : 0;
                peak = std::max(peak, static_cast<double>(std::fabs(x)));
            }
            if (i < left.size() * 3 / 4)
                sum += static_cast<double>(left[i]) * left[i];
        }
        EXPECT_EQ(finite, 2 * left.size());
        const double rms = std::sqrt(sum / static_cast<double>(left.size() * 3 / 4));
        EXPECT_GT(rms, 0.02) << "too quiet";
        EXPECT_GT(peak, 0.1);
        EXPECT_LT(peak, 1.0) << "into the clipper";
        host.DestroyProcessor();
    }
}

} // namespace
