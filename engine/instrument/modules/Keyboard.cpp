#include "engine/instrument/modules/Keyboard.h"

#include "engine/instrument/MtsClient.h"
#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"
#include "engine/tables/EngineTables.h"

#include <algorithm>
#include <cmath>

namespace Volmane::HalvernEngine {

namespace {

constexpr float kVelocityVolts = 0.07952756f;  // 127 -> 10.1 V
constexpr float kPressureVolts = 0.08080315f;  // 127 -> 10.262 V
constexpr float kWheelVolts = 10.262f;
constexpr float kPeakLevel = 11.2f;
constexpr float kHeldLevel = 5.5f;
constexpr float kVoltsPerLn = 1.731234f;       // 1.2 V per octave, as volts per natural log
constexpr float kPitchOrigin = 2.4f;           // key 24 sits at 0 V
constexpr float kTempoToHz = 0.016666668f;
constexpr float kMaxFreeRate = 0.885354f;
constexpr float kSyncedRange = 13.65f;
constexpr int32_t kLastArpeggioRate = 10;

// Clamps, turning a value that is not a number into the lower bound.
inline float ClampFinite(float inValue, float inLow, float inHigh) noexcept
{
    if (!(inValue >= inLow)) {
        return inLow;
    }
    return inValue > inHigh ? inHigh : inValue;
}

inline float FiniteOr(float inValue, float inFallback) noexcept
{
    return std::isfinite(inValue) ? inValue : inFallback;
}

// Position of a stepped parameter value, clamped to 0..inLast.
inline int32_t Position(float inValue, int32_t inLast) noexcept
{
    if (!(inValue >= 0.0f)) {
        return 0;
    }
    return inValue >= static_cast<float>(inLast) ? inLast : static_cast<int32_t>(inValue);
}

inline float MoveTowards(float inState, float inTarget, float inStep) noexcept
{
    const float difference = inTarget - inState;
    if (difference > inStep) {
        return inState + inStep;
    }
    if (difference < -inStep) {
        return inState - inStep;
    }
    return inTarget;
}

float* Channel(const dsplibv1::ModuleProcessData& inData, uint32_t inIndex) noexcept
{
    if (inData.mOutputs == nullptr || inIndex >= inData.mOutputCount) {
        return nullptr;
    }
    return inData.mOutputs[inIndex];
}

// First sample of an input channel, 0 when it is absent or not a number.
float FirstInputSample(const dsplibv1::ModuleProcessData& inData, uint32_t inIndex) noexcept
{
    if (inData.mInputs == nullptr || inIndex >= inData.mInputCount || inData.mInputs[inIndex] == nullptr ||
        inData.mSampleCount <= 0) {
        return 0.0f;
    }
    return FiniteOr(inData.mInputs[inIndex][0], 0.0f);
}

// Seconds of the free-running arpeggio step, from the rate position g (0 slowest to 0.885354).
inline float FreeArpeggioPeriod(float inG) noexcept
{
    const float g = inG;
    return (((((g * 18.752441f - 49.71118f) * g + 45.838524f) * g - 14.537192f) * g - 1.6182488f) * g +
            1.3641418f);
}

} // namespace

Keyboard::Keyboard(MtsClient* inTuningClient)
    : UnitModule("Keyboard", kInputCount, kOutputCount, ParameterNameList(kKeyboardParameterNames)),
      mTuningClient(inTuningClient)
{
    for (uint32_t k = 0; k < kKeyCount; ++k) {
        mKeys[k].key = static_cast<uint8_t>(k);
    }
    for (uint32_t v = 0; v < kVoiceCount; ++v) {
        mVoices[v].index = static_cast<uint8_t>(v);
    }
}

Keyboard::~Keyboard() = default;

void Keyboard::Release() {}

void Keyboard::OnSampleRateChange(float inRate)
{
    if (!(inRate > 0.0f) || !std::isfinite(inRate)) {
        return;
    }
    mRate = inRate;
    mInverseRate = 1.0f / inRate;
    mTwiceRate = 2.0 * static_cast<double>(inRate);
    mPeakLength = static_cast<int32_t>(std::floor(inRate * 0.00444f));
    mGatePole = std::exp(-10141.988f / inRate);
    mGateGain = 1.0f - mGatePole;
    mVelocitySlew = 20.0f / inRate * 10.1f;
    mPressureSlew = 20.0f / inRate * 10.262f;
    mWheelSlew = mPressureSlew;
    mRandomA = 0x67452301u;
    mRandomB = 0xEFCDAB89u;
}

void Keyboard::OnReset()
{
    mWasPlaying = false;
    for (uint32_t k = 0; k < kKeyCount; ++k) {
        mKeys[k] = KeyRecord{};
        mKeys[k].key = static_cast<uint8_t>(k);
        mTree[k] = TreeNode{};
        mWaitingNodes[k] = ListNode{};
    }
    mTreeRoot = kNone;
    mHeldCount = 0;
    mWaitingHead = kNone;
    mWaitingTail = kNone;
    mMasterVoice = 0;
    mPressureByte = 0;
    mPressureTarget = 0.0f;
    mWheelTarget = 0.0f;
    mPressure = 0.0f;
    mWheel = 0.0f;
    mArpPhase = 0.0f;
    mArpCurrentKey = kNone;
    for (Voice& voice : mVoices) {
        voice.gateSmoothing = 0.0f;
        voice.velocitySlew = 0.0f;
        voice.portaInput = 0.0;
        voice.portaOutput = 0.0;
    }
}

// ---------------------------------------------------------------------------------------------
// Held-key tree (AVL, one node per key, the node's index is its key)
// ---------------------------------------------------------------------------------------------

void Keyboard::UpdateHeight(int16_t inNode) noexcept
{
    TreeNode& node = mTree[inNode];
    node.height = static_cast<int8_t>(1 + std::max(Height(node.left), Height(node.right)));
}

int16_t Keyboard::RotateRight(int16_t inNode) noexcept
{
    const int16_t pivot = mTree[inNode].left;
    mTree[inNode].left = mTree[pivot].right;
    mTree[pivot].right = inNode;
    UpdateHeight(inNode);
    UpdateHeight(pivot);
    return pivot;
}

int16_t Keyboard::RotateLeft(int16_t inNode) noexcept
{
    const int16_t pivot = mTree[inNode].right;
    mTree[inNode].right = mTree[pivot].left;
    mTree[pivot].left = inNode;
    UpdateHeight(inNode);
    UpdateHeight(pivot);
    return pivot;
}

int16_t Keyboard::Rebalance(int16_t inNode) noexcept
{
    UpdateHeight(inNode);
    TreeNode& node = mTree[inNode];
    const int32_t balance = Height(node.left) - Height(node.right);
    if (balance > 1) {
        const TreeNode& left = mTree[node.left];
        if (Height(left.left) < Height(left.right)) {
            node.left = RotateLeft(node.left);
        }
        return RotateRight(inNode);
    }
    if (balance < -1) {
        const TreeNode& right = mTree[node.right];
        if (Height(right.right) < Height(right.left)) {
            node.right = RotateRight(node.right);
        }
        return RotateLeft(inNode);
    }
    return inNode;
}

int16_t Keyboard::TreeInsert(int16_t inNode, int16_t inKey) noexcept
{
    if (inNode == kNone) {
        mTree[inKey] = TreeNode{kNone, kNone, 1};
        return inKey;
    }
    if (inKey < inNode) {
        mTree[inNode].left = TreeInsert(mTree[inNode].left, inKey);
    } else if (inKey > inNode) {
        mTree[inNode].right = TreeInsert(mTree[inNode].right, inKey);
    } else {
        return inNode;
    }
    return Rebalance(inNode);
}

int16_t Keyboard::TreeRemove(int16_t inNode, int16_t inKey) noexcept
{
    if (inNode == kNone) {
        return kNone;
    }
    if (inKey < inNode) {
        mTree[inNode].left = TreeRemove(mTree[inNode].left, inKey);
        return Rebalance(inNode);
    }
    if (inKey > inNode) {
        mTree[inNode].right = TreeRemove(mTree[inNode].right, inKey);
        return Rebalance(inNode);
    }
    const TreeNode removed = mTree[inNode];
    mTree[inNode] = TreeNode{};
    if (removed.left == kNone) {
        return removed.right;
    }
    if (removed.right == kNone) {
        return removed.left;
    }
    // Two children: the in-order successor takes the removed node's place.
    int16_t successor = removed.right;
    while (mTree[successor].left != kNone) {
        successor = mTree[successor].left;
    }
    const int16_t right = TreeRemove(removed.right, successor);
    mTree[successor].left = removed.left;
    mTree[successor].right = right;
    return Rebalance(successor);
}

void Keyboard::HoldKey(uint8_t inKey) noexcept
{
    if (mKeys[inKey].held) {
        return;
    }
    mTreeRoot = TreeInsert(mTreeRoot, inKey);
    mKeys[inKey].held = true;
    ++mHeldCount;
}

void Keyboard::ReleaseKey(uint8_t inKey) noexcept
{
    if (!mKeys[inKey].held) {
        return;
    }
    mTreeRoot = TreeRemove(mTreeRoot, inKey);
    mKeys[inKey].held = false;
    --mHeldCount;
}

int16_t Keyboard::LowestHeld() const noexcept
{
    int16_t node = mTreeRoot;
    if (node == kNone) {
        return kNone;
    }
    while (mTree[node].left != kNone) {
        node = mTree[node].left;
    }
    return node;
}

int16_t Keyboard::LowestHeldAbove(int16_t inKey) const noexcept
{
    int16_t best = kNone;
    int16_t node = mTreeRoot;
    while (node != kNone) {
        if (node > inKey) {
            best = node;
            node = mTree[node].left;
        } else {
            node = mTree[node].right;
        }
    }
    return best;
}

int16_t Keyboard::NthHeld(uint32_t inIndex) const noexcept
{
    // In-order walk; an AVL tree of 128 nodes is at most 10 levels deep.
    int16_t stack[32];
    int32_t depth = 0;
    int16_t node = mTreeRoot;
    uint32_t seen = 0;
    while (node != kNone || depth > 0) {
        while (node != kNone && depth < 32) {
            stack[depth++] = node;
            node = mTree[node].left;
        }
        node = stack[--depth];
        if (seen++ == inIndex) {
            return node;
        }
        node = mTree[node].right;
    }
    return kNone;
}

// ---------------------------------------------------------------------------------------------
// Waiting list
// ---------------------------------------------------------------------------------------------

void Keyboard::MakeWaiting(uint8_t inKey) noexcept
{
    if (mKeys[inKey].waiting) {
        return;
    }
    ListNode& node = mWaitingNodes[inKey];
    node.prev = kNone;
    node.next = mWaitingHead;
    if (mWaitingHead != kNone) {
        mWaitingNodes[mWaitingHead].prev = inKey;
    } else {
        mWaitingTail = inKey;
    }
    mWaitingHead = inKey;
    mKeys[inKey].waiting = true;
}

void Keyboard::StopWaiting(uint8_t inKey) noexcept
{
    if (!mKeys[inKey].waiting) {
        return;
    }
    ListNode& node = mWaitingNodes[inKey];
    if (node.prev != kNone) {
        mWaitingNodes[node.prev].next = node.next;
    } else {
        mWaitingHead = node.next;
    }
    if (node.next != kNone) {
        mWaitingNodes[node.next].prev = node.prev;
    } else {
        mWaitingTail = node.prev;
    }
    node = ListNode{};
    mKeys[inKey].waiting = false;
}

// ---------------------------------------------------------------------------------------------
// Voice lists
// ---------------------------------------------------------------------------------------------

void Keyboard::ListRemove(VoiceList& ioList, int8_t inVoice) noexcept
{
    Voice& voice = mVoices[inVoice];
    if (voice.prev >= 0) {
        mVoices[voice.prev].next = voice.next;
    } else {
        ioList.head = voice.next;
    }
    if (voice.next >= 0) {
        mVoices[voice.next].prev = voice.prev;
    } else {
        ioList.tail = voice.prev;
    }
    voice.prev = -1;
    voice.next = -1;
    voice.inActive = false;
    voice.inFree = false;
}

void Keyboard::ListPushHead(VoiceList& ioList, int8_t inVoice) noexcept
{
    Voice& voice = mVoices[inVoice];
    voice.prev = -1;
    voice.next = ioList.head;
    if (ioList.head >= 0) {
        mVoices[ioList.head].prev = inVoice;
    } else {
        ioList.tail = inVoice;
    }
    ioList.head = inVoice;
    voice.inActive = &ioList == &mActive;
    voice.inFree = &ioList == &mFree;
}

void Keyboard::RebuildVoices() noexcept
{
    mActive = VoiceList{};
    mFree = VoiceList{};
    for (Voice& voice : mVoices) {
        voice.prev = -1;
        voice.next = -1;
        voice.inActive = false;
        voice.inFree = false;
    }
    const int32_t last = Position(mParameters[kPolyphony].mValue, kVoiceCount - 1);
    for (int32_t i = 0; i <= last; ++i) {
        Voice& voice = mVoices[i];
        voice.index = static_cast<uint8_t>(i);
        voice.note = 24;
        voice.channel = 0;
        voice.gate = kGateOffState;
        voice.countdown = mPeakLength;
        voice.velocity = 0.0f;
        ListPushHead(mFree, static_cast<int8_t>(i));
    }
}

uint32_t Keyboard::VoicesInUse() const noexcept
{
    return static_cast<uint32_t>(Position(mParameters[kPolyphony].mValue, kVoiceCount - 1)) + 1;
}

// ---------------------------------------------------------------------------------------------
// Notes
// ---------------------------------------------------------------------------------------------

float Keyboard::Retuning(uint8_t inKey, uint8_t inChannel) const noexcept
{
    if (mTuningClient == nullptr) {
        return 0.0f;
    }
    const double semitones = mTuningClient->RetuningInSemitones(inKey, inChannel);
    return std::isfinite(semitones) ? static_cast<float>(semitones) : 0.0f;
}

bool Keyboard::IsFiltered(uint8_t inKey, uint8_t inChannel) const noexcept
{
    return mTuningClient != nullptr && mTuningClient->ShouldFilterNote(inKey, inChannel);
}

void Keyboard::StartVoice(uint8_t inKey, uint8_t inVelocity, uint8_t inChannel) noexcept
{
    int8_t chosen = -1;
    bool stolen = false;
    for (int8_t v = mActive.head; v >= 0; v = mVoices[v].next) {
        if (mVoices[v].note == inKey) {
            chosen = v;
            break;
        }
    }
    if (chosen >= 0) {
        // The key already sounds: retrigger its voice.
        ListRemove(mActive, chosen);
        ListPushHead(mActive, chosen);
    } else if (!mFree.Empty()) {
        for (int8_t v = mFree.head; v >= 0; v = mVoices[v].next) {
            if (mVoices[v].note == inKey) {
                chosen = v;
                break;
            }
        }
        if (chosen < 0) {
            chosen = mFree.tail;
        }
        if (mActive.Empty()) {
            mMasterVoice = mVoices[chosen].index;
        }
        ListRemove(mFree, chosen);
        ListPushHead(mActive, chosen);
    } else if (!mActive.Empty()) {
        // Every voice sounds: the oldest one is taken over.
        chosen = mActive.tail;
        stolen = true;
        ListRemove(mActive, chosen);
        ListPushHead(mActive, chosen);
    } else {
        return; // no voice at all
    }

    Voice& voice = mVoices[chosen];
    const uint8_t displaced = voice.note;
    voice.gate = kPeakThenHeld;
    voice.note = inKey;
    voice.channel = inChannel;
    voice.pitch = static_cast<float>(inKey) + Retuning(inKey, inChannel);
    voice.countdown = mPeakLength;
    voice.velocity = static_cast<float>(inVelocity) * kVelocityVolts;
    mKeys[inKey].channel = inChannel;
    StopWaiting(inKey);
    if (stolen && displaced != inKey && displaced < kKeyCount && mKeys[displaced].held &&
        !mKeys[displaced].waiting) {
        MakeWaiting(displaced);
    }
}

void Keyboard::StopVoice(uint8_t inKey) noexcept
{
    for (int8_t v = mActive.head; v >= 0; v = mVoices[v].next) {
        if (mVoices[v].note == inKey) {
            ListRemove(mActive, v);
            ListPushHead(mFree, v);
            mVoices[v].gate &= 1;
            break;
        }
    }
    StopWaiting(inKey);
    // Each start takes one key off the waiting list and, with a free voice at hand, displaces
    // nobody; the bound only guards against a broken list.
    for (uint32_t guard = 0; guard <= kKeyCount && !mFree.Empty() && mWaitingHead != kNone; ++guard) {
        const uint8_t key = static_cast<uint8_t>(mWaitingHead);
        StartVoice(key, mKeys[key].velocity, mKeys[key].channel);
    }
}

void Keyboard::ArpeggioStep() noexcept
{
    if (mHeldCount == 0) {
        return;
    }
    int16_t chosen = kNone;
    if (Position(mParameters[kArpPattern].mValue, 2) == 1) {
        chosen = NthHeld(mRandomB % mHeldCount);
        mRandomA ^= mRandomB;
        mRandomB += mRandomA;
    } else {
        if (mArpCurrentKey == kNone) {
            chosen = mTreeRoot;
        } else {
            chosen = LowestHeldAbove(mArpCurrentKey);
            if (chosen == kNone) {
                chosen = LowestHeld();
            }
        }
        mArpCurrentKey = chosen;
    }
    if (chosen == kNone) {
        return;
    }

    // Voices still sounding for keys that were let go give way before the new step.
    const uint32_t voices = VoicesInUse();
    for (uint32_t guard = 0; guard <= kVoiceCount; ++guard) {
        int32_t found = -1;
        for (uint32_t v = 0; v < voices; ++v) {
            const Voice& voice = mVoices[v];
            if (voice.note != chosen && (voice.gate & 2) != 0 && !mKeys[voice.note & 0x7F].held) {
                found = static_cast<int32_t>(v);
                break;
            }
        }
        if (found < 0) {
            break;
        }
        Voice& voice = mVoices[found];
        if (!voice.inActive) {
            voice.gate &= 1; // not sounding in the active list: only its gate needs ending
            continue;
        }
        StopVoice(voice.note);
    }
    const uint8_t key = static_cast<uint8_t>(chosen);
    StartVoice(key, mKeys[key].velocity, mKeys[key].channel);
}

void Keyboard::UpdatePressureTarget() noexcept
{
    const float modulation = ClampFinite(mParameters[kPressureMod].mValue, 0.0f, 1.0f);
    const int32_t offset = static_cast<int32_t>(modulation * 127.0f);
    const int32_t pressure = std::max(std::min(offset + static_cast<int32_t>(mPressureByte), 127),
                                      static_cast<int32_t>(mPressureFloor));
    mPressureTarget = static_cast<float>(pressure) * kPressureVolts;
}

// ---------------------------------------------------------------------------------------------
// Parameters
// ---------------------------------------------------------------------------------------------

bool Keyboard::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    if (!IsAnyParameterChanged()) {
        return true;
    }
    auto value = [this](uint32_t inIndex) { return mParameters[inIndex].mValue; };
    if (IsParameterChanged(kPolyphony)) {
        RebuildVoices();
    }
    if (IsParameterChanged(kArpRate) || IsParameterChanged(kArpRateModulation)) {
        mArpRate = ClampFinite(value(kArpRate) + value(kArpRateModulation), 0.1f, 0.9f);
    }
    if (IsParameterChanged(kPortamento) || IsParameterChanged(kPortamentoModulation)) {
        mPorta = ClampFinite(value(kPortamento) + value(kPortamentoModulation), 0.1f, 0.9f) * 7.0f;
    }
    if (IsParameterChanged(kModWheel)) {
        mWheelTarget = FiniteOr(value(kModWheel), 0.0f) * kWheelVolts;
    }
    if (IsParameterChanged(kAfterTouch) || IsParameterChanged(kPressureMod)) {
        mPressureByte = static_cast<uint8_t>(ClampFinite(value(kAfterTouch), 0.0f, 1.0f) * 127.0f);
        UpdatePressureTarget();
    }
    if (IsParameterChanged(kArpPattern) && value(kArpPattern) != 0.0f) {
        mArpPhase = 0.0f;
        mArpCurrentKey = kNone;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Block
// ---------------------------------------------------------------------------------------------

bool Keyboard::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    const int32_t frames = std::max(ioData.mSampleCount, 0);
    const bool playing = ioData.mPlaying != 0;
    const int32_t pattern = Position(mParameters[kArpPattern].mValue, 2);

    // 1. A stopped transport lets go of every key.
    if (!playing && mWasPlaying) {
        for (uint32_t k = 0; k < kKeyCount; ++k) {
            ReleaseKey(static_cast<uint8_t>(k));
            StopWaiting(static_cast<uint8_t>(k));
        }
        if (pattern == 0) {
            for (uint32_t k = 0; k < kKeyCount; ++k) {
                StopVoice(static_cast<uint8_t>(k));
            }
        }
    }
    mWasPlaying = playing;

    // 2. Held keys.
    const dsplibv1::EventList* events = ioData.mEvents;
    const uint32_t eventCount = events != nullptr ? std::min(events->mCount, dsplibv1::EventList::kCapacity) : 0u;
    for (uint32_t e = 0; e < eventCount; ++e) {
        const dsplibv1::MidiEvent& event = events->mEvents[e];
        const uint8_t status = event.mData[0] & 0xF0;
        const uint8_t channel = event.mData[0] & 0x0F;
        const uint8_t key = event.mData[1];
        const uint8_t value = event.mData[2];
        if (key >= kKeyCount) {
            break;
        }
        if (status == 0x90 || status == 0x80) {
            if (IsFiltered(key, channel)) {
                continue;
            }
            if (status == 0x90 && value > 0) {
                HoldKey(key);
                MakeWaiting(key);
                mKeys[key].velocity = std::min<uint8_t>(value, 127);
                mKeys[key].channel = channel;
            } else {
                ReleaseKey(key);
                StopWaiting(key);
            }
        } else if (status == 0xA0) {
            mPressureByte = std::min<uint8_t>(value, 127);
            UpdatePressureTarget();
        }
    }

    // 3. Beat position and portamento time.
    const float tempo = ioData.mTempo;
    const double tempoHz = (std::isfinite(tempo) && tempo > 0.0f) ? static_cast<double>(tempo * kTempoToHz) : 0.0;
    const double previousBeat = mBeatPosition;
    double beat = previousBeat;
    if (playing && std::isfinite(ioData.mSongPosition)) {
        beat = static_cast<double>(ioData.mSongPosition);
    } else {
        beat = previousBeat + tempoHz * static_cast<double>(frames) * static_cast<double>(mInverseRate);
    }
    if (!std::isfinite(beat)) {
        beat = 0.0;
    }
    const uint32_t master = std::min<uint32_t>(mMasterVoice, kVoiceCount - 1);
    const float portaX = std::max(FirstInputSample(ioData, PortamentoInput(master)), 0.0f) * 0.58f + mPorta;
    const float portaTime =
        portaX > 1.28f ? std::min(std::exp(portaX - 4.7f), 5.0f) : portaX * 0.054733507f - 0.037346456f;

    // 4-7. Notes or arpeggio.
    int32_t noteTriggered = 0;
    if (pattern == 0) {
        const bool wasActive = !mActive.Empty();
        bool noteOn = false;
        for (uint32_t e = 0; e < eventCount; ++e) {
            const dsplibv1::MidiEvent& event = events->mEvents[e];
            const uint8_t status = event.mData[0] & 0xF0;
            const uint8_t channel = event.mData[0] & 0x0F;
            const uint8_t key = event.mData[1];
            const uint8_t value = event.mData[2];
            if (key >= kKeyCount || (status != 0x90 && status != 0x80) || IsFiltered(key, channel)) {
                continue;
            }
            if (status == 0x90 && value > 0) {
                StartVoice(key, std::min<uint8_t>(value, 127), channel);
                noteOn = true;
            } else {
                StopVoice(key);
            }
        }
        if (mActive.Empty()) {
            noteTriggered = 0;
        } else if (!wasActive) {
            noteTriggered = 3;
        } else {
            noteTriggered = noteOn ? 2 : 1;
        }
    } else if (mHeldCount == 0) {
        for (uint32_t guard = 0; guard <= kVoiceCount && !mActive.Empty(); ++guard) {
            StopVoice(mVoices[mActive.head].note);
        }
        mArpPhase = 0.0f;
        noteTriggered = 0;
    } else {
        bool step = false;
        const float arpInput = FirstInputSample(ioData, ArpeggioInput(master));
        if (Position(mParameters[kArpSync].mValue, 2) == 0) {
            const float x = ClampFinite(mParameters[kArpRateSyncedModulation].mValue * kSyncedRange +
                                            mParameters[kArpRateSynced].mValue * 1.365f + arpInput,
                                        0.0f, kSyncedRange);
            int32_t j = std::clamp(static_cast<int32_t>(std::round(x * tables::kArpeggioRateScale)), 0,
                                   kLastArpeggioRate);
            while (j > 0 && tempoHz * tables::ArpeggioRates[j] > tables::kMaximumRatePerSecond) {
                --j;
            }
            while (j < kLastArpeggioRate && tempoHz * tables::ArpeggioRates[j] < tables::kMinimumRatePerSecond) {
                ++j;
            }
            const double stepsPerBeat = tables::ArpeggioRates[j];
            step = std::trunc(stepsPerBeat * beat) != std::trunc(stepsPerBeat * previousBeat);
        } else {
            // Below 0 the rate curve turns back and then goes negative: 0 is its slowest point.
            const float g = ClampFinite(arpInput * 0.08f + mArpRate, 0.0f, kMaxFreeRate);
            const float period = FreeArpeggioPeriod(g) * mRate;
            if (mArpPhase > period) {
                step = true;
                mArpPhase = period > 0.0f ? std::fmod(mArpPhase, period) : 0.0f;
            }
            mArpPhase += static_cast<float>(frames);
        }
        if (step) {
            ArpeggioStep();
        }
        noteTriggered = step ? 3 : 1;
    }

    // 8. Voices.
    const uint32_t voices = VoicesInUse();
    const int32_t gateOff = Position(mParameters[kGateOff].mValue, 2);
    const bool continuousTuning = mParameters[kContinuousTuning].mValue > 0.5f;
    float masterTune = mParameters[kMasterTune].mValue;
    if (!(masterTune > 0.0f) || !std::isfinite(masterTune)) {
        masterTune = 1.0f;
    }
    const float addv = FiniteOr(mParameters[kAddv].mValue, 0.0f);
    const double k = mTwiceRate * static_cast<double>(portaTime);
    const double s = 1.0 / (k + 1.0);
    const double feedback = (1.0 - k) * s;

    for (uint32_t v = 0; v < kVoiceCount; ++v) {
        float* velocityOut = Channel(ioData, VelocityOutput(v));
        float* pitchOut = Channel(ioData, PitchOutput(v));
        float* gateOut = Channel(ioData, GateOutput(v));
        if (v >= voices) {
            // A voice above the polyphony does not run: its outputs rest at 0.
            for (float* out : {velocityOut, pitchOut, gateOut}) {
                if (out != nullptr) {
                    std::fill_n(out, frames, 0.0f);
                }
            }
            continue;
        }
        Voice& voice = mVoices[v];

        // Gate: a short peak, then the held level or 0, through a one-pole smoother.
        float smoothing = voice.gateSmoothing;
        for (int32_t i = 0; i < frames; ++i) {
            if (voice.gate == kPeakThenOff || voice.gate == kPeakThenHeld) {
                if (--voice.countdown <= 0) {
                    voice.countdown = 0;
                    voice.gate = voice.gate == kPeakThenHeld ? kGateHeld : kGateOffState;
                }
            }
            const float level = (voice.gate == kPeakThenOff || voice.gate == kPeakThenHeld) ? kPeakLevel
                                : voice.gate == kGateHeld                                 ? kHeldLevel
                                                                                          : 0.0f;
            const float sample = level * mGateGain + smoothing;
            smoothing = sample * mGatePole;
            if (std::fabs(smoothing) < 1.0e-20f) {
                smoothing = 0.0f;
            }
            if (gateOut != nullptr) {
                gateOut[i] = gateOff == 1 ? 0.0f : gateOff == 2 ? kPeakLevel : sample;
            }
        }
        voice.gateSmoothing = smoothing;

        // Pitch: 1.2 V per octave through the portamento's one-pole (bilinear) low-pass.
        if (continuousTuning) {
            voice.pitch = static_cast<float>(voice.note) + Retuning(voice.note, voice.channel);
        }
        const float target = std::log(std::exp2(voice.pitch / 12.0f) * masterTune) * kVoltsPerLn + addv - kPitchOrigin;
        const double u = FiniteOr(target, 0.0f);
        double uPrevious = voice.portaInput;
        double y = voice.portaOutput;
        for (int32_t i = 0; i < frames; ++i) {
            y = (u + uPrevious) * s - feedback * y;
            if (std::fabs(y) < 1.0e-20) {
                y = 0.0;
            }
            uPrevious = u;
            if (pitchOut != nullptr) {
                pitchOut[i] = static_cast<float>(y);
            }
        }
        voice.portaInput = uPrevious;
        voice.portaOutput = y;

        // Velocity, slewed.
        float velocity = voice.velocitySlew;
        for (int32_t i = 0; i < frames; ++i) {
            velocity = MoveTowards(velocity, voice.velocity, mVelocitySlew);
            if (velocityOut != nullptr) {
                velocityOut[i] = velocity;
            }
        }
        voice.velocitySlew = velocity;
    }

    // 9. Pressure and wheel.
    float* pressureOut = Channel(ioData, kPressureOutput);
    float* wheelOut = Channel(ioData, kWheelOutput);
    for (int32_t i = 0; i < frames; ++i) {
        mPressure = MoveTowards(mPressure, mPressureTarget, mPressureSlew);
        mWheel = MoveTowards(mWheel, mWheelTarget, mWheelSlew);
        if (pressureOut != nullptr) {
            pressureOut[i] = mPressure;
        }
        if (wheelOut != nullptr) {
            wheelOut[i] = mWheel;
        }
    }

    // 10. Results.
    SetParameterValue(kMasterVoice, static_cast<float>(mMasterVoice));
    SetParameterValue(kNoteTriggered, static_cast<float>(noteTriggered));
    mBeatPosition = beat;
    return true;
}

} // namespace Volmane::HalvernEngine
