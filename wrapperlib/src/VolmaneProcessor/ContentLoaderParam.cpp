// The "param" node of the parameter description: one descriptor from its attributes, its value
// mapping and its items.
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/math/ArithmeticExpression.h"
#include "basictools/stlutils/StringUtils.h"
#include "basictools/xml/xml_tools.h"
#include "wrapperlib/src/VolmaneProcessor/ContentLoader.h"
#include "wrapperlib/src/VolmaneProcessor/ContentLoaderTools.h"

namespace Volmane::WrapperLib {

using namespace ContentLoaderTools;

namespace {

constexpr const char* kCategory = "description";

// The attributes a "param" element may have; any other name is ignored.
enum Vocabulary : int {
    aName, aDisplayName, aShortDisplayName, aGroupName, aParentGroupName, aTextDesc, aUnit, aMidiPrefixName,
    aProcessorInstance, aProcessorParamName, aTransmittedToProcessor, aUpdatePresetChangeFromEngine, aPreprocessor,
    aSharedByPreAndProcessor, aSendToPreproDuringTransition, aTriggerTransition, aDataInitType, aDataSize,
    aDataInitVal, aVariableSize, aSingleId, aMidiAssignable, aMappable, aMappingParam, aNbMapping, aMappedSlot,
    aMapAssignable, aIsMappingParam, aMappableParam, aIsMappingAmountParam, aIsMappingAmountEnvParam,
    aIsMappingBaseValueParam, aIsMappingTotalValueParam, aIsMappingMinValueParam, aIsMappingMaxValueParam,
    aMappingIndex, aIsMacroNameParam, aMapping, aMappingMin, aMappingMax, aMappingPrecision,
    aMappingPrecisionFinetune, aMappingFlipped, aMappingTable, aDefaultItem, aDefaultValNorm, aDefaultValNormEval,
    aDefaultValMapped, aResetable, aResetValNorm, aVstNoFlag, aBypass, aAutomatable, aMidiCC, aIsMeterValue,
    aIsProgramChange, aSavedInState, aSavedInPreset, aSavedInPrefFile, aNotSetModified,
    aSavedInPresetIfUserChangeMacro, aHistoryIgnoreFromUI, aHistoryIgnoreFromProcessor, aRealtimeMidi,
    aParamTransferTarget, aIgnoreOnLoad, aResetOnLoad, aHideOnMono, aOptimizeSave, aOptimizeLoad, aOptimizeSaveLoad,
    aEngineListener, aCanLoseMessageFromProcessor, aStream, aIsAudioSampleObject, aIsAudioSamplePath,
    aDefaultSamplePath, aRpnScaleFactor, aSendAtEndLoading, aIsFileIndexer, aIndexerMaxPathsCount,
    kVocabularySize
};

constexpr std::array<std::string_view, kVocabularySize> kVocabulary = {
    "name", "display_name", "short_display_name", "group_name", "parent_group_name", "text_desc", "unit",
    "midiprefixname", "processor_instance", "processor_paramname", "transmittedtoprocessor",
    "updatepresetchangefromengine", "preprocessor", "shared_by_pre_and_processor", "send_to_prepro_during_transition",
    "trigger_transition", "datainittype", "datasize", "datainitval", "variablesize", "singleid", "midiassignable",
    "mappable", "mapping_param", "nb_mapping", "mapped_slot", "map_assignable", "is_mapping_param", "mappable_param",
    "is_mapping_amount_param", "is_mapping_amount_env_param", "is_mapping_basevalue_param",
    "is_mapping_totalvalue_param", "is_mapping_minvalue_param", "is_mapping_maxvalue_param", "mapping_index",
    "is_macro_name_param", "mapping", "mapping-min", "mapping-max", "mapping-precision", "mapping-precision-finetune",
    "mapping-flipped", "mapping-table", "default_item", "defaultvalnorm", "defaultvalnormeval", "defaultvalmapped",
    "resetable", "resetvalnorm", "vstnoflag", "bypass", "automatable", "midicc", "ismetervalue", "isprogramchange",
    "savedinstate", "savedinpreset", "savedinpreffile", "notsetmodified", "savedinpresetifuserchangemacro",
    "historyignorefromUI", "historyignorefromprocessor", "realtimemidi", "param-transfer-target", "ignoreonload",
    "resetonload", "hide-on-mono", "optimizesave", "optimizeload", "optimizesaveload", "enginelistener",
    "can-lose-message-from-processor", "stream", "is_audio_sample_object", "is_audio_sample_path",
    "default_sample_path", "rpnscalefactor", "sendatendloading", "is_file_indexer", "indexer_max_paths_count",
};
static_assert(kVocabularySize == 81);

const tsl::robin_map<std::string_view, int>& VocabularyIndex()
{
    // Built once, under the run-time's thread-safe initialisation of statics.
    static const tsl::robin_map<std::string_view, int> index = [] {
        tsl::robin_map<std::string_view, int> map;
        for (int i = 0; i < kVocabularySize; ++i)
            map.emplace(kVocabulary[static_cast<size_t>(i)], i);
        return map;
    }();
    return index;
}

// The element's attributes by vocabulary position, collected in one pass (a later attribute of
// one name counts).
struct Attributes {
    explicit Attributes(const XMLUtils::Node* inElement)
    {
        const auto& index = VocabularyIndex();
        for (const XMLUtils::Attribute* a = inElement->first_attribute(); a; a = a->next_attribute()) {
            const auto found = index.find(XMLUtils::NameOf(a));
            if (found != index.end())
                mTable[static_cast<size_t>(found->second)] = a;
        }
    }
    const XMLUtils::Attribute* operator[](int inIndex) const { return mTable[static_cast<size_t>(inIndex)]; }
    bool Has(int inIndex) const { return mTable[static_cast<size_t>(inIndex)] != nullptr; }
    std::string Get(int inIndex) const { return Has(inIndex) ? Text(mTable[static_cast<size_t>(inIndex)]) : std::string(); }

