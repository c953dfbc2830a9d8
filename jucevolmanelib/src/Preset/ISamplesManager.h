#pragma once
// The face of a slot's samples manager that presets, views and the preset manager use: the
// sample record stored in a sample parameter, its stored form, the samples folder of an
// instrument, and the listeners that hear the outcome of every sample load.
//
// Listeners (the editor's sample views, the missing-sample popup) are called on the message
// thread. A listener that goes away first removes itself; a manager that goes away tells each
// of its listeners (OnSamplesManagerDestroyed).
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <set>
#include <string>
#include <vector>

namespace Volmane::JuceVolmaneLib {

class ISamplesManager {
public:
    // The sample a sample parameter holds: a text (relative to root mRootIndex, or absolute
    // with -1) and a state (0 with a path, -1 for the empty record).
    struct AudioSample {
        static constexpr size_t kPathCapacity = 256;
        // NUL-terminated, at most 255 bytes.
        char mPath[kPathCapacity] = {};
        uint64_t mPathLength = 0;
        int32_t mState = -1;
        int32_t mRootIndex = -1;

        std::string GetPath() const;
        bool operator==(const AudioSample& inOther) const;
    };
    // The stored form: the 256 path bytes, the length as 8 bytes, the state and the root index
    // as 4 bytes each, every number little-endian.
    static constexpr size_t kArchiveSize = AudioSample::kPathCapacity + 8 + 4 + 4;

    class IListener {
    public:
        virtual ~IListener() = default;
        // The outcome (a result code of the sample operations) of loading a sample parameter.
        virtual void OnSampleLoaded(uint32_t inSampleParam, uint32_t inResult, const std::string& inFile) = 0;
        virtual void OnSamplesManagerDestroyed(ISamplesManager* inManager) = 0;
        virtual void SamplesManagerReplaced(ISamplesManager* inNewManager) = 0;
    };

    ISamplesManager() = default;
    // Calls OnSamplesManagerDestroyed on every listener.
    virtual ~ISamplesManager();
    ISamplesManager(const ISamplesManager&) = delete;
    ISamplesManager& operator=(const ISamplesManager&) = delete;

    // Inserts a listener once.
    void AddListener(IListener* inListener);
    void RemoveListener(IListener* inListener);
    // The listeners now, ordered by address.
    std::vector<IListener*> GetListeners() const;

    // --- The operations of a samples manager (result codes of the sample operations)
    virtual bool AddRoot(const std::string& inText, int32_t& outIndex) = 0;
    virtual uint32_t ResolveSample(const AudioSample& inSample, std::string& outText) = 0;
    virtual bool SetRoot(int32_t inIndex, const std::string& inText) = 0;
    virtual uint32_t ApplySample(const AudioSample& inSample, uint32_t inSampleParam, bool inStoreRecord,
                                 std::string& outText) = 0;
    virtual uint32_t SetSampleFromPath(const std::string& inText, uint32_t inSampleParam, bool inSend) = 0;
    virtual uint32_t SendPathToProcessor(const std::string& inText, uint32_t inParam) = 0;
    virtual std::string GetRootFolder() const = 0;
    virtual AudioSample GetSample(uint32_t inSampleParam) = 0;
    virtual const std::vector<uint32_t>& GetSampleParams() const = 0;
    virtual const std::vector<std::string>& GetExtensions() const = 0;

    // The record of a text (cut to 255 bytes) with a state and a root index.
    static AudioSample MakeAudioSample(const std::string& inText, int32_t inState, int32_t inRootIndex);
    static std::string SaveAudioSampleToString(const AudioSample& inSample);
    // An empty text, or one whose first byte is 0, gives the empty record; a text that is no
    // record is logged (category "parameters") and gives the empty record too.
    static AudioSample LoadAudioSampleFromString(const std::string& inBytes);
    // The samples folder of an instrument (by its display name with version suffix) in the
    // user's writable data folder; empty when the platform cannot name that folder.
    static std::string GetSamplesFolder(const std::string& inDisplayName);

private:
    mutable std::mutex mListenersMutex;
    std::set<IListener*> mListeners;
};

} // namespace Volmane::JuceVolmaneLib
