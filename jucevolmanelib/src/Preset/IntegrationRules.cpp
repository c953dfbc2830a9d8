// The per-instrument integration rules: how a preset of one of the maker's instruments will
// work inside the preset player, whose control surface offers a fixed number of macro
// knobs, effect knobs and faders. Each family knows its instrument's parameter names; some
// repair the preset in memory.
//
// Parameters are read with insert semantics (a missing one is added with 0 and reads 0),
// except where a rule looks for a present value, and in the families of instruments 22 and
// 60, which only look.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "basictools/CLog.h"
#include "jucevolmanelib/src/Preset/InstrumentCatalogue.h"
#include "jucevolmanelib/src/Preset/ValidationHelpers.h"
#include "jucevolmanelib/src/Preset/ValidationReport.h"

namespace Volmane::JuceVolmaneLib {

namespace {

// What one family works with: the preset, the two reports and the changed flag.
struct Rules {
    ValidationReport& errors;
    ValidationReport& warnings;
    PresetData& preset;
    bool& changed;

    float& P(const std::string& inName) { return preset.mParameters[inName]; }
    const float* Present(const std::string& inName) const
    {
        const auto found = preset.mParameters.find(inName);
        return found == preset.mParameters.end() ? nullptr : &found->second;
    }
    // A text value up to its first zero byte; empty when absent.
    std::string Text(const std::string& inName) const
    {
        const auto found = preset.mTexts.find(inName);
        if (found == preset.mTexts.end())
            return {};
        return std::string(found->second.c_str());
    }
    const std::string& Name() const { return preset.mId.mName; }
    void G(const std::string& inText) { warnings.AddGuideline(preset, inText); }
    void F(const std::string& inText) { errors.AddFailedFix(preset, inText); }
    static void Log(const std::string& inText) { VLOG("common", LOG_WARNING, inText); }

