#include "wrapperlib/src/actions/SamplesManager.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "jucevolmanelib/src/Preset/InstrumentCatalogue.h"
#include "wrapperlib/src/Params/IParamManager.h"
#include "wrapperlib/src/Params/LocatedLog.h"
#include "wrapperlib/src/actions/ActionSupport.h"
#include "wrapperlib/src/actions/ActionsFile.h"
#include "wrapperlib/src/actions/IActionHost.h"

namespace Volmane::WrapperLib {

namespace fs = std::filesystem;

class SamplesManager::BusyScope {
public:
    explicit BusyScope(SamplesManager& inOwner) : mOwner(inOwner)
    {
        if (mOwner.mBusyThread.load() != std::this_thread::get_id())
            mOwner.mBusyThread.store(std::this_thread::get_id());
        ++mOwner.mBusyDepth;
    }
    ~BusyScope()
    {
        if (--mOwner.mBusyDepth == 0)
            mOwner.mBusyThread.store(std::thread::id());
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    SamplesManager& mOwner;
};

std::unique_ptr<SamplesManager> SamplesManager::Create(const ActionCreateArgs& inArgs)
{
    const int32_t instrument = inArgs.mDescriptorKey;
    const std::string folder = ToGenericText(
        ISamplesManager::GetSamplesFolder(JuceVolmaneLib::GetInstrumentDisplayName(instrument, true)));
    SamplesNodeInfo info;
    SampleExportHelper::GetAllParametersAndExtensions(&inArgs.mNode, inArgs.mShared, inArgs.mResolver, info);
    std::vector<uint32_t> samples, processors;
    for (const std::string& name : info.mSampleParams)
        samples.push_back(inArgs.mResolver(name));
    for (const std::string& name : info.mProcessorParams)
        processors.push_back(inArgs.mResolver(name));
    auto manager = std::make_unique<SamplesManager>(std::move(samples), std::move(processors), folder,
                                                    &inArgs.mController, inArgs.mHost, instrument);
    manager->SetNodeInfo(info);
    return manager;
}

SamplesManager::SamplesManager(std::vector<uint32_t> inSampleParams, std::vector<uint32_t> inProcessorParams,
                               std::string inSamplesFolder, IParamManager* inController, IActionHost* inHost,
                               int32_t inInstrumentId)
    : mSampleParams(std::move(inSampleParams)),
      mProcessorParams(std::move(inProcessorParams)),
      mSamplesFolder(std::move(inSamplesFolder)),
      mController(inController),
      mHost(inHost),
      mInstrumentId(inInstrumentId)
{
    mNodeInfo.mExtensions = {".wav"};
    constexpr const char* location = "Volmane::WrapperLib::SamplesManager::SamplesManager";
    if (inInstrumentId != 0 && !JuceVolmaneLib::UsesSamples(inInstrumentId))
        throw CException("[SamplesManager] You need to add the current instrumentId to `JuceVolmaneLib::UsesSamples`",
                         location, __LINE__);
    if (mController == nullptr)
        throw CException("[SamplesManager] Controller not initialized", location, __LINE__);
    if (mHost == nullptr || !mHost->HasPresetManager())
        throw CException("[SamplesManager] Preset Manager not initialized", location, __LINE__);
    mActionId = mController->NextChangeSource();
    mProcessorParams.resize(mSampleParams.size(), kParamNotFound);
    for (const uint32_t id : mSampleParams)
        mController->AddParamAction(id, this);
    for (const uint32_t id : mProcessorParams)
        mController->AddParamAction(id, this);
    int32_t slot = -1;
    mIndexer.AddPath(mSamplesFolder, slot);
    const std::optional<std::string> content = mHost->FindBrowserContentFolder();
    if (!content)
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    if (!content->empty())
        SetExtraRoot((fs::path(*content) / JuceVolmaneLib::GetInstrumentDisplayName(inInstrumentId, true)).string());
}

SamplesManager::~SamplesManager()
{
    *mAlive = false;
}

void SamplesManager::SetNodeInfo(const SamplesNodeInfo& inInfo)
{
    const std::lock_guard<std::recursive_mutex> lock(mMutex);
    mNodeInfo = inInfo;
    if (mNodeInfo.mExtensions.empty())
        mNodeInfo.mExtensions = {".wav"};
}

// --- Roots ------------------------------------------------------------------------------------

bool SamplesManager::AddRoot(const std::string& inText, int32_t& outIndex)
{
    const std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mIndexer.AddPath(inText, outIndex);
}

bool SamplesManager::SetRoot(int32_t inIndex, const std::string& inText)
{
    const std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mIndexer.SetRoot(inIndex, inText);
}

SamplesResult SamplesManager::GetRootText(int32_t inIndex, std::string& outText) const
{
    const std::lock_guard<std::recursive_mutex> lock(mMutex);
    std::string text;
    const SamplesResult result = mIndexer.GetRootText(inIndex, text);
    if (result == eSuccess)
        outText = fs::path(text).generic_string();
    return result;
}

void SamplesManager::SetExtraRoot(const std::string& inPath)
{
    const std::lock_guard<std::recursive_mutex> lock(mMutex);
    const std::string text = ToGenericText(inPath);
    if (mExtraRootSlot == -1) {
        int32_t slot = -1;
        if (!text.empty() && mIndexer.AddPath(text, slot))
            mExtraRootSlot = slot;
        return;
    }
    mIndexer.SetRoot(mExtraRootSlot, text);
}

SamplesManager::FoundRoot SamplesManager::FindRoot(const std::string& inCanonicalFile) const
{
    for (int32_t slot = 0; slot < mIndexer.GetCount(); ++slot) {
        std::string root;
        if (GetRootText(slot, root) != eSuccess) {
            CLog::LogTextAndString("internal", LOG_ERROR, "Unable to reconstruct path ",
                                   std::to_string(slot) + " " + VOLMANE_LOCATED_PREFIX());
            continue;
        }
        const std::string canonical = WeaklyCanonicalPath(root);
        if (canonical.empty() || inCanonicalFile.size() < canonical.size() ||
            inCanonicalFile.compare(0, canonical.size(), canonical) != 0)
            continue;
        // The root must end where a path element ends: "/data/Pads" is no root of
        // "/data/Pads2/x.wav", whose record would otherwise resolve to another file.
        if (inCanonicalFile.size() > canonical.size() && canonical.back() != '/' &&
            inCanonicalFile[canonical.size()] != '/')
            continue;
        std::string relative = inCanonicalFile.substr(canonical.size());
        if (!relative.empty() && relative.front() == '/')
            relative.erase(0, 1);
        return {canonical, relative, slot};
    }
    return {std::string(), inCanonicalFile, -1};
}

// --- Samples -----------------------------------------------------------------------------------

std::optional<size_t> SamplesManager::SampleIndex(uint32_t inParamId) const
{
    const auto found = std::find(mSampleParams.begin(), mSampleParams.end(), inParamId);
    return found == mSampleParams.end() ? std::nullopt : std::optional<size_t>(found - mSampleParams.begin());
}

std::optional<size_t> SamplesManager::ProcessorIndex(uint32_t inParamId) const
{
    const auto found = std::find(mProcessorParams.begin(), mProcessorParams.end(), inParamId);
    return found == mProcessorParams.end() ? std::nullopt : std::optional<size_t>(found - mProcessorParams.begin());
}

bool SamplesManager::IsAcceptedExtension(const std::string& inText) const
{
    const std::string extension = ToLowerAscii(fs::path(inText).extension().string());
    return std::find(mNodeInfo.mExtensions.begin(), mNodeInfo.mExtensions.end(), extension) !=
           mNodeInfo.mExtensions.end();
}

uint32_t SamplesManager::ResolveSample(const AudioSample& inSample, std::string& outText)
{
    const std::lock_guard<std::recursive_mutex> lock(mMutex);
    outText = inSample.GetPath();
    if (outText.empty())
        return eEmptySample;
    const std::string text = outText;
    std::error_code error;
    // A file outside every root is used as it stands, but its kind is checked like any other.
    if (inSample.mRootIndex == -1 && fs::exists(text, error))
        return IsAcceptedExtension(text) ? eSuccess : eInvalidFileName;
    uint32_t result = ePathNotInIndexer;
    int32_t tried = 0;
    for (int32_t slot = 0; slot < FilePathIndexer::kCapacity && tried < mIndexer.GetCount(); ++slot) {
        std::string root;
        if (mIndexer.GetRootText(slot, root) != eSuccess)
            continue;
        ++tried;
        outText = (fs::path(root) / fs::path(text)).generic_string();
        if (!fs::exists(root, error))
            result = ePathDoesNotExist;
        else if (!fs::is_directory(root, error))
            result = eInvalidFolderPath;
        else if (!fs::exists(outText, error))
            result = eFileNotFound;
        else if (!IsAcceptedExtension(outText))
            result = eInvalidFileName;
        else
            return eSuccess;
    }
    return result;
}

uint32_t SamplesManager::ApplySample(const AudioSample& inSample, uint32_t inSampleParam, bool inStoreRecord,
                                     std::string& outText)
{
    const std::lock_guard<std::recursive_mutex> lock(mMutex);
    outText.clear();
    const std::optional<size_t> index = SampleIndex(inSampleParam);
    if (!index)
        return eInternalError;
    const uint32_t processor = mProcessorParams[*index];
    const uint32_t result = ResolveSample(inSample, outText);
    if (result != eSuccess) {
        SetParamData(processor, nullptr, 0);
        return result;
    }
    if (outText.size() > kMaxRecordedPath) {
        SetParamData(processor, nullptr, 0);
        return ePathTooLong;
    }
    WriteText(processor, outText, false);
    if (inStoreRecord) {
        const std::string bytes = SaveAudioSampleToString(inSample);
        SetParamData(inSampleParam, bytes.data(), bytes.size());
    }
    return eSuccess;
}

uint32_t SamplesManager::SetSampleFromPath(const std::string& inText, uint32_t inSampleParam, bool inSend)
{
    const std::lock_guard<std::recursive_mutex> lock(mMutex);
    const FoundRoot root = FindRoot(WeaklyCanonicalPath(inText));
    const std::string recordText = root.mSlot >= 0 ? root.mRelative : inText;
    const std::optional<size_t> index = SampleIndex(inSampleParam);
    if (!inText.empty()) {
        // A record keeps 255 bytes: a longer text would come back as another, missing file.
        if (recordText.size() > kMaxRecordedPath || inText.size() > kMaxRecordedPath)
            return ePathTooLong;
        if (!IsAcceptedExtension(inText))
            return eInvalidFileName;
    }
    if (index) {
        const std::string bytes =
            SaveAudioSampleToString(MakeAudioSample(recordText, inText.empty() ? -1 : 0, root.mSlot));
        SetParamData(inSampleParam, bytes.data(), bytes.size());
    }
    if (!inSend)
        return eSuccess;
    if (!index)
        return eInternalError;
    const uint32_t processor = mProcessorParams[*index];
    if (inText.empty()) {
        SetParamData(processor, nullptr, 0);
        return eEmptySample;
    }
    WriteText(processor, inText, true);
    return eSuccess;
}

uint32_t SamplesManager::SendPathToProcessor(const std::string& inText, uint32_t inParam)
{
    if (inText.size() > kMaxSentPath) {
        SetParamData(inParam, nullptr, 0);
        return ePathTooLong;
    }
    WriteText(inParam, inText, true);
    return eSuccess;
}

JuceVolmaneLib::ISamplesManager::AudioSample SamplesManager::GetSample(uint32_t inSampleParam)
{
    if (!SampleIndex(inSampleParam) || mHost == nullptr)
        return AudioSample{};
    const auto bytes = mHost->FindParamData(inSampleParam);
    if (!bytes)
        return AudioSample{};
    return LoadAudioSampleFromString(std::string(reinterpret_cast<const char*>(bytes->first), bytes->second));
}

void SamplesManager::ReloadAllSamples()
{
    const std::lock_guard<std::recursive_mutex> lock(mMutex);
    for (const uint32_t param : mSampleParams) {
        std::string file;
        const uint32_t result = ApplySample(GetSample(param), param, false, file);
        Report(param, result, file);
    }
}

void SamplesManager::GetExportInfo(SampleExportInfo& outInfo) const
{
    const std::lock_guard<std::recursive_mutex> lock(mMutex);
    outInfo = SampleExportHelper::MakeExportInfo(mNodeInfo, mInstrumentId);
    // The folder this manager works in, as it was when the manager was made.
    outInfo.mSamplesFolder = mSamplesFolder;
}

// --- Notifications -------------------------------------------------------------------------

bool SamplesManager::IsBusyHere() const
{
    return mBusyThread.load() == std::this_thread::get_id();
}

void SamplesManager::ParamChangedNotification(uint32_t inParamId, const ParamValue& /*inValue*/, int32_t /*inOrigin*/)
{
    // The manager's own writes come back here on the same thread.
    if (IsBusyHere())
        return;
    const std::lock_guard<std::recursive_mutex> lock(mMutex);
    const BusyScope busy(*this);
    if (const std::optional<size_t> sample = SampleIndex(inParamId)) {
        std::string file;
        const uint32_t result = ApplySample(GetSample(inParamId), inParamId, false, file);
        Report(inParamId, result, file);
        return;
    }
    const std::optional<size_t> processor = ProcessorIndex(inParamId);
    if (!processor || mHost == nullptr)
        return;
    std::string text;
    if (const auto bytes = mHost->FindParamData(inParamId)) {
        const auto* begin = reinterpret_cast<const char*>(bytes->first);
        text.assign(begin, strnlen(begin, static_cast<size_t>(bytes->second)));
    }
    bool relative = false;
    if (!text.empty() && !fs::path(text).is_absolute()) {
        text = mSamplesFolder + "/" + text;
        relative = true;
    }
    const uint32_t sampleParam = mSampleParams[*processor];
    std::string resolved;
    if (ResolveSample(GetSample(sampleParam), resolved) == eSuccess &&
        WeaklyCanonicalPath(text) == WeaklyCanonicalPath(resolved)) {
        if (relative) {
            const std::string completed = text + '\0';
            mController->SetParamValue(kCompletedPathSource, inParamId, ParamValue(completed.data(), completed.size()));
        }
        return;
    }
    SetSampleFromPath(text, sampleParam, relative);
}

// --- Writes and reports --------------------------------------------------------------------------

void SamplesManager::SetParamData(uint32_t inParamId, const void* inBytes, uint64_t inSize)
{
    if (mController == nullptr || inParamId == kParamNotFound)
        return;
    const BusyScope busy(*this);
    mController->SetParamValue(mActionId, inParamId, ParamValue(inBytes, inSize));
}

void SamplesManager::WriteText(uint32_t inParamId, const std::string& inText, bool inWithNul)
{
    SetParamData(inParamId, inText.c_str(), inText.size() + (inWithNul ? 1 : 0));
}

void SamplesManager::Report(uint32_t inSampleParam, uint32_t inResult, const std::string& inFile)
{
    if (inResult != eSuccess && inResult != eEmptySample && !inFile.empty())
        CLog::LogTextAndString("preset", LOG_ERROR, "Missing sample: ",
                               inFile + ": " + FilePathIndexer::GetErrorText(inResult));
    // Listeners are views: they hear of the load on the message thread only.
    auto notify = [this, inSampleParam, inResult, inFile]() {
        for (IListener* listener : GetListeners())
            listener->OnSampleLoaded(inSampleParam, inResult, inFile);
    };
    if (mHost == nullptr || mHost->IsOnMessageThread()) {
        notify();
        return;
    }
    mHost->RunOnMessageThread([alive = std::weak_ptr<bool>(mAlive), notify]() {
        const std::shared_ptr<bool> stillAlive = alive.lock();
        if (stillAlive && *stillAlive)
            notify();
    });
}

} // namespace Volmane::WrapperLib