    std::array<const XMLUtils::Attribute*, kVocabularySize> mTable{};
};

std::string RequiredMessage(const std::string& inParamName, std::string_view inAttribute)
{
    return XMLUtils::RequiredAttributeMessage(inParamName, inAttribute);
}

void SetBit(uint32_t& ioWord, uint32_t inBit, bool inValue)
{
    ioWord = inValue ? (ioWord | inBit) : (ioWord & ~inBit);
}

// The three numbers of a version text, a constant's name standing for its text.
std::array<int32_t, 3> ReadVersion(const std::string& inText, const XMLUtils::StringConstants& inConstants)
{
    const auto constant = inConstants.find(inText);
    const Version version = ParseVersion(constant != inConstants.end() ? constant->second : inText);
    return {version.major, version.minor, version.patch};
}

} // namespace

// The seven mapping attributes of an element.
struct ContentLoader::MappingAttributes {
    const XMLUtils::Attribute* mMapping = nullptr;
    const XMLUtils::Attribute* mMin = nullptr;
    const XMLUtils::Attribute* mMax = nullptr;
    const XMLUtils::Attribute* mPrecision = nullptr;
    const XMLUtils::Attribute* mFinetune = nullptr;
    const XMLUtils::Attribute* mFlipped = nullptr;
    const XMLUtils::Attribute* mTable = nullptr;