    void ModWheelNote()
    {
        const float value = P("VST3_CtrlModWheel");
        if (value != 0.0f)
            G("Mod Wheel activated " + FormatFixed6(value));
    }
};

std::string N(int inNumber)
{
    return std::to_string(inNumber);
}

// The key patterns of family 14, matched directly (each comment gives the ECMAScript pattern it
// stands for; "whole" means the pattern must match the whole key).
bool StartsWith(const std::string& inText, std::string_view inPrefix)
{
    return inText.compare(0, inPrefix.size(), inPrefix) == 0;
}

bool EndsWith(const std::string& inText, std::string_view inSuffix)
{
    return inText.size() >= inSuffix.size() &&
           inText.compare(inText.size() - inSuffix.size(), inSuffix.size(), inSuffix) == 0;
}

// Whole "^<head>.*?<tail>": the head, anything, the tail, without overlap.
bool HeadAndTail(const std::string& inKey, std::string_view inHead, std::string_view inTail)
{
    return inKey.size() >= inHead.size() + inTail.size() && StartsWith(inKey, inHead) && EndsWith(inKey, inTail);
}

// Whole "^<head>.*?<middle>.*": the middle somewhere after the head.
bool HeadThenMiddle(const std::string& inKey, std::string_view inHead, std::string_view inMiddle)
{
    return StartsWith(inKey, inHead) && inKey.find(inMiddle, inHead.size()) != std::string::npos;
}

// Search "^Modulations_.*?_Macro ([1-4])_Amount.*": the first macro digit so placed, else 0.
int MacroAmountDigit(const std::string& inKey)
{
    constexpr std::string_view kHead = "Modulations_";
    constexpr std::string_view kMacro = "_Macro ";
    constexpr std::string_view kAmount = "_Amount";
    if (!StartsWith(inKey, kHead))
        return 0;
    for (size_t at = inKey.find(kMacro, kHead.size()); at != std::string::npos; at = inKey.find(kMacro, at + 1)) {
        const size_t digit = at + kMacro.size();
        if (digit < inKey.size() && inKey[digit] >= '1' && inKey[digit] <= '4' &&
            inKey.compare(digit + 1, kAmount.size(), kAmount) == 0)
            return inKey[digit] - '0';
    }
    return 0;
}

// 1. Five effect slots, each selecting one effect by value; each effect has an on/off.
void ApplyEffectSlotOrderRules(Rules& r)
{
    struct Row {
        const char* onOff;
        float selector;
    };
    static const std::array<Row, 5> table = {{{"Flanger On/Off", 0.0f},
                                              {"Phaser On/Off", 0.25f},
                                              {"Chorus On/Off", 0.5f},
                                              {"Delay On/Off", 0.75f},
                                              {"Overdrive On/Off", 1.0f}}};
    auto rowOf = [&](int inSlot) -> const Row* {
        const float selector = r.P("FX " + N(inSlot));
        for (const Row& row : table)
            if (row.selector == selector)
                return &row;
        return nullptr;
    };
    auto slotActive = [&](int inSlot) {
        const Row* row = rowOf(inSlot);
        if (!row) {
            r.warnings.Add(41, "[Ormello] " + r.Name(), r.preset);
            return false;
        }
        return r.P(row->onOff) > 0.0f;
    };
    auto activeList = [&] {
        std::vector<std::string> active;
        for (int slot = 1; slot <= 5; ++slot) {
            const Row* row = rowOf(slot);
            if (row && r.P(row->onOff) != 0.0f)
                active.push_back(row->onOff);
        }
        return active;
    };

    int slot = 1;
    while (slot <= 5 && slotActive(slot))
        ++slot;
    if (slot > 5) {
        r.G("All slots active. Knob 5 will not be accessible on Sonderhall");
        return;
    }
    if (!slotActive(5))
        return;
    r.G("FX 5 active will not be accessible on Sonderhall - please reorder your fx");
    const std::vector<std::string> active = activeList();
    std::vector<float> order;
    for (const std::string& name : active)
        for (const Row& row : table)
            if (name == row.onOff)
                order.push_back(row.selector);
    for (const Row& row : table)
        if (std::find(active.begin(), active.end(), row.onOff) == active.end())
            order.push_back(row.selector);
    if (order.size() != 5) {
        r.errors.Add(42, "[Ormello] " + r.Name(), r.preset);
        return;
    }
    for (int i = 0; i < 5; ++i)
        r.P("FX " + N(i + 1)) = order[static_cast<size_t>(i)];
    r.changed = true;
    if (activeList() != active)
        r.F("Conversion failed");
}

// 2. A string section: a silent section with instruments switched on is fixed.
void ApplyStringSectionRules(Rules& r)
{
    if ((r.P("Contrabass") > 0.0f || r.P("Cello") > 0.0f) && r.P("Bass Volume") == 0.0f) {
        r.G("Some Bass instrument active but Bass Volume is 0 => disable Contrabass and Cello and set Bass Volume "
            "to 0.5 for SH integration");
        r.P("Bass Volume") = 0.5f;
        r.P("Contrabass") = 0.0f;
        r.P("Cello") = 0.0f;
        r.changed = true;
    }
    bool upper = false;
    for (const char* name : {"Violin", "Viola", "Trumpet", "Humana", "Horn"}) {
        if (r.P(name) > 0.0f) {
            upper = true;
            break;
        }
    }
    if (upper && r.P("Upper Volume") == 0.0f) {
        r.G("Some Upper instrument active but Upper Volume is 0 => disable Violin, Viola, Trumpet, Horn and Humana "
            "and set Upper Volume to 0.5 for SH integration");
        r.P("Upper Volume") = 0.5f;
        for (const char* name : {"Violin", "Viola", "Trumpet", "Horn", "Humana"})
            r.P(name) = 0.0f;
        r.changed = true;
    }
}

// 3. A modulation matrix of eight slots: the LFO must reach the cutoff.
void ApplyModulationMatrixLfoRules(Rules& r)
{
    constexpr float kLfo = 0.533333361f;
    constexpr float kCutoff = 0.314285725f;
    constexpr float kFree = 0.800000072f;
    bool route = false;
    int freeSlot = 0;
    for (int i = 1; i <= 8; ++i) {
        const float input = r.P("MODULATION0" + N(i) + "_INPUT");
        const float output = r.P("MODULATION0" + N(i) + "_OUTPUT");
        route = route || (input == kLfo && output == kCutoff);
        if (input == kFree)
            freeSlot = i;
    }
    if (!route) {
        r.G("LFO must be connected on CUTOFF on modulation matrix" +
            (freeSlot ? " (Slot " + N(freeSlot) + " Available)" : std::string()));
        if (freeSlot) {
            r.P("MODULATION0" + N(freeSlot) + "_INPUT") = kLfo;
            r.P("MODULATION0" + N(freeSlot) + "_AMOUNT") = 0.5f;
            r.P("MODULATION0" + N(freeSlot) + "_OUTPUT") = kCutoff;
            Rules::Log("[Corbitt] " + r.Name() + " (modified)");
            r.changed = true;
        }
    }
    if (r.P("TRAPPE_MODUL") == 0.0f)
        r.G("Modulation Matrix OFF");
    r.ModWheelNote();
}

// 5. The LFO must be routed somewhere.
void ApplyLfoRoutingRules(Rules& r)
{
    bool connected = r.P("VCF Modulation Source") != 0.0f;
    connected = connected || (r.P("VCO1 Modulation Source") != 0.0f && r.P("VCO1 Mix") != 0.5f);
    connected = connected || (r.P("VCO2 Modulation Source") != 0.0f && r.P("VCO2 Mix") != 0.5f);
    for (int k = 1; k <= 8 && !connected; ++k) {
        const float source = r.P("Modulation " + N(k) + " Source");
        connected = source == 0.875f || source == 1.0f;
    }
    if (connected)
        return;
    r.G("LFO not connected on modulation matrix / filter / vco1 / vco2");
    for (int k = 1; k <= 8; ++k) {
        if (r.P("Modulation " + N(k) + " Source") == 0.0f) {
            r.P("Modulation " + N(k) + " Source") = 0.875f;
            r.P("Modulation " + N(k) + " Amount") = 0.5f;
            r.P("Modulation " + N(k) + " Destination") = 0.307692319f;
            Rules::Log("[Brelle] " + r.Name() + " (modified)");
            r.changed = true;
            return;
        }
    }
    r.F("LFO not connected - no empty slot");
}

// 6. A synth mode needs its first matrix line.
void ApplyMatrixLineRules(Rules& r)
{
    if (r.P("SYNTH_MODE") != 0.0f && r.P("MATRIX_LINE_1") == 0.0f) {
        r.G("LFO not connected");
        r.P("MATRIX_LINE_1") = 64.0f;
        r.P("MATRIX_AMOUNT1") = 0.0f;
        Rules::Log("[Wendrith] " + r.Name() + " (modified)");
        r.changed = true;
    }
    r.ModWheelNote();
}

// 7. Sustain and chorus.
void ApplySustainChorusRules(Rules& r)
{
    if (r.P("SUSTAIN_TIME") != 0.0f && r.P("PEDALE_SUSTAIN_ON") == 0.0f)
        r.G("Sustain Time defined but Pedal not activated");
    if (r.P("SUSTAIN_TIME") == 0.0f) {
        r.G("Sustain Time = 0, No Sustain Effect");
        Rules::Log("[Fenmarch] " + r.Name() + " (modified)");
        r.P("SUSTAIN_TIME") = 1.0f;
        r.P("PEDALE_SUSTAIN_ON") = 1.0f;
        r.changed = true;
    }
    if (r.P("ON_CHORUS") == 0.0f && r.P("TYPE_CHORUS") == 0.0f && r.P("DEPTH_CHORUS") == 0.0f)
        r.G("Chorus Off / Tremolo Off / Depth = 0. Set the depth to a value > 0 to improve efficiency into Sonderhall");
    r.ModWheelNote();
}

// 8. FM amounts.
void ApplyFmAmountRules(Rules& r)
{
    bool allZero = true;
    for (const char* name :
         {"AMOUNT_FM3_OSC1", "AMOUNT_FM3_OSC2", "AMOUNT_FM3_OSC3", "AMOUNT_FM2_FILTER", "AMOUNT_AM_EXP_VCA"}) {
        if (r.P(name) != 0.0f) {
            allZero = false;
            break;
        }
    }
    if (allZero)
        r.G("Amount ADSR empty");
    r.ModWheelNote();
}

// 9. Forty modulation slots: an envelope on the filter and on the second amplifier, an LFO on
// the cutoff.
void ApplyEnvelopeSlotRules(Rules& r)
{
    constexpr float q = 0.0370370373f;
    constexpr float kFilterFrequency = 0.148936167f;
    constexpr float kFilterResonance = 0.170212761f;
    constexpr float kSecondAmplifier = 0.212765947f;
    auto envelope = [&](int e) { return static_cast<float>(10 + e) * q; };
    auto lfo = [&](int l) { return static_cast<float>(15 + l) * q; };
    auto isEnvelope = [&](float source) {
        for (int e = 1; e <= 5; ++e)
            if (source == envelope(e))
                return true;
        return false;
    };
    auto isLfo = [&](float source) {
        for (int l = 1; l <= 5; ++l)
            if (source == lfo(l))
                return true;
        return false;
    };
    auto src = [&](int s) -> float& { return r.P("Voice1_ModSlot" + N(s) + "_src"); };
    auto dest = [&](int s) -> float& { return r.P("Voice1_ModSlot" + N(s) + "_dest"); };

    bool filterEnvelope = false;
    for (int s = 1; s <= 40; ++s) {
        const float d = dest(s);
        if ((d == kFilterFrequency || d == kFilterResonance) && isEnvelope(src(s)))
            filterEnvelope = true;
    }
    if (!filterEnvelope) {
        r.G("No Envelope assigned to filter");
        int freeSlot = 0;
        for (int s = 1; s <= 40 && !freeSlot; ++s)
            if (src(s) == 0.0f)
                freeSlot = s;
        auto inUse = [&](int e) {
            const float value = envelope(e);
            for (int s = 1; s <= 40; ++s)
                if (src(s) == value)
                    return true;
            if (r.P("Voice1_Lag_In") == value)
                return true;
            for (int k = 1; k <= 2; ++k)
                if (r.P("Voice1_Track" + N(k) + "_Input") == value)
                    return true;
            for (int k = 1; k <= 4; ++k)
                if (r.P("Voice1_LFO" + N(k) + "_Input") == value)
                    return true;
            return false;
        };
        int unused = 0;
        for (int e = 1; e <= 5 && !unused; ++e)
            if (!inUse(e))
                unused = e;
        if (!unused || !freeSlot) {
            r.F("No Env mapped on Filter Freq/Res - no Env available");
        } else {
            Rules::Log("[Ulverine] " + r.Name() + " (failed). Assign unused Env " + N(unused) +
                       " to Filter Freq on modulation slot " + N(freeSlot));
            src(freeSlot) = envelope(unused);
            dest(freeSlot) = kFilterFrequency;
            r.P("Voice1_ModSlot" + N(freeSlot) + "_amount") = 0.5f;
            const std::string env = "Voice1_Env" + N(unused);
            r.P(env + "_Delay") = 0.0f;
            r.P(env + "_Attack") = 0.0f;
            r.P(env + "_Sustain") = 0.0f;
            r.P(env + "_Release") = 0.0f;
            r.P(env + "_Decay") = 0.412698418f;
            r.P(env + "_Amp") = 1.0f;
            r.changed = true;
        }
    }
    bool secondAmplifier = false;
    bool lfoCutoff = false;
    for (int s = 1; s <= 40; ++s) {
        const float source = src(s);
        const float d = dest(s);
        secondAmplifier = secondAmplifier || (std::fabs(d - kSecondAmplifier) < 0.00001f && isEnvelope(source));
        lfoCutoff = lfoCutoff || (isLfo(source) && std::fabs(d - kFilterFrequency) < 0.00001f);
    }
    if (!secondAmplifier)
        r.F("No Env mapped on VCA2");
    if (!lfoCutoff)
        r.G("No LFO as input of CUTOFF on modulation");
}

// 10. Ten voices, eight faders.
void ApplyVoiceCountRules(Rules& r)
{
    const std::vector<PresetDataId>& voices = r.preset.mPartIds;
    if (voices.size() != 10)
        return;
    int count = 0;
    int lastEmpty = -1;
    for (int position = 0; position < 10; ++position) {
        if (voices[static_cast<size_t>(position)].mName == "Empty") {
            lastEmpty = position;
            continue;
        }
        ++count;
        if (position >= 4 && lastEmpty >= 0 && lastEmpty <= 3) {
            Rules::Log("[Dunmere] " + r.Name() +
                       " (failed). There is an empty slot on the 4 first slot, but more than 4 slot defined.");
            break;
        }
    }
    if (count > 8)
        r.G("More than 8 Voices defined, cannot access all voices level in Sonderhall (8 faders available)");
}

// 11. Macro names left at their defaults.
void ApplyDefaultMacroNameRules(Rules& r)
{
    if (r.Text("Macro 3 Name") == "Carr Env RM" || r.Text("Macro 4 Name") == "Mods Env RM")
        r.G("Default Macro. Probably no real effect => please make sure the macros are well connected and update the "
            "name to what the macro do");
}

// 12. The equalizer must be active, unused bands at their default Q.
void ApplyEqualizerRules(Rules& r)
{
    for (const char* shelf : {"Low", "High"}) {
        const std::string head = std::string("Equalizer ") + shelf + " Shelf ";
        if (r.P(head + "Active") == 0.0f) {
            r.G(std::string("Equalizer ") + shelf + " Shelf Not Active");
            r.P(head + "Active") = 1.0f;
            r.P(head + "Gain") = 0.5f;
            r.changed = true;
        }
    }
    for (int band = 1; band <= 3; ++band) {
        const std::string head = "Equalizer Band " + N(band) + " ";
        const bool inUse = r.P(head + "Gain") != 0.5f && r.P(head + "Active") != 0.0f;
        if (!inUse && r.P(head + "Q") != 0.1f) {
            r.G("Bad Equalizer Band " + N(band) + " Q default value -> set to 0.1f");
            r.P(head + "Q") = 0.1f;
            r.changed = true;
        }
    }
    if (r.changed)
        Rules::Log("[Veskel] " + r.Name() + " (modified).");
}

// 13. The preset player: named macros must drive something; effects switched off are noted.
void ApplyMacroAssignmentRules(Rules& r)
{
    const std::string prefix = r.preset.IsMultiPreset() ? std::string() : "_Slot1_";
    for (int macro = 1; macro <= 4; ++macro) {
        const std::string name = r.Text("__Macro" + N(macro) + "_Name");
        bool assigned = false;
        for (int j = 1; j <= 4 && !assigned; ++j) {
            const auto found = r.preset.mTexts.find(prefix + "Macro" + N(macro) + "_Mapped" + N(j));
            assigned = found != r.preset.mTexts.end() && MacroMappingWord(found->second) != -1;
        }
        if (!name.empty() && !assigned)
            r.G("Macro " + N(macro) + " has a defined name but no assigned paramaters");
    }
    for (const char* name : {"FX1_OnOff", "FX2_OnOff", "MasterDelay_OnOff", "MasterReverb_OnOff"}) {
        const float* value = r.Present(name);
        if (value && *value == 0.0f)
            r.G(std::string(": ") + name + " is OFF");
    }
}

// 14. Highlights, mod wheel, macros and effects of a modulation-source instrument.
void ApplyHighlightAndSourceRules(Rules& r)
{
    int highlights = 0;
    for (const auto& [key, value] : r.preset.mTexts)
        if (StartsWith(key, "Highlight_")) // whole "^Highlight_.*"
            ++highlights;

    static constexpr std::array<int, 4> kSourceCount = {26, 27, 29, 31};
    static constexpr std::array<int, 4> kModWheelSource = {18, 18, 20, 22};
    static constexpr std::array<int, 4> kFirstMacroSource = {12, 12, 14, 16};
    const std::string& version = r.preset.mId.mInstrumentVersion;
    int modWheel = 0;
    std::array<bool, 5> macroUsed{};
    bool versionMissing = false;
    bool fx1 = false;
    bool fx2 = false;
    for (const auto& [key, value] : r.preset.mParameters) {
        if (HeadThenMiddle(key, "Modulations_", "_MW_Amount"))
            ++modWheel;
        if (HeadAndTail(key, "Modulations_", "_SideChain") || HeadAndTail(key, "Combinate", "_Source") ||
            HeadAndTail(key, "Combinate", "_Mod") || key == "VCA_Source") {
            if (version.empty()) {
                versionMissing = true;
            } else {
                size_t bucket = 0;
                if (version >= "1.2")
                    bucket = 1;
                if (version >= "2.81.1")
                    bucket = 2;
                if (version >= "3.1.2")
                    bucket = 3;
                const int count = kSourceCount[bucket];
                const float scaled = value * static_cast<float>(count);
                int source = std::isnan(scaled) ? 0 : static_cast<int>(std::trunc(std::clamp(scaled, -1.0f, 1e6f)));
                source = std::clamp(source, 0, count - 1);
                if (source == kModWheelSource[bucket])
                    ++modWheel;
                const int first = kFirstMacroSource[bucket];
                if (source >= first && source <= first + 3)
                    macroUsed[static_cast<size_t>(source - first + 1)] = true;
            }
        }
        if (const int macro = MacroAmountDigit(key))
            macroUsed[static_cast<size_t>(macro)] = true;
        if (key == "FX1_ModuleType" && value > 0.0f)
            fx1 = true;
        if (key == "FX2_ModuleType" && value > 0.0f)
            fx2 = true;
    }
    if (versionMissing) {
        VLOG("Preset Guideline", LOG_ERROR, "No Lumentra version in the preset");
        r.F("ERROR : No Lumentra version in the preset");
    }
    if (highlights < 2 || highlights > 8)
        r.G(": Invalid number (2-8) of highlighted parameters. Current: " + N(highlights));
    if (modWheel == 0)
        r.G(": Modwheel is not assigned");
    for (int macro = 1; macro <= 4; ++macro)
        if (!macroUsed[static_cast<size_t>(macro)])
            r.G(": Macro" + N(macro) + " is not assigned");
    if (!fx1 || !fx2)
        r.G(": Invalid FX configuration");
}

// 15. Mod wheel, effects and voices of a polyphonic synthesizer.
void ApplyModWheelFxVoiceRules(Rules& r)
{
    bool modWheel = false;
    for (int d = 5; d <= 10 && !modWheel; ++d)
        modWheel = r.P("ModMatrixAmount_Src8_Dest" + N(d)) != 0.5f && r.P("ModMatrixDest" + N(d)) != 0.0f;
    if (!modWheel)
        r.F(": Modwheel is not assigned");
    for (int n = 1; n <= 2; ++n) {
        if (r.P("FX" + N(n) + "_ModuleType") == 0.0f)
            r.F(": No FX is selected on slot " + N(n));
        if (r.P("FX" + N(n) + "_Bypass") == 0.0f)
            r.F(": FX " + N(n) + " is bypassed");
    }
    auto steps = [](float inValue, int inCount) {
        const float scaled = inValue * static_cast<float>(inCount);
        const int step = std::isnan(scaled) ? 0 : static_cast<int>(std::trunc(std::clamp(scaled, -1.0f, 1e6f)));
        return std::clamp(step, 0, inCount - 1) + 1;
    };
    const float unisonNb = r.P("UnisonNb");
    const float polyphony = r.P("Polyphony");
    const float unisonOn = r.P("UnisonOn");
    const int unison = steps(unisonNb, 8);
    const int poly = steps(polyphony, 10);
    if (poly <= 8) {
        if (poly < unison)
            r.G("Uni = " + N(unison) + " and poly = " + N(poly) + ". You should consider changing the poly to " +
                N(unison * poly));
        if (unisonOn <= 0.5f && poly == 4 && unison == 4)
            r.G("Poly and unison are equal to 4. Maybe switch to 8/8 configuration");
    }
}

} // namespace

void ValidationReport::ValidateIntegrationRules(ValidationReport& ioWarnings, PresetData& ioPreset, bool& ioChanged)
{
    Rules r{*this, ioWarnings, ioPreset, ioChanged};
    const int32_t instrument = ioPreset.mId.mInstrumentId;
    const bool notTemplate = ioPreset.mId.mType != "Template";
    const bool notDefault = ioPreset.mId.mName != "Default";
    switch (instrument) {
    case 14:
        ApplyEffectSlotOrderRules(r);
        break;
    case 12:
        ApplyStringSectionRules(r);
        break;
    case 3:
        if (notTemplate)
            ApplyModulationMatrixLfoRules(r);
        break;
    case 7:
        if (notTemplate)
            r.ModWheelNote();
        break;
    case 8:
        if (notTemplate)
            ApplyLfoRoutingRules(r);
        break;
    case 6:
        if (notTemplate)
            ApplyMatrixLineRules(r);
        break;
    case 4:
        ApplySustainChorusRules(r);
        break;
    case 5:
        ApplyFmAmountRules(r);
        break;
    case 13:
        ApplyEnvelopeSlotRules(r);
        break;
    case 26:
        ApplyVoiceCountRules(r);
        break;
    case 25:
        ApplyDefaultMacroNameRules(r);
        break;
    case 28:
        ApplyEqualizerRules(r);
        break;
    case 60:
        ApplyMacroAssignmentRules(r);
        break;
    case 22:
        if (notDefault)
            ApplyHighlightAndSourceRules(r);
        break;
    case 51:
        if (notDefault)
            ApplyModWheelFxVoiceRules(r);
        break;
    default:
        break;
    }
}

} // namespace Volmane::JuceVolmaneLib
