// The module's VST2 entry as a VST2 host uses it: the effect record, the dispatcher's answers,
// a note played through processReplacing, parameters and the chunk a host saves.
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include "wrapperlib/src/VST3/Vst2Interface.h"

using namespace plugin_test;
namespace Vst2 = Volmane::Vst2;

namespace {

// The host's side: what it answers, and what the plug-in asked of it.
struct FakeHost {
    intptr_t mVersion = Vst2::kVstVersion;
    std::atomic<int> mUpdateDisplays{0};
    Vst2::TimeInfo mTime{};
};
FakeHost gHost;

intptr_t HostCallback(Vst2::Effect*, int32_t inOpcode, int32_t, intptr_t, void* inPtr, float)
{
    switch (inOpcode) {
    case Vst2::eHostVersion:
        return gHost.mVersion;
    case Vst2::eHostGetProductString:
        if (inPtr)
            std::strcpy(static_cast<char*>(inPtr), "Halvern VST2 test host");
        return 1;
    case Vst2::eHostGetTime:
        gHost.mTime.sampleRate = 48000.0;
        gHost.mTime.tempo = 120.0;
        gHost.mTime.flags = Vst2::eTempoValid;
        return reinterpret_cast<intptr_t>(&gHost.mTime);
    case Vst2::eHostUpdateDisplay:
        ++gHost.mUpdateDisplays;
        return 1;
    default:
        return 0;
    }
}

using EntryPoint = Vst2::Effect* (*)(Vst2::HostCallback);

// One effect from the entry point, closed when it goes.
class Effect {
public:
    Effect() : mEffect(Module::Get().Symbol<EntryPoint>("VSTPluginMain")(&HostCallback)) {}
    ~Effect()
    {
        if (mEffect)
            Dispatch(Vst2::eClose);
    }
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    intptr_t Dispatch(int32_t inOpcode, int32_t inIndex = 0, intptr_t inValue = 0, void* inPtr = nullptr, float inOpt = 0.0f)
    {
        return mEffect->dispatcher(mEffect, inOpcode, inIndex, inValue, inPtr, inOpt);
    }
    std::string Text(int32_t inOpcode, int32_t inIndex = 0)
    {
        char text[256] = {};
        Dispatch(inOpcode, inIndex, 0, text);
        return text;
    }
    // Opened and resumed at 48 kHz with blocks of up to 512 samples, as hosts start a synth.
    void Start()
    {
        Dispatch(Vst2::eOpen);
        Dispatch(Vst2::eSetSampleRate, 0, 0, nullptr, 48000.0f);
        Dispatch(Vst2::eSetBlockSize, 0, 512);
        Dispatch(Vst2::eMainsChanged, 0, 1);
        Dispatch(Vst2::eStartProcess);
    }
    // The effect's parameters are the VST3 object's, in its order (their VST2 names are cut to
    // eight characters, so the index is found through the VST3 face).
    static int32_t FindParameter(const std::string& inTitle)
    {
        Plugin plugin;
        if (!plugin.IsMade() || plugin.Initialize() != kResultOk)
            return -1;
        const ParamID id = plugin.FindParameter(inTitle);
        for (int32 i = 0; i < plugin.mController->getParameterCount(); ++i) {
            ParameterInfo info{};
            plugin.mController->getParameterInfo(i, info);
            if (info.id == id)
                return i;
        }
        return -1;
    }
    // Renders blocks of 512 samples; a note on A4 starts in the first block when asked.
    std::vector<float> Render(int32_t inBlocks, bool inNote)
    {
        std::vector<float> left, right(512), block(512);
        Vst2::MidiEvent note{};
        note.type = Vst2::eMidiEventType;
        note.byteSize = sizeof(note);
        note.deltaFrames = 10;
        note.midiData[0] = static_cast<char>(0x90);
        note.midiData[1] = 69;
        note.midiData[2] = 100;
        Vst2::Events events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<Vst2::Event*>(&note);
        for (int32_t b = 0; b < inBlocks; ++b) {
            if (inNote && b == 0)
                Dispatch(Vst2::eProcessEvents, 0, 0, &events);
            float* outputs[2] = {block.data(), right.data()};
            float* inputs[2] = {nullptr, nullptr};
            mEffect->processReplacing(mEffect, inputs, outputs, 512);
            left.insert(left.end(), block.begin(), block.end());
        }
        return left;
    }
    std::vector<uint8_t> Chunk()
    {
        void* data = nullptr;
        const intptr_t size = Dispatch(Vst2::eGetChunk, 0, 0, &data);
        if (size <= 0 || data == nullptr)
            return {};
        return std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }

    Vst2::Effect* mEffect;
};

} // namespace

TEST(Vst2, NoEffectForAHostThatGivesNoVersion)
{
    auto entry = Module::Get().Symbol<EntryPoint>("VSTPluginMain");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(nullptr), nullptr);
    gHost.mVersion = 0;
    EXPECT_EQ(entry(&HostCallback), nullptr);
    gHost.mVersion = Vst2::kVstVersion;
}

