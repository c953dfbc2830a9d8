#include "jucevolmanelib/src/Preset/ISamplesManager.h"

#include <algorithm>
#include <cstring>

#include "basictools/CLog.h"
#include "jucevolmanelib/src/Preset/PresetFolders.h"

namespace Volmane::JuceVolmaneLib {

namespace {

template <class T>
void PutLittleEndian(std::string& ioBytes, T inValue)
{
    const auto bits = static_cast<std::make_unsigned_t<T>>(inValue);
    for (size_t i = 0; i < sizeof(T); ++i)
        ioBytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

template <class T>
T GetLittleEndian(const std::string& inBytes, size_t inOffset)
{
    std::make_unsigned_t<T> bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        bits |= static_cast<std::make_unsigned_t<T>>(static_cast<uint8_t>(inBytes[inOffset + i])) << (8 * i);
    return static_cast<T>(bits);
}

} // namespace

std::string ISamplesManager::AudioSample::GetPath() const
{
    return std::string(mPath, strnlen(mPath, kPathCapacity - 1));
}

bool ISamplesManager::AudioSample::operator==(const AudioSample& inOther) const
{
    return GetPath() == inOther.GetPath() && mPathLength == inOther.mPathLength && mState == inOther.mState &&
           mRootIndex == inOther.mRootIndex;
}

ISamplesManager::~ISamplesManager()
{
    for (IListener* listener : GetListeners())
        listener->OnSamplesManagerDestroyed(this);
}

void ISamplesManager::AddListener(IListener* inListener)
{
    const std::lock_guard<std::mutex> lock(mListenersMutex);
    if (inListener != nullptr)
        mListeners.insert(inListener);
}

void ISamplesManager::RemoveListener(IListener* inListener)
{
    const std::lock_guard<std::mutex> lock(mListenersMutex);
    mListeners.erase(inListener);
}

std::vector<ISamplesManager::IListener*> ISamplesManager::GetListeners() const
{
    const std::lock_guard<std::mutex> lock(mListenersMutex);
    return {mListeners.begin(), mListeners.end()};
}

ISamplesManager::AudioSample ISamplesManager::MakeAudioSample(const std::string& inText, int32_t inState,
                                                              int32_t inRootIndex)
{
    AudioSample sample;
    const size_t length = std::min(inText.size(), AudioSample::kPathCapacity - 1);
    std::memcpy(sample.mPath, inText.data(), length);
    sample.mPath[length] = '\0';
    sample.mPathLength = length;
    sample.mState = inState;
    sample.mRootIndex = inRootIndex;
    return sample;
}

std::string ISamplesManager::SaveAudioSampleToString(const AudioSample& inSample)
{
    std::string bytes(inSample.mPath, AudioSample::kPathCapacity);
    PutLittleEndian<uint64_t>(bytes, inSample.mPathLength);
    PutLittleEndian<int32_t>(bytes, inSample.mState);
    PutLittleEndian<int32_t>(bytes, inSample.mRootIndex);
    return bytes;
}

ISamplesManager::AudioSample ISamplesManager::LoadAudioSampleFromString(const std::string& inBytes)
{
    if (inBytes.empty() || inBytes.front() == '\0')
        return AudioSample{};
    if (inBytes.size() != kArchiveSize) {
        VLOG("parameters", LOG_ERROR, "Sample record of " << inBytes.size() << " bytes instead of " << kArchiveSize);
        return AudioSample{};
    }
    // The text ends at its first NUL byte, and at 255 bytes at the latest, whatever the stored
    // length says.
    const std::string text(inBytes.data(), strnlen(inBytes.data(), AudioSample::kPathCapacity - 1));
    return MakeAudioSample(text, GetLittleEndian<int32_t>(inBytes, AudioSample::kPathCapacity + 8),
                           GetLittleEndian<int32_t>(inBytes, AudioSample::kPathCapacity + 12));
}

std::string ISamplesManager::GetSamplesFolder(const std::string& inDisplayName)
{
    const std::string maker = GetMakerUserFolder();
    return maker.empty() ? std::string() : maker + "/" + inDisplayName + "/Samples";
}

} // namespace Volmane::JuceVolmaneLib
