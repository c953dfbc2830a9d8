#pragma once
// The reader of the parameter description file: the XML file, named after the plug-in module,
// that declares one slot's host-visible and internal parameters, the engines that serve it,
// named constants, shared item lists and table mappings. A reading fills the slot's descriptor
// table (InstrumentParamDescArray) and, for the plug-in's own description, the processor
// descriptors; it adds the parameters every slot has whatever its file says, and checks the
// parameters the keyboard view and the MIDI handling need.
//
// A file is read once per path and process (MultiThreadLoader::Load answers 1 read, 2
// failed). Every fault of the file throws a CException inside the reading, which the reading
// catches, logs under "description" and turns into the result 2.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tsl/robin_map.h>

#include "basictools/MultiThreadLoader.h"
#include "basictools/mapping/PotardMappingUtils.h"
#include "basictools/xml/XmlTextDocument.h"
#include "jucevolmanelib/src/Utils/XMLUtils.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessorDescriptors.h"

namespace Volmane::WrapperLib {

class ContentLoader;

// 64-bit FNV-1a over the bytes of a name.
struct Fnv1aHash {
    size_t operator()(std::string_view inText) const noexcept;
};

// The state of a reading, kept by its loader.
struct ParsingContext {
    // Global item lists and generated from/to lists, by name (one name space).
    tsl::robin_map<std::string, ItemList*, Fnv1aHash> mItemLists;
    // Numeric constants (emptied at every reading) and text constants (kept), plain syntax.
    XMLUtils::ConstantTable mConstants;
    // Included files by canonical path, parsed once per reading.
    std::map<std::string, std::unique_ptr<XmlTextDocument>> mIncludeCache;
    // The file whose nodes are being read; relative file names are found from its folder.
    std::string mCurrentFilePath;
    InstrumentParamDesc* mDescTable = nullptr;
    ContentLoader* mLoader = nullptr;
};

class ContentLoader : public MultiThreadLoader {
public:
    using Node = XMLUtils::Node;

    // The largest data parameter a description may declare, in bytes.
    static constexpr int32_t kMaxDataSize = 1 << 20;
    // The most items a generated from/to list may make.
    static constexpr int64_t kMaxGeneratedItems = 1000000;
    // Reserved host parameters without / with the MIDI-CC helpers, and reserved internal ones.
    static constexpr uint32_t kReservedHostParams = 94;
    static constexpr uint32_t kReservedHostParamsWithHelpers = 94 + 16 * 130;
    static constexpr uint32_t kReservedInternalParams = 63;

    // The rules of one reading of the "vst" or "internal" lists.
    class ParametersParsingHelper {
    public:
        ParametersParsingHelper(InstrumentParamDesc& inTable, bool inReadingHostParams, bool inIsMainDescription,
                                bool inAllowAssignableInternal, bool inMidiAssignableByDefault);
        virtual ~ParametersParsingHelper();

        // Called with every descriptor after it is read and before it is added.
        virtual void OnDescriptorRead(ParamDescriptor& ioDescriptor);
        // Adds a finished descriptor under the next identifier of its list. An empty display
        // name becomes the name. Every automatable host parameter must come before the first
        // one that is not: "Parameter " + name + " can't be automatable because the previous
        // parameter  is non automatable.".
        void AddDescriptor(ParamDescriptor&& inDescriptor);
        void AddDescriptor(const ParamDescriptor& inDescriptor);
        // The current number of host descriptors becomes the first MIDI-CC helper index.
        void SetFirstMidiHelper();

        InstrumentParamDesc& mTable;
        tsl::robin_map<const Node*, uint64_t> mCountCache;
        bool mReadingHostParams;
        bool mIsMainDescription;
        bool mAllAutomatableSoFar = true;
        bool mAllowAssignableInternal;
        bool mMidiAssignableByDefault;
        std::string mMainProcessorName;
    };

    // inSlotId: the key of the descriptor table to fill. inIsMainDescription: the plug-in's own
    // description (processor nodes read, MIDI-CC helpers added, the mandatory host parameters
    // checked). inControllerNames: the items of the reserved "MIDI Controller" parameter.
    ContentLoader(int32_t inSlotId, bool inIsMainDescription, std::vector<std::string> inControllerNames,
                  InstrumentParamDescArray& inDescArray = *InstrumentParamDescArray::GetInstance(),
                  ProcessorDescriptors& inProcessors = *ProcessorDescriptors::GetInstance());
    ~ContentLoader() override;

    // The host application's name, as the controller learnt it: a parameter with
    // automatable="0" is read-only for every host except "Studio One", which only loses its
    // automation.
    void SetHostApplicationName(std::string inName) { mHostName = std::move(inName); }

    // Reads the file at the loader's path: 1 read, 2 failed. Never throws.
    int32_t ReadContent(void* inContext) override;

