#include "jucevolmanelib/src/Preset/IPresetManager.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "jucevolmanelib/src/Preset/PresetFolders.h"

namespace Volmane::JuceVolmaneLib {

namespace {

constexpr uint32_t kNotSetModifiedFlag = 0x8;

std::string MarkerPath(const char* inName)
{
    const std::string folder = GetMakerUserFolder();
    return folder.empty() ? std::string() : folder + "/" + inName;
}

} // namespace

IPresetManager::IPresetManager()
    : mAlive(std::make_shared<IPresetManager*>(this)), mModes(ReadModeFlags())
{
    mSoundDesignMode.store(mModes.mSoundDesignMode);
}

IPresetManager::~IPresetManager() = default;

void IPresetManager::AddListener(IListener* inListener)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (inListener && std::find(mListeners.begin(), mListeners.end(), inListener) == mListeners.end())
        mListeners.push_back(inListener);
}

void IPresetManager::RemoveListener(IListener* inListener)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mListeners.erase(std::remove(mListeners.begin(), mListeners.end(), inListener), mListeners.end());
}

size_t IPresetManager::GetListenerCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mListeners.size();
}

std::vector<IPresetManager::IListener*> IPresetManager::ListenersCopy() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mListeners;
}

void IPresetManager::PostNotification(int32_t inCode)
{
    if (IsMessageThread()) {
        DeliverNotification(inCode);
        return;
    }
    std::weak_ptr<IPresetManager*> alive = mAlive;
    PostToMessageThread([alive, inCode] {
        if (const auto self = alive.lock())
            (*self)->DeliverNotification(inCode);
    });
}

void IPresetManager::DeliverNotification(int32_t inCode)
{
    const Modification modification = GetLastModification();
    for (IListener* listener : ListenersCopy()) {
        switch (inCode) {
        case eNotifyPresetModified:
            listener->OnPresetModified(modification.mId, modification.mSlot, modification.mPart);
            break;
        case eNotifyCurrentPresetChanged:
            listener->OnCurrentPresetChanged();
            break;
        case eNotifyPresetManagerChanged:
            listener->OnPresetManagerChanged();
            break;
        default:
            break;
        }
    }
}

void IPresetManager::NotifyCurrentPresetChanged()
{
    for (IListener* listener : ListenersCopy())
        listener->OnCurrentPresetChanged();
}

void IPresetManager::NotifyPresetLoadingFinished()
{
    for (IListener* listener : ListenersCopy())
        listener->OnPresetLoadingFinished();
}

PresetData IPresetManager::GetCurrentPreset() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCurrentPreset;
}

PresetDataId IPresetManager::GetCurrentPresetId() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCurrentPreset.mId;
}

std::string IPresetManager::GetCurrentPresetPath() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCurrentPresetPath;
}

void IPresetManager::SetCurrentPreset(PresetData inPreset, std::string inPath)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCurrentPreset = std::move(inPreset);
    mCurrentPresetPath = std::move(inPath);
}

void IPresetManager::SetCurrentPresetId(const PresetDataId& inId)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCurrentPreset.mId = inId;
}

void IPresetManager::RecordModification(int32_t inSlot, int32_t inPart)
{
    mModified.store(true);
    if (GetListenerCount() == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLastModification = Modification{mCurrentPreset.mId, inSlot, inPart};
    }
    PostNotification(eNotifyPresetModified);
}

void IPresetManager::MarkCurrentPresetModified()
{
    RecordModification(0, -1);
}

void IPresetManager::MarkPresetChanged(int32_t inSlot)
{
    RecordModification(inSlot, -1);
}

IPresetManager::Modification IPresetManager::GetLastModification() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLastModification;
}

void IPresetManager::ReportParamEdit(uint32_t /*inGlobalId*/, int32_t inSlot, uint32_t inDescriptorFlags)
{
    if ((inDescriptorFlags & kNotSetModifiedFlag) != 0 || IsPresetLoading())
        return;
    MarkPresetChanged(inSlot);
}

IPresetManager::ModeFlags IPresetManager::ReadModeFlags()
{
    ModeFlags flags;
    const std::string soundDesign = MarkerPath(kSoundDesignMarker);
    std::ifstream marker(soundDesign, std::ios::binary);
    if (!soundDesign.empty() && marker.is_open()) {
        flags.mSoundDesignMarker = true;
        const int first = marker.get();
        flags.mSoundDesignMode = first != '0';
    }
    const std::string validator = MarkerPath(kValidatorMarker);
    flags.mValidatorMode = !flags.mSoundDesignMarker && !validator.empty() && std::ifstream(validator).is_open();
    return flags;
}

void IPresetManager::SetSoundDesignMode(bool inOn)
{
    mSoundDesignMode.store(inOn);
    const std::string path = MarkerPath(kSoundDesignMarker);
    if (path.empty())
        return;
    std::ofstream marker(path, std::ios::binary | std::ios::trunc);
    if (marker.is_open())
        marker << (inOn ? '1' : '0');
}

bool IPresetManager::GetNamedValue(const std::string& inName, std::string& outText, int32_t inSlot) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto slot = mNamedValues.find(inSlot);
    if (slot == mNamedValues.end())
        return false;
    const auto found = slot->second.find(inName);
    if (found == slot->second.end())
        return false;
    outText = found->second;
    return true;
}

void IPresetManager::SetNamedValue(const std::string& inName, const std::string& inText, bool /*inFlag*/,
                                   int32_t inSlot)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mNamedValues[inSlot][inName] = inText;
}

PresetBrowserController& IPresetManager::GetPresetBrowserController() const
{
    if (!mBrowserController)
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    return *mBrowserController;
}

void IPresetManager::ExportPresetFiles(const PresetData& /*inPreset*/, std::vector<FileToExport>& /*ioFiles*/,
                                       int32_t /*inFlag*/)
{
}

void IPresetManager::ImportPresetFiles(const PresetData& /*inPreset*/, std::vector<FileToImport>& /*ioFiles*/,
                                       int32_t /*inFlag*/)
{
}

} // namespace Volmane::JuceVolmaneLib