TEST(Vst2, TheEffectRecordAndTheDispatchersAnswers)
{
    Effect effect;
    ASSERT_NE(effect.mEffect, nullptr);
    const Vst2::Effect& record = *effect.mEffect;
    EXPECT_EQ(record.magic, Vst2::kEffectMagic);
    EXPECT_EQ(record.uniqueID, Vst2::FourCharacters('Q', 'u', 'H', 'a'));
    EXPECT_EQ(record.flags & (Vst2::eFlagIsSynth | Vst2::eFlagCanReplacing | Vst2::eFlagProgramChunks),
              Vst2::eFlagIsSynth | Vst2::eFlagCanReplacing | Vst2::eFlagProgramChunks);
    EXPECT_EQ(record.flags & Vst2::eFlagHasEditor, 0) << "no editor yet";
    EXPECT_EQ(record.numOutputs, 2);
    EXPECT_EQ(record.numInputs, 2) << "the side-chain";
    EXPECT_GT(record.numParams, 2000);
    EXPECT_NE(record.processReplacing, nullptr);
    EXPECT_NE(record.process, nullptr);

    EXPECT_EQ(effect.Dispatch(Vst2::eGetPlugCategory), Vst2::kCategorySynth);
    EXPECT_EQ(effect.Dispatch(Vst2::eGetVstVersion), Vst2::kVstVersion);
    EXPECT_EQ(effect.Text(Vst2::eGetEffectName), "Quillon Halvern V");
    EXPECT_EQ(effect.Text(Vst2::eGetVendorString), "Volmane");
    char capability[] = "receiveVstEvents";
    EXPECT_EQ(effect.Dispatch(Vst2::eCanDo, 0, 0, capability), 1);
    char nks[] = "NKSCallbacks";
    EXPECT_EQ(effect.Dispatch(Vst2::eCanDo, 0, 0, nks), 0) << "no NKS notifier in this product yet";
    char unknown[] = "somethingElse";
    EXPECT_EQ(effect.Dispatch(Vst2::eCanDo, 0, 0, unknown), 0);
    EXPECT_EQ(effect.Dispatch(Vst2::eGetNumMidiInputChannels), 16);
    // The VST3 class behind the effect, for hosts that move projects to the VST3 edition.
    TUID classId{};
    EXPECT_EQ(effect.Dispatch(Vst2::eVendorSpecific, Vst2::FourCharacters('s', 't', 'C', 'A'),
                              Vst2::FourCharacters('F', 'U', 'I', 'D'), classId),
              1);
    EXPECT_EQ(std::memcmp(classId, kInstrumentClass, sizeof(TUID)), 0);
}

TEST(Vst2, PlaysANoteInTuneThroughProcessReplacing)
{
    Effect effect;
    ASSERT_NE(effect.mEffect, nullptr);
    effect.Start();
    const std::vector<float> left = effect.Render(100, true); // about a second
    ASSERT_TRUE(IsClean(left));
    ASSERT_GT(Rms(left, 24000, 48000), 1e-3);
    EXPECT_NEAR(FundamentalFrequency(left, 24000, 48000, 48000.0), 440.0, 4.4);
    // Suspended, the effect writes silence.
    effect.Dispatch(Vst2::eStopProcess);
    effect.Dispatch(Vst2::eMainsChanged, 0, 0);
    const std::vector<float> stopped = effect.Render(4, false);
    EXPECT_EQ(Peak(stopped), 0.0f);
}

TEST(Vst2, ParametersAndTheChunkAHostSavesAndRestores)
{
    std::vector<uint8_t> chunk;
    int32_t volume = -1;
    {
        Effect effect;
        ASSERT_NE(effect.mEffect, nullptr);
        effect.Start();
        volume = Effect::FindParameter("Output Master Volume");
        ASSERT_GE(volume, 0);
        EXPECT_EQ(effect.Text(Vst2::eGetParamName, volume), "Output M");
        effect.mEffect->setParameter(effect.mEffect, volume, 0.3f);
        EXPECT_FLOAT_EQ(effect.mEffect->getParameter(effect.mEffect, volume), 0.3f);
        // A value set just before saving is in the chunk.
        chunk = effect.Chunk();
    }
    const std::string text(chunk.begin(), chunk.end());
    ASSERT_EQ(text.rfind("22 serialization::archive 10 0 7", 0), 0u) << text.substr(0, 40);

    Effect restored;
    ASSERT_NE(restored.mEffect, nullptr);
    restored.Start();
    const int before = gHost.mUpdateDisplays.load();
    EXPECT_EQ(restored.Dispatch(Vst2::eSetChunk, 0, static_cast<intptr_t>(chunk.size()), chunk.data()), 1);
    EXPECT_NEAR(restored.mEffect->getParameter(restored.mEffect, volume), 0.3f, 1e-6f);
    EXPECT_GT(gHost.mUpdateDisplays.load(), before) << "the host re-reads the parameters";
    EXPECT_EQ(restored.Chunk(), chunk);
    // A broken chunk is refused and changes nothing.
    std::vector<uint8_t> broken(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(chunk.size() / 2));
    EXPECT_EQ(restored.Dispatch(Vst2::eSetChunk, 0, static_cast<intptr_t>(broken.size()), broken.data()), 0);
    EXPECT_NEAR(restored.mEffect->getParameter(restored.mEffect, volume), 0.3f, 1e-6f);
    EXPECT_GT(Rms(restored.Render(100, true), 24000, 48000), 1e-3);
}