    // The mapping record of a mapping text (ParsePotardMapping, range 0..1).
    virtual MappingTools::PotardMappingHolder CreateMapping(const std::string& inText, ParsingContext& ioContext);
    // Hooks for readers of other descriptions: after the item lists and mapping tables were
    // read, and after the constants were read.
    virtual void OnItemListsAndMappingsRead(ParsingContext& ioContext);
    virtual void OnConstantsRead(const XMLUtils::NumericConstants& inConstants);
    virtual std::unique_ptr<ParametersParsingHelper> CreateParsingHelper(InstrumentParamDesc& inTable,
                                                                         bool inReadingHostParams,
                                                                         bool inIsMainDescription,
                                                                         bool inAllowAssignableInternal,
                                                                         bool inMidiAssignableByDefault);

    const std::string& GetMainProcessorName() const { return mMainProcessorName; }
    ParsingContext& GetContext() { return mContext; }

    // Replaces every "IDX_" + block name in inText by the number that follows the block name
    // in inParamName, plus inOffset.
    static std::string SubstituteBlockIndex(const std::string& inText, const std::string& inParamName,
                                            int64_t inOffset);

    // The mapping record the seven mapping attributes of an element give; nothing when it has
    // none. inParamName prefixes required-attribute messages.
    std::optional<MappingTools::PotardMappingHolder> ReadMappingAttributes(const Node* inElement,
                                                                           const std::string& inParamName,
                                                                           ParsingContext& ioContext);

private:
    // The state a list hands to the lists and parameters it contains.
    struct Naming {
        std::string mNamePrefix;
        std::string mDisplayPrefix;
        std::string mProcessorPrefix;
        bool mSeparator = true;
        bool mNoProcessorPrefix = false;
        std::string mParentGroup;
        std::string mGroup;
    };
    struct MappingAttributes;

    void ReadRoot(const Node* inRoot);
    void ReadProcessorNode(const Node* inNode, bool inSingle);
    void ReadItemLists(const Node* inNode, bool inClear);
    void ReadMappingTables(const Node* inNode);
    void ReadParameterNodes(const Node* inRoot);

    bool ParseConstants(const Node* inElement);
    const Node* LoadIncludedFile(const Node* inElement, std::string& outCanonicalPath);
    uint64_t CountParams(const Node* inElement, ParametersParsingHelper& ioHelper);
    void ReadIf(const Node* inIf, const std::function<void()>& inAction);

    void ReadParamsNode(const Node* inElement, ParametersParsingHelper& ioHelper);
    void ReadAndInsertParamsTags(const Node* inElement, ParametersParsingHelper& ioHelper, const Naming& inNaming);
    void ExpandBlock(const Node* inBlock, ParametersParsingHelper& ioHelper, const Naming& inNaming);
    ParamDescriptor ReadParam(const Node* inElement, const ParametersParsingHelper& inHelper, const Naming& inNaming);

    std::optional<MappingTools::PotardMappingHolder> BuildMapping(const MappingAttributes& inAttributes,
                                                                  const std::string& inParamName,
                                                                  ParsingContext& ioContext);
    void ReadMappings(const Node* inElement, const MappingAttributes& inAttributes, ParamDescriptor& ioDescriptor);

    void ReadItems(const Node* inElement, ParamDescriptor& ioDescriptor);
    const ItemList* ReadUnversionnedItemList(const Node* inElement, const std::string& inName, bool inStrict);
    void ReadVersionedItemList(const Node* inItemList, ParamDescriptor& ioDescriptor);
    void ReadItemListBody(const Node* inElement, ItemList& ioList, const std::string& inName, bool inStrict,
                          int64_t& ioNextValue);
    ItemList* GetPrecomputedFromToList(ItemList* ioTarget, const Node* inItem, const std::string& inName,
                                       int64_t& ioNextValue);
    const ItemList& FindBlockItemList(const std::string& inListName, const std::string& inBlockName,
                                      int64_t inBlockCount);
    ItemList* FindItemList(const std::string& inName) const;

    void InitVstReservedParameters(ParametersParsingHelper& ioHelper);
    void AddMandatoryInternalParameters(ParametersParsingHelper& ioHelper);
    bool CheckVolmaneMandatoryParameterDescriptors();
    const ProcessorDescriptor& MainProcessor(const ParametersParsingHelper& inHelper) const;

    int32_t mSlotId;
    bool mIsMainDescription;
    std::vector<std::string> mControllerNames;
    InstrumentParamDescArray& mDescArray;
    ProcessorDescriptors& mProcessors;
    ParsingContext mContext;
    const Node* mRoot = nullptr;
    void* mReadContext = nullptr;
    std::string mMainProcessorName;
    std::string mHostName;
    bool mSonderhallParams = true;
    bool mAllowAssignableInternal = false;
    bool mMidiAssignableByDefault = true;
};

} // namespace Volmane::WrapperLib