    static MappingAttributes Of(const Node* inElement)
    {
        MappingAttributes a;
        a.mMapping = XMLUtils::FindAttribute("mapping", inElement);
        a.mMin = XMLUtils::FindAttribute("mapping-min", inElement);
        a.mMax = XMLUtils::FindAttribute("mapping-max", inElement);
        a.mPrecision = XMLUtils::FindAttribute("mapping-precision", inElement);
        a.mFinetune = XMLUtils::FindAttribute("mapping-precision-finetune", inElement);
        a.mFlipped = XMLUtils::FindAttribute("mapping-flipped", inElement);
        a.mTable = XMLUtils::FindAttribute("mapping-table", inElement);
        return a;
    }
};

// --- Value mappings ---------------------------------------------------------------------------

std::optional<MappingTools::PotardMappingHolder>
ContentLoader::ReadMappingAttributes(const Node* inElement, const std::string& inParamName, ParsingContext& ioContext)
{
    return BuildMapping(MappingAttributes::Of(inElement), inParamName, ioContext);
}

std::optional<MappingTools::PotardMappingHolder> ContentLoader::BuildMapping(const MappingAttributes& inAttributes,
                                                                             const std::string& inParamName,
                                                                             ParsingContext& ioContext)
{
    const MappingAttributes& a = inAttributes;
    const XMLUtils::NumericConstants& numbers = ioContext.mConstants.GetDoubleConstants();
    MappingTools::PotardMappingHolder record;
    if (a.mMapping || a.mMin || a.mMax) {
        if (a.mTable)
            VOLMANE_THROW("mapping-table is not compatible with mapping, mapping-min, and mapping-max.");
        const std::string text = a.mMapping ? Text(a.mMapping) : "linear";
        if (ioContext.mLoader != nullptr) {
            record = ioContext.mLoader->CreateMapping(text, ioContext);
        } else {
            record.SetMapping(MappingTools::ParsePotardMapping(text));
        }
        if (!record.IsAbsolute()) {
            if (!a.mMin)
                VOLMANE_THROW(RequiredMessage(inParamName, "mapping-min"));
            if (!a.mMax)
                VOLMANE_THROW(RequiredMessage(inParamName, "mapping-max"));
            record.mMin = static_cast<float>(ArithmeticExpression::Evaluate(Text(a.mMin), numbers));
            record.mMax = static_cast<float>(ArithmeticExpression::Evaluate(Text(a.mMax), numbers));
        }
    } else if (a.mTable) {
        const std::string name = Text(a.mTable);
        const MappingTools::TablePotardMapping* table =
            ioContext.mDescTable ? ioContext.mDescTable->FindCustomMapping(name) : nullptr;
        if (table == nullptr)
            VOLMANE_THROW("mapping-table '" + name + "' not found.");
        record.SetMapping(static_cast<const MappingTools::IPotardMappingCustom*>(table));
        record.mMin = table->GetMinValue();
        record.mMax = table->GetMaxValue();
    } else {
        return std::nullopt;
    }
    if (a.mPrecision) {
        record.mPrecision = ReadLeadingDigits(XMLUtils::ValueOf(a.mPrecision));
        record.mPrecisionFinetune = a.mFinetune ? ReadLeadingDigits(XMLUtils::ValueOf(a.mFinetune)) : record.mPrecision;
    }
    if (a.mFlipped)
        record.mReversed = xml_tools::GetBoolAttribute(a.mFlipped, inParamName);
    return record;
}

void ContentLoader::ReadMappings(const Node* inElement, const MappingAttributes& inAttributes,
                                 ParamDescriptor& ioDescriptor)
{
    if (std::optional<MappingTools::PotardMappingHolder> record =
            BuildMapping(inAttributes, ioDescriptor.mName, mContext)) {
        ioDescriptor.mMapping = *record;
        if (FirstChild(inElement, "mapping") != nullptr)
            VOLMANE_THROW(ioDescriptor.mName + ": can't have <mapping> child node if the param already has mapping "
                                               "attributes");
        return;
    }
    bool read = false;
    for (const Node* child : XMLUtils::ChildrenNamed(inElement, "mapping")) {
        const std::string versionText =
            XMLUtils::GetRequiredAttributeValue("version", child, nullptr, ioDescriptor.mName);
        const std::array<int32_t, 3> version = ReadVersion(versionText, mContext.mConstants.GetStringConstants());
        std::optional<MappingTools::PotardMappingHolder> record =
            ReadMappingAttributes(child, ioDescriptor.mName, mContext);
        if (!record)
            VOLMANE_THROW(ioDescriptor.mName + ": missing mapping info in <mapping> child node.");
        if (!ioDescriptor.mVersionedEntries.empty() && version < ioDescriptor.mVersionedEntries.back().mVersion)
            VOLMANE_THROW("Versionned mappings must be ordered by version number");
        VersionedEntry entry;
        entry.mVersion = version;
        entry.mMapping = *record;
        ioDescriptor.mVersionedEntries.push_back(std::move(entry));
        read = true;
    }
    if (read)
        ioDescriptor.mMapping = ioDescriptor.mVersionedEntries.back().mMapping;
}

// --- Items ------------------------------------------------------------------------------------

ItemList* ContentLoader::FindItemList(const std::string& inName) const
{
    const auto found = mContext.mItemLists.find(inName);
    return found == mContext.mItemLists.end() ? nullptr : found->second;
}

void ContentLoader::ReadItems(const Node* inElement, ParamDescriptor& ioDescriptor)
{
    ioDescriptor.mHasItemList = true;
    ioDescriptor.mItemList = nullptr;
    ioDescriptor.mVersionedEntries.clear();
    bool versioned = false;
    bool plain = false;
    for (const Node* child : XMLUtils::ChildrenNamed(inElement, "")) {
        if (child->type() != rapidxml::node_element)
            continue;
        if (XMLUtils::NameOf(child) == "item_list" && XMLUtils::FindAttribute("version", child))
            versioned = true;
        else
            plain = true;
    }
    if (versioned) {
        if (plain)
            VOLMANE_THROW(ioDescriptor.mName + ": can't have versionned item_list and normal items in the same param.");
        for (const Node* child : XMLUtils::ChildrenNamed(inElement, "item_list"))
            ReadVersionedItemList(child, ioDescriptor);
    } else {
        ioDescriptor.mItemList =
            ReadUnversionnedItemList(inElement, ioDescriptor.mName, ioDescriptor.mTransmission != eNotTransmitted);
    }
    const ItemList& list = ioDescriptor.GetItemList();
    const XMLUtils::Attribute* defaultItem = XMLUtils::FindAttribute("default_item", inElement);
    if (defaultItem != nullptr && list.GetItemCount() > 0) {
        const int32_t index = XMLUtils::ConvertNumber<int32_t>(
            ArithmeticExpression::Evaluate(XMLUtils::ValueOf(defaultItem), mContext.mConstants.GetDoubleConstants()),
            "default_item");
        const size_t count = list.GetItemCount();
        if (index < 0 || static_cast<size_t>(index) >= count)
            VOLMANE_THROW(ioDescriptor.mName + ": default_item " + std::to_string(index) + " invalid. Parameter has " +
                          std::to_string(count) + " discrete values.");
        const float x = count == 1 ? 0.f : static_cast<float>(index) / static_cast<float>(count - 1);
        ioDescriptor.mDefaultValue.SetFloat(x);
        ioDescriptor.mResetValue = x;
        return;
    }
    ioDescriptor.mDefaultValue.SetFloat(0.f);
}

void ContentLoader::ReadVersionedItemList(const Node* inItemList, ParamDescriptor& ioDescriptor)
{
    const std::string name = XMLUtils::GetRequiredAttributeValue("name", inItemList);
    ItemList* list = FindItemList(name);
    if (list == nullptr)
        VOLMANE_THROW("Item List " + name + " not existing");
    const std::string versionText = XMLUtils::GetRequiredAttributeValue("version", inItemList);
    const std::array<int32_t, 3> version = ReadVersion(versionText, mContext.mConstants.GetStringConstants());
    if (!ioDescriptor.mVersionedEntries.empty() && version < ioDescriptor.mVersionedEntries.back().mVersion)
        VOLMANE_THROW("Versionned item lists must be ordered by version number");
    VersionedEntry entry;
    entry.mVersion = version;
    entry.mItemList = list;
    ioDescriptor.mVersionedEntries.push_back(std::move(entry));
    ioDescriptor.mItemList = list;
}

const ItemList* ContentLoader::ReadUnversionnedItemList(const Node* inElement, const std::string& inName,
                                                        bool inStrict)
{
    size_t count = 0;
    const Node* only = nullptr;
    for (const Node* child : XMLUtils::ChildrenNamed(inElement, "")) {
        if (child->type() != rapidxml::node_element)
            continue;
        ++count;
        only = child;
    }
    if (count == 1) {
        if (XMLUtils::NameOf(only) == "item_list") {
            const std::string name = XMLUtils::GetRequiredAttributeValue("name", only);
            ItemList* list = FindItemList(name);
            if (list == nullptr)
                VOLMANE_THROW("Item List " + name + " not existing");
            return list;
        }
        if (XMLUtils::FindAttribute("from", only) != nullptr) {
            int64_t next = 0;
            return GetPrecomputedFromToList(nullptr, only, inName, next);
        }
    }
    if (mContext.mDescTable == nullptr)
        VOLMANE_THROW(inName + ": item lists need the slot's descriptor table");
    ItemList& list = mContext.mDescTable->CreateItemList();
    list.mItems.reserve(count);
    list.mValues.reserve(count);
    int64_t next = 0;
    ReadItemListBody(inElement, list, inName, inStrict, next);
    return &list;
}

void ContentLoader::ReadItemListBody(const Node* inElement, ItemList& ioList, const std::string& inName,
                                     bool inStrict, int64_t& ioNextValue)
{
    for (const Node* child : XMLUtils::ChildrenNamed(inElement, "")) {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string_view tag = XMLUtils::NameOf(child);
        if (tag == "if") {
            ReadIf(child, [&] { ReadItemListBody(child, ioList, inName, inStrict, ioNextValue); });
        } else if (tag == "item_list") {
            if (XMLUtils::FindAttribute("version", child) != nullptr)
                VOLMANE_THROW(inName + ": can't have versionned item_list inside another item_list.");
            const std::string name = XMLUtils::GetRequiredAttributeValue("name", child);
            const ItemList* found = FindItemList(name);
            if (found == nullptr)
                VOLMANE_THROW("Item List " + name + " not existing");
            ioList.Append(*found);
            ioNextValue = ioList.mValues.empty() ? 0 : static_cast<int64_t>(ioList.mValues.back()) + 1;
        } else if (tag == "item" && XMLUtils::FindAttribute("from", child) != nullptr) {
            GetPrecomputedFromToList(&ioList, child, inName, ioNextValue);
        } else if (tag == "item") {
            const std::string text = XMLUtils::GetRequiredAttributeValue("text", child);
            if (CharacterCount(text) > ItemList::kMaxItemLength)
                VOLMANE_THROW("Item too long " + text);
            ioList.mItems.push_back(text);
            int64_t value = 0;
            const XMLUtils::Attribute* processorValue = XMLUtils::FindAttribute("processorvalue", child);
            if (processorValue != nullptr) {
                ioList.mAutoValues = false;
                const double number = ReadNumberText(XMLUtils::ValueOf(processorValue));
                if (number != std::trunc(number)) {
                    VLOG(kCategory, LOG_ERROR,
                         "Node item in " << inName
                                         << " uses a non int discrete value, the items should be mapped to int values "
                                            "for the processor");
                    VOLMANE_THROW(inName + " uses a non int discrete value, the items should be mapped to int values "
                                           "for the processor");
                }
                value = XMLUtils::ConvertNumber<int32_t>(number, "processorvalue");
            } else {
                value = ioNextValue;
                if (!ioList.mAutoValues)
                    VLOG(kCategory, LOG_ERROR,
                         "Node item in " << inName
                                         << " uses item without specifying the value for the processor\nIf you prefer to "
                                            "have automatic values use just never set the processor value for any of the "
                                            "items and values will be starting at zero like an enumeration ");
            }
            ioList.mValues.push_back(XMLUtils::ConvertNumber<int32_t>(static_cast<double>(value), "processorvalue"));
            if (inStrict && !ioList.mAutoValues && processorValue == nullptr)
                VOLMANE_THROW(XMLUtils::RequiredAttributeMessage("", "processorvalue"));
            // The automatic numbering counts items, whatever values they gave.
            ++ioNextValue;
        }
    }
}

ItemList* ContentLoader::GetPrecomputedFromToList(ItemList* ioTarget, const Node* inItem, const std::string& inName,
                                                  int64_t& ioNextValue)
{
    const XMLUtils::NumericConstants& numbers = mContext.mConstants.GetDoubleConstants();
    const XMLUtils::Attribute* from = XMLUtils::FindAttribute("from", inItem);
    const XMLUtils::Attribute* to = XMLUtils::FindAttribute("to", inItem);
    const XMLUtils::Attribute* nb = XMLUtils::FindAttribute("nb", inItem);
    const XMLUtils::Attribute* step = XMLUtils::FindAttribute("step", inItem);
    const XMLUtils::Attribute* text = XMLUtils::FindAttribute("text", inItem);
    const XMLUtils::Attribute* firstValue = XMLUtils::FindAttribute("first-processor-value", inItem);
    if (from == nullptr)
        VOLMANE_THROW("Internal error in GetPrecomputedFromToList.");

    std::string key;
    int32_t fromInt = 0;
    int32_t toInt = 0;
    double fromFloat = 0.0;
    double stepValue = 1.0;
    int64_t count = 0;
    bool integerMode = false;
    if (to != nullptr) {
        if (nb != nullptr)
            VOLMANE_THROW(inName + ": 'to' and 'nb' are mutually exclusive.");
        if (step != nullptr)
            VOLMANE_THROW(inName + ": 'to' and 'step' can't be used together. Use 'step' and 'nb' instead.");
        fromInt = XMLUtils::ConvertNumber<int32_t>(ArithmeticExpression::Evaluate(XMLUtils::ValueOf(from), numbers), "from");
        toInt = XMLUtils::ConvertNumber<int32_t>(ArithmeticExpression::Evaluate(XMLUtils::ValueOf(to), numbers), "to");
        count = std::abs(static_cast<int64_t>(toInt) - fromInt) + 1;
        key = "__From" + std::to_string(fromInt) + "_To" + std::to_string(toInt);
    } else if (nb != nullptr) {
        fromFloat = static_cast<double>(
            static_cast<float>(ArithmeticExpression::Evaluate(XMLUtils::ValueOf(from), numbers)));
        if (step != nullptr)
            stepValue = ArithmeticExpression::Evaluate(XMLUtils::ValueOf(step), numbers);
        count = XMLUtils::ConvertNumber<int64_t>(ArithmeticExpression::Evaluate(XMLUtils::ValueOf(nb), numbers), "nb");
        integerMode = stepValue == std::trunc(stepValue) && fromFloat == std::trunc(fromFloat);
        if (integerMode)
            key = "__From" + std::to_string(static_cast<int64_t>(fromFloat)) + "_Step" +
                  std::to_string(static_cast<int64_t>(stepValue)) + "_Nb" + std::to_string(count);
        else
            key = "__From" + FormatFixed(fromFloat) + "_Step" + FormatFixed(stepValue) + "_Nb" + std::to_string(count);
    }
    // A series is built in memory: refuse one no list of a musician could need.
    if (count < 0 || count > kMaxGeneratedItems)
        VOLMANE_THROW(inName + ": a generated item list holds 0 to " + std::to_string(kMaxGeneratedItems) +
                      " items, not " + std::to_string(count));
    const std::string prefix = text ? Text(text) : std::string();
    if (!prefix.empty())
        key += "_" + prefix;
    // The same series with another first engine value is another list.
    if (firstValue != nullptr)
        key += "_First" + std::to_string(ReadLeadingDigits(XMLUtils::ValueOf(firstValue)));

    if (ItemList* found = FindItemList(key)) {
        if (ioTarget == nullptr) {
            if (!found->mValues.empty())
                ioNextValue = static_cast<int64_t>(found->mValues.back()) + 1;
            return found;
        }
        ioTarget->Append(*found);
        if (!ioTarget->mValues.empty())
            ioNextValue = static_cast<int64_t>(ioTarget->mValues.back()) + 1;
        return ioTarget;
    }
    ItemList* list = ioTarget;
    if (list == nullptr) {
        if (mContext.mDescTable == nullptr)
            VOLMANE_THROW(inName + ": item lists need the slot's descriptor table");
        list = &mContext.mDescTable->CreateItemList();
        mContext.mItemLists.emplace(key, list);
    }
    int64_t value = firstValue ? ReadLeadingDigits(XMLUtils::ValueOf(firstValue)) : ioNextValue;
    auto append = [&](std::string inText) {
        if (CharacterCount(inText) > ItemList::kMaxItemLength)
            VOLMANE_THROW("Item too long " + inText);
        list->mItems.push_back(std::move(inText));
        list->mValues.push_back(XMLUtils::ConvertNumber<int32_t>(static_cast<double>(value), "processorvalue"));
        ++value;
    };
    if (to != nullptr) {
        const int64_t direction = toInt >= fromInt ? 1 : -1;
        for (int64_t n = fromInt;; n += direction) {
            append(prefix + std::to_string(n));
            if (n == toInt)
                break;
        }
    } else if (nb == nullptr) {
        VOLMANE_THROW(inName + ": 'from' requires 'to' or 'nb'.");
    } else {
        double x = fromFloat;
        for (int64_t i = 0; i < count; ++i) {
            const float shown = integerMode ? static_cast<float>(std::trunc(x)) : static_cast<float>(x);
            append(prefix + FormatGeneral(shown));
            x += stepValue;
        }
    }
    // Values that are not the items' positions must reach the engine as they are.
    for (size_t i = 0; i < list->mValues.size() && list->mAutoValues; ++i)
        if (list->mValues[i] != static_cast<int32_t>(i))
            list->mAutoValues = false;
    ioNextValue = value;
    return list;
}

const ItemList& ContentLoader::FindBlockItemList(const std::string& inListName, const std::string& inBlockName,
                                                 int64_t inBlockCount)
{
    const ItemList* list = FindItemList(inListName);
    if (list == nullptr)
        VOLMANE_THROW("can't find item_list " + inListName + " for block " + inBlockName);
    if (static_cast<int64_t>(list->GetItemCount()) != inBlockCount)
        VOLMANE_THROW("item_list " + inListName + " has " + std::to_string(list->GetItemCount()) +
                      " values but block " + inBlockName + " expects " + std::to_string(inBlockCount));
    return *list;
}

// --- The param node -----------------------------------------------------------------------------

ParamDescriptor ContentLoader::ReadParam(const Node* inElement, const ParametersParsingHelper& inHelper,
                                         const Naming& inNaming)
{
    const XMLUtils::NumericConstants& numbers = mContext.mConstants.GetDoubleConstants();
    const bool host = inHelper.mReadingHostParams;
    ParamDescriptor d;
    const Attributes a(inElement);
    auto literalBool = [&](int inIndex) { return xml_tools::GetBoolAttribute(a[inIndex], d.mName); };
    auto boolOrConstant = [&](int inIndex) { return XMLUtils::GetBoolOrConstant(a[inIndex], d.mName, &numbers); };
    auto evaluate = [&](int inIndex) { return ArithmeticExpression::Evaluate(XMLUtils::ValueOf(a[inIndex]), numbers); };
    auto required = [&](int inIndex) {
        if (!a.Has(inIndex))
            VOLMANE_THROW(RequiredMessage("", kVocabulary[static_cast<size_t>(inIndex)]));
        return a.Get(inIndex);
    };

    // Names.
    const std::string name = required(aName);
    const std::string separator = inNaming.mSeparator ? "_" : "";
    if (name.empty())
        d.mName = inNaming.mNamePrefix;
    else if (inNaming.mNamePrefix.empty())
        d.mName = name;
    else
        d.mName = inNaming.mNamePrefix + separator + name;
    const std::string displayName = a.Has(aDisplayName) ? SubstituteBlockIndex(a.Get(aDisplayName), d.mName, 0) : name;
    if (inNaming.mDisplayPrefix.empty())
        d.mDisplayName = displayName;
    else
        d.mDisplayName = displayName.empty() ? inNaming.mDisplayPrefix : inNaming.mDisplayPrefix + " " + displayName;
    if (a.Has(aShortDisplayName))
        d.mShortDisplayName = SubstituteBlockIndex(a.Get(aShortDisplayName), d.mName, 0);
    d.mParentGroupName = a.Get(aParentGroupName);
    if (d.mParentGroupName.empty())
        d.mParentGroupName = inNaming.mParentGroup;
    d.mGroupName = a.Get(aGroupName);
    if (d.mGroupName.empty())
        d.mGroupName = inNaming.mGroup;
    d.mTextDesc = a.Get(aTextDesc);

    // Engine.
    const std::string instance = a.Has(aProcessorInstance) ? a.Get(aProcessorInstance) : inHelper.mMainProcessorName;
    if (instance.empty())
        VOLMANE_THROW(RequiredMessage("", "processor_instance"));
    const ProcessorDescriptor& processor = mProcessors.GetDescriptor(instance);
    if (processor.mProcessorId < 0)
        VOLMANE_THROW("Processor name not defined " + instance);
    d.mProcessorId = static_cast<uint32_t>(processor.mProcessorId);
    if (a.Has(aTransmittedToProcessor) && !literalBool(aTransmittedToProcessor)) {
        d.mTransmission = eNotTransmitted;
    } else {
        if (a.Has(aProcessorParamName)) {
            const std::string text = a.Get(aProcessorParamName);
            auto prefixed = [&](const std::string& inPrefix) {
                return text.empty() ? inPrefix : inPrefix + separator + text;
            };
            if (!inNaming.mProcessorPrefix.empty())
                d.mProcessorParamName = prefixed(inNaming.mProcessorPrefix);
            else if (!inNaming.mNoProcessorPrefix && !inNaming.mNamePrefix.empty())
                d.mProcessorParamName = prefixed(inNaming.mNamePrefix);
            else
                d.mProcessorParamName = text;
        } else {
            d.mProcessorParamName = d.mName;
        }
        if (a.Has(aUpdatePresetChangeFromEngine))
            d.mUpdatePresetChangeFromEngine = literalBool(aUpdatePresetChangeFromEngine);
    }
    if (a.Has(aPreprocessor)) {
        if (d.mTransmission == eNotTransmitted)
            VOLMANE_THROW(d.mName + ": `preprocessor` param MUST have transmittedtoprocessor=\"1\"");
        if (literalBool(aPreprocessor))
            d.mTransmission = eSentToPreProcessor;
    }
    if (a.Has(aSharedByPreAndProcessor)) {
        if (d.mTransmission == eNotTransmitted)
            VOLMANE_THROW(d.mName + ": `shared_by_pre_and_processor` param MUST have transmittedtoprocessor=\"1\"");
        if (literalBool(aSharedByPreAndProcessor)) {
            if (d.mTransmission == eSentToPreProcessor)
                VOLMANE_THROW(d.mName + ": `shared_by_pre_and_processor=\"1\"` and `processor=\"1\"` are exclusive");
            d.mTransmission = eSharedByPreAndProcessor;
        }
    }
    if (a.Has(aSendToPreproDuringTransition)) {
        if (d.mTransmission != eSentToPreProcessor && d.mTransmission != eSharedByPreAndProcessor)
            VOLMANE_THROW(d.mName + ": `send_to_prepro_during_transition=\"1\"` requires to have `preprocessor=\"1\"` "
                                    "or `shared_by_pre_and_processor=\"1\"`");
        d.mSendToPreProcessorDuringTransition = true;
    }
    if (a.Has(aTriggerTransition)) {
        if (d.mTransmission == eNotTransmitted)
            VOLMANE_THROW(d.mName + ": `trigger_transition=\"1\"` requires to be sent to processor or preprocessor");
        d.mTriggerTransition = true;
    }

    // Value kind.
    const std::string initType = a.Has(aDataInitType) ? a.Get(aDataInitType) : "float";
    bool dataParameter = false;
    if (initType == "string") {
        if (host)
            VOLMANE_THROW("Param Data not allowed in vst params " + d.mName);
        const std::string initial = a.Get(aDataInitVal);
        d.mDefaultValue.SetData(initial.data(), initial.size());
        dataParameter = true;
    } else if (!a.Has(aDataSize)) {
        if (FirstChild(inElement, "item") != nullptr || FirstChild(inElement, "item_list") != nullptr)
            ReadItems(inElement, d);
    } else {
        if (host)
            VOLMANE_THROW("Param Data not allowed in vst params " + d.mName);
        const int32_t size = XMLUtils::ConvertNumber<int32_t>(evaluate(aDataSize), "datasize");
        // Refused rather than allocated: a size no engine exchange could need.
        if (size < 0 || size > kMaxDataSize)
            VOLMANE_THROW(d.mName + ": datasize must be between 0 and " + std::to_string(kMaxDataSize) + ", not " +
                          std::to_string(size));
        ParamValue value(nullptr, static_cast<uint64_t>(size));
        if (a.Has(aDataInitVal)) {
            const std::string initial = a.Get(aDataInitVal);
            uint8_t* bytes = value.GetData();
            if (initType == "float") {
                if (size % 4 != 0)
                    VOLMANE_THROW(d.mName + ": When using datainitval, the datasize should be a multiple of 4");
                const float number = static_cast<float>(ReadNumberText(initial));
                for (int32_t i = 0; i < size; i += 4)
                    std::memcpy(bytes + i, &number, sizeof number);
            } else if (initType == "byte") {
                const int32_t v = ReadLeadingInt(initial);
                if (v < 0 || v > 255)
                    VOLMANE_THROW(d.mName + ": byte datainitval must be between 0 and 255.");
                std::memset(bytes, v, static_cast<size_t>(size));
            } else if (initType == "bytes") {
                std::vector<std::string> pieces;
                stlutils::SplitString(initial, pieces, ",");
                if (pieces.size() != static_cast<size_t>(size))
                    VOLMANE_THROW(d.mName + ": you need to provide as many values as there are bytes in the data. "
                                            "Expected `" +
                                  std::to_string(size) + "` but found `" + std::to_string(pieces.size()) + "`");
                for (size_t j = 0; j < pieces.size(); ++j) {
                    const int32_t v = ReadLeadingInt(pieces[j]);
                    if (v < 0 || v > 255)
                        VOLMANE_THROW(d.mName + ": bytes datainitval must be between 0 and 255.");
                    bytes[j] = static_cast<uint8_t>(v);
                }
            } else {
                VOLMANE_THROW(d.mName + ": unknown value `" + initType + "` for attribute `datainittype`");
            }
        }
        d.mDefaultValue = std::move(value);
        dataParameter = true;
    }
    if (dataParameter && a.Has(aVariableSize) && literalBool(aVariableSize)) {
        if (d.mTransmission != eNotTransmitted)
            VOLMANE_THROW(d.mName + ": variablesize param MUST have transmittedtoprocessor=\"0\"");
        d.mFlags |= eParamVariableSize;
    }
    if (a.Has(aSingleId))
        d.mSingleId = ReadStrictInt(SubstituteBlockIndex(a.Get(aSingleId), d.mName, -1));

    // MIDI assignment.
    if (host || inHelper.mAllowAssignableInternal) {
        if (a.Has(aMidiAssignable))
            SetBit(d.mFlags, eParamMidiAssignable, literalBool(aMidiAssignable));
        else if (!inHelper.mMidiAssignableByDefault)
            d.mFlags &= ~eParamMidiAssignable;
    } else {
        if (a.Has(aMidiAssignable))
            VOLMANE_THROW("An internal parameter cannot be midiassignable : " + d.mName);
        d.mFlags &= ~eParamMidiAssignable;
    }
    d.mMidiPrefixName = a.Get(aMidiPrefixName);

    // Mapping roles.
    if (a.Has(aMappable)) {
        SetBit(d.mMappingFlags, eMappingMappable, literalBool(aMappable));
        d.mMappingParam = SubstituteBlockIndex(required(aMappingParam), d.mName, 0);
        if (a.Has(aNbMapping))
            d.mNbMapping = XMLUtils::ConvertNumber<uint64_t>(evaluate(aNbMapping), "nb_mapping");
        if (a.Has(aMappedSlot))
            d.mMappedSlot = ReadStrictInt(SubstituteBlockIndex(a.Get(aMappedSlot), d.mName, 0));
        SetBit(d.mMappingFlags, eMappingMapAssignable, a.Has(aMapAssignable) ? literalBool(aMapAssignable) : true);
    }
    if (a.Has(aIsMappingParam)) {
        const bool isMapping = literalBool(aIsMappingParam);
        SetBit(d.mMappingFlags, eMappingIsMappingParam, isMapping);
        if (isMapping) {
            d.mFlags |= eParamSavedInState | eParamSavedInPreset;
            const int32_t none = -1;
            d.mDefaultValue.SetData(&none, sizeof none);
        }
        d.mMappableParam = SubstituteBlockIndex(required(aMappableParam), d.mName, 0);
    }
    const std::array<std::pair<int, uint32_t>, 6> roles = {{{aIsMappingAmountParam, eMappingAmount},
                                                            {aIsMappingAmountEnvParam, eMappingAmountEnv},
                                                            {aIsMappingBaseValueParam, eMappingBaseValue},
                                                            {aIsMappingTotalValueParam, eMappingTotalValue},
                                                            {aIsMappingMinValueParam, eMappingMinValue},
                                                            {aIsMappingMaxValueParam, eMappingMaxValue}}};
    for (const auto& [attribute, bit] : roles) {
        if (!a.Has(attribute))
            continue;
        const bool value = literalBool(attribute);
        SetBit(d.mMappingFlags, bit, value);
        const std::string attributeName(kVocabulary[static_cast<size_t>(attribute)]);
        if (value && (d.mMappingFlags & eMappingIsMappingParam) != 0)
            VOLMANE_THROW("Param " + d.mName + " can't have is_mapping_param and " + attributeName + " at the same time.");
        if (!a.Has(aMappableParam))
            VOLMANE_THROW(RequiredMessage(d.mName, "mappable_param"));
        d.mMappableParam = SubstituteBlockIndex(a.Get(aMappableParam), d.mName, 0);
        if (!a.Has(aMappingIndex))
            VOLMANE_THROW(RequiredMessage(d.mName, "mapping_index"));
        d.mMappingIndex = XMLUtils::ConvertNumber<int32_t>(
            ArithmeticExpression::Evaluate(SubstituteBlockIndex(a.Get(aMappingIndex), d.mName, 0), numbers),
            "mapping_index");
    }
    if (a.Has(aIsMacroNameParam)) {
        SetBit(d.mMappingFlags, eMappingMacroName, literalBool(aIsMacroNameParam));
        if ((d.mMappingFlags & eMappingMacroName) != 0 &&
            (d.mMappingFlags & (eMappingIsMappingParam | eMappingAmount)) != 0)
            VOLMANE_THROW("Param " + d.mName +
                          " can't have is_macro_name_param and is_mapping_param or is_mapping_amount_param at the same "
                          "time.");
        if (d.mDefaultValue.IsFloat())
            VOLMANE_THROW("Parameter with is_macro_name_param must be a data parameter. (requires attribute datasize)");
    }

    // Value mapping and defaults.
    MappingAttributes mapping;
    mapping.mMapping = a[aMapping];
    mapping.mMin = a[aMappingMin];
    mapping.mMax = a[aMappingMax];
    mapping.mPrecision = a[aMappingPrecision];
    mapping.mFinetune = a[aMappingPrecisionFinetune];
    mapping.mFlipped = a[aMappingFlipped];
    mapping.mTable = a[aMappingTable];
    ReadMappings(inElement, mapping, d);

    if (a.Has(aDefaultValNorm) && a.Has(aDefaultValNormEval))
        VOLMANE_THROW("Param " + d.mName + ": can't have both defaultvalnorm and defaultvalnormeval.");
    if ((a.Has(aDefaultValNorm) || a.Has(aDefaultValNormEval)) && a.Has(aDefaultValMapped))
        VOLMANE_THROW("Param " + d.mName + ": can't have both defaultvalnorm and defaultvalmapped.");
    std::optional<float> defaultValue;
    if (a.Has(aDefaultValNorm))
        defaultValue = static_cast<float>(ReadNumberText(a.Get(aDefaultValNorm)));
    else if (a.Has(aDefaultValNormEval))
        defaultValue = static_cast<float>(evaluate(aDefaultValNormEval));
    else if (a.Has(aDefaultValMapped))
        defaultValue = d.mMapping.ValueToNormalized(static_cast<float>(ReadNumberText(a.Get(aDefaultValMapped))));
    if (defaultValue) {
        d.mDefaultValue.SetFloat(*defaultValue);
        d.mResetValue = *defaultValue;
    }
    if (a.Has(aResetable))
        d.mResetable = literalBool(aResetable);
    if (a.Has(aResetValNorm))
        d.mResetValue = static_cast<float>(ReadNumberText(a.Get(aResetValNorm)));

    // Host flags.
    std::optional<int32_t> automatable;
    if (a.Has(aAutomatable))
        automatable = XMLUtils::ConvertNumber<int32_t>(evaluate(aAutomatable), "automatable");
    int hostFlagCount = (automatable && *automatable == 1) ? 1 : 0;
    for (int attribute : {aVstNoFlag, aBypass, aMidiCC, aIsMeterValue, aIsProgramChange})
        hostFlagCount += a.Has(attribute) ? 1 : 0;
    if (hostFlagCount > 1)
        VOLMANE_THROW("Attributes vstnoflag, bypass, automatable, midicc, and isprogramchange are exclusive.");
    if (!host) {
        if (hostFlagCount > 0)
            VOLMANE_THROW("Internal parameter " + d.mName + " can't have vst flags.");
        d.mVstFlags = eVstNoFlag;
    }
    if (a.Has(aVstNoFlag)) {
        if (a.Get(aVstNoFlag) != "1")
            VOLMANE_THROW("Useless parameters vstnoflag");
        d.mVstFlags = eVstNoFlag;
    }
    if (a.Has(aBypass)) {
        if (a.Get(aBypass) != "1")
            VOLMANE_THROW("Useless parameters bypass");
        d.mVstFlags = eVstBypass | eVstCanAutomate;
    }
    if (automatable) {
        if (*automatable != 0)
            VLOG(kCategory, LOG_NOTICE, "Useless parameters CanAutomate for param " << d.mName);
        else if (mHostName == "Studio One")
            d.mVstFlags &= ~static_cast<uint32_t>(eVstCanAutomate);
        else
            d.mVstFlags = eVstReadOnly;
    }
    if (a.Has(aMidiCC)) {
        if (a.Get(aMidiCC) == "0")
            VOLMANE_THROW("Useless parameters IsMidiCCHelper");
        d.mVstFlags = eVstMidiCCHelper;
    }
    if (a.Has(aIsMeterValue)) {
        if (a.Get(aIsMeterValue) == "0")
            VOLMANE_THROW("Useless parameters metervalue");
        d.mVstFlags = eVstMeter | eVstReadOnly;
        d.mFlags = (d.mFlags | eParamNotSetModified) & ~(eParamSavedInState | eParamSavedInPreset);
    }
    if (a.Has(aIsProgramChange) && literalBool(aIsProgramChange))
        d.mVstFlags = eVstProgramChange;

    d.mUnit = a.Get(aUnit);
    if (d.mUnit == "noUnit")
        d.mUnit.clear();

    // Persistence.
    if (a.Has(aSavedInPrefFile)) {
        if (boolOrConstant(aSavedInPrefFile))
            d.mFlags = (d.mFlags | eParamSavedInPrefFile | eParamNotSetModified) &
                       ~(eParamSavedInState | eParamSavedInPreset);
        else
            d.mFlags &= ~eParamSavedInPrefFile;
    }
    if (a.Has(aNotSetModified)) {
        if (boolOrConstant(aNotSetModified))
            d.mFlags = (d.mFlags | eParamNotSetModified) & ~(eParamSavedInState | eParamSavedInPreset);
        else
            d.mFlags &= ~eParamNotSetModified;
    }
    const std::array<std::pair<int, uint32_t>, 7> persistence = {{{aSavedInState, eParamSavedInState},
                                                                  {aSavedInPreset, eParamSavedInPreset},
                                                                  {aSavedInPresetIfUserChangeMacro,
                                                                   eParamSavedInPresetIfUserChangeMacro},
                                                                  {aHistoryIgnoreFromUI, eParamHistoryIgnoreFromUI},
                                                                  {aHistoryIgnoreFromProcessor,
                                                                   eParamHistoryIgnoreFromProcessor},
                                                                  {aRealtimeMidi, eParamRealtimeMidi},
                                                                  {aParamTransferTarget, eParamTransferTarget}}};
    for (const auto& [attribute, bit] : persistence)
        if (attribute != aRealtimeMidi && attribute != aParamTransferTarget && a.Has(attribute))
            SetBit(d.mFlags, bit, boolOrConstant(attribute));
    if (a.Has(aIgnoreOnLoad))
        SetBit(d.mFlags, eParamIgnoreOnLoad, literalBool(aIgnoreOnLoad));
    if (a.Has(aResetOnLoad))
        SetBit(d.mFlags, eParamResetOnLoad, literalBool(aResetOnLoad));
    if (a.Has(aEngineListener))
        d.mEngineListener = literalBool(aEngineListener);
    if (a.Has(aCanLoseMessageFromProcessor))
        d.mCanLoseMessageFromProcessor = literalBool(aCanLoseMessageFromProcessor);

    // Optimisation.
    if (a.Has(aOptimizeSaveLoad)) {
        if (a.Has(aOptimizeSave) || a.Has(aOptimizeLoad))
            VOLMANE_THROW(d.mName + ": Can't have optimizesave if optimizesaveload is present.");
        if (d.HasFlag(eParamIgnoreOnLoad))
            VOLMANE_THROW(d.mName + ": Can't have optimizeload and ignoreonload on a parameter.");
        const bool value = literalBool(aOptimizeSaveLoad);
        SetBit(d.mFlags, eParamOptimizeSave, value);
        SetBit(d.mFlags, eParamOptimizeLoad, value);
    } else {
        if (a.Has(aOptimizeSave))
            SetBit(d.mFlags, eParamOptimizeSave, literalBool(aOptimizeSave));
        if (a.Has(aOptimizeLoad)) {
            if (d.HasFlag(eParamIgnoreOnLoad))
                VOLMANE_THROW(d.mName + ": Can't have optimizeload and ignoreonload on a parameter.");
            SetBit(d.mFlags, eParamOptimizeLoad, literalBool(aOptimizeLoad));
        }
    }
    if (a.Has(aStream)) {
        d.mIsStream = true;
        d.mStreamId = ReadStrictInt(a.Get(aStream));
    }
    if (a.Has(aHideOnMono))
        SetBit(d.mFlags, eParamHideOnMono, literalBool(aHideOnMono));

    // Samples.
    if (a.Has(aIsAudioSampleObject) && literalBool(aIsAudioSampleObject)) {
        // The default of a sample object is a serialised sample record of the preset data
        // layer, which this build does not have yet.
        VOLMANE_THROW(d.mName + ": audio sample objects are not supported by this build");
    }
    if (a.Has(aIsAudioSamplePath) && literalBool(aIsAudioSamplePath)) {
        if (a.Has(aDefaultSamplePath))
            VOLMANE_THROW(d.mName + ": default_sample_path must be on the audio_sample_object, not on the "
                                    "audio_sample_path.");
        d.mFlags |= eParamAudioSamplePath;
        d.mDefaultValue.SetData(nullptr, 260);
    }
    if (a.Has(aRpnScaleFactor)) {
        const float factor = static_cast<float>(ReadNumberText(a.Get(aRpnScaleFactor)));
        if (factor != 0.f)
            d.mRpnScaleFactor = factor;
    }
    for (const auto& [attribute, bit] : persistence)
        if ((attribute == aRealtimeMidi || attribute == aParamTransferTarget) && a.Has(attribute))
            SetBit(d.mFlags, bit, boolOrConstant(attribute));
    return d;
}

} // namespace Volmane::WrapperLib
