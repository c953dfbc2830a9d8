#pragma once
// "samplesmanager": the samples of an instrument that plays user-chosen audio files. It ties
// together pairs of parameters: a sample parameter holding the stored sample record (saved in
// presets, not sent to the engine) and a processor parameter holding the text of the file's
// path (sent to the engine). Records hold the file's text relative to one of the manager's
// root folders (slot 0: the instrument's samples folder; one extra root: the preset browser's
// content folder) with that root's number, so presets survive a moved data folder.
//
// The manager turns records into existing files, checks them (length, accepted extension),
// sends their paths to the engine, keeps each pair consistent whichever parameter changes,
// logs missing samples ("Missing sample: ", category "preset") and tells its listeners the
// outcome of every load, on the message thread.
//
//   <samplesmanager extension=".wav;.aif" ignore-export-ext=".sfz">
//     <sample param="SampleA" processor_param="SampleAPath" export-subfolder="Oneshots"/>
//   </samplesmanager>
//
// Only an instrument that uses samples (JuceVolmaneLib::UsesSamples) may have one.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "jucevolmanelib/src/Preset/ISamplesManager.h"
#include "wrapperlib/src/actions/FilePathIndexer.h"
#include "wrapperlib/src/actions/IParamAction.h"
#include "wrapperlib/src/actions/SampleExportHelper.h"

namespace Volmane::WrapperLib {

class IActionHost;
class IParamManager;
struct ActionCreateArgs;

class SamplesManager : public JuceVolmaneLib::ISamplesManager, public IParamAction {
public:
    // The longest sample text kept in a record, and the longest text sent to the engine.
    static constexpr size_t kMaxRecordedPath = ISamplesManager::AudioSample::kPathCapacity - 1;
    static constexpr size_t kMaxSentPath = 259;
    // The change source of a completed relative path written back.
    static constexpr int32_t kCompletedPathSource = 3;

    // Reads the node (SampleExportHelper::GetAllParametersAndExtensions with the slot's resolver)
    // for the instrument inArgs.mDescriptorKey. Throws CException as that reader does, and as the
    // constructor does.
    static std::unique_ptr<SamplesManager> Create(const ActionCreateArgs& inArgs);

    // Throws CException "[SamplesManager] You need to add the current instrumentId to
    // `JuceVolmaneLib::UsesSamples`", "[SamplesManager] Controller not initialized",
    // "[SamplesManager] Preset Manager not initialized", and std::runtime_error "The preset
    // Browser Controller hasn't been created yet".
    SamplesManager(std::vector<uint32_t> inSampleParams, std::vector<uint32_t> inProcessorParams,
                   std::string inSamplesFolder, IParamManager* inController, IActionHost* inHost, int32_t inInstrumentId);
    ~SamplesManager() override;

    void SetNodeInfo(const SamplesNodeInfo& inInfo);

    // --- ISamplesManager
    bool AddRoot(const std::string& inText, int32_t& outIndex) override;
    uint32_t ResolveSample(const AudioSample& inSample, std::string& outText) override;
    bool SetRoot(int32_t inIndex, const std::string& inText) override;
    uint32_t ApplySample(const AudioSample& inSample, uint32_t inSampleParam, bool inStoreRecord,
                         std::string& outText) override;
    uint32_t SetSampleFromPath(const std::string& inText, uint32_t inSampleParam, bool inSend) override;
    uint32_t SendPathToProcessor(const std::string& inText, uint32_t inParam) override;
    std::string GetRootFolder() const override { return mSamplesFolder; }
    AudioSample GetSample(uint32_t inSampleParam) override;
    const std::vector<uint32_t>& GetSampleParams() const override { return mSampleParams; }
    const std::vector<std::string>& GetExtensions() const override { return mNodeInfo.mExtensions; }

    // Applies every sample parameter again (after a preset was applied to the slot).
    void ReloadAllSamples();
    // Adds (first call) or replaces the one extra root.
    void SetExtraRoot(const std::string& inPath);
    void GetExportInfo(SampleExportInfo& outInfo) const;
    // The root text of a slot (ePathNotInIndexer for a free slot or an index outside 0..15).
    SamplesResult GetRootText(int32_t inIndex, std::string& outText) const;

    void ParamChangedNotification(uint32_t inParamId, const ParamValue& inValue, int32_t inOrigin) override;

    int32_t GetActionId() const { return mActionId; }
    int32_t GetInstrumentId() const { return mInstrumentId; }
    const FilePathIndexer& GetIndexer() const { return mIndexer; }
    int32_t GetExtraRootSlot() const { return mExtraRootSlot; }

private:
    // Marks the calling thread as writing or handling for the manager (nested scopes allowed).
    class BusyScope;

    struct FoundRoot {
        std::string mRoot;
        std::string mRelative;
        int32_t mSlot = -1;
    };

    FoundRoot FindRoot(const std::string& inCanonicalFile) const;
    std::optional<size_t> SampleIndex(uint32_t inParamId) const;
    std::optional<size_t> ProcessorIndex(uint32_t inParamId) const;
    bool IsAcceptedExtension(const std::string& inText) const;
    void SetParamData(uint32_t inParamId, const void* inBytes, uint64_t inSize);
    void WriteText(uint32_t inParamId, const std::string& inText, bool inWithNul);
    void Report(uint32_t inSampleParam, uint32_t inResult, const std::string& inFile);
    bool IsBusyHere() const;

    std::vector<uint32_t> mSampleParams;
    std::vector<uint32_t> mProcessorParams;
    // The node as read: the parameter names the ids above were resolved from, the extensions
    // (".wav" alone until a node names others, set by the constructor) and the export settings.
    SamplesNodeInfo mNodeInfo;
    std::string mSamplesFolder;
    IParamManager* mController = nullptr;
    IActionHost* mHost = nullptr;
    int32_t mActionId = 0;
    int32_t mInstrumentId = 0;
    FilePathIndexer mIndexer;
    int32_t mExtraRootSlot = -1;
    // The manager's state is shared by the message thread and a preset loader's thread.
    mutable std::recursive_mutex mMutex;
    std::atomic<std::thread::id> mBusyThread{};
    int32_t mBusyDepth = 0;
    // Posted listener calls check it before they touch the manager.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

} // namespace Volmane::WrapperLib
