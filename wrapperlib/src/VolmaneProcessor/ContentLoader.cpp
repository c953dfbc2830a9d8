#include "wrapperlib/src/VolmaneProcessor/ContentLoader.h"

#include <charconv>
#include <chrono>
#include <cstring>
#include <limits>
#include <filesystem>
#include <utility>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/CTiming.h"
#include "basictools/math/ArithmeticExpression.h"
#include "basictools/platform/Platform.h"
#include "basictools/stlutils/StringUtils.h"
#include "basictools/xml/xml_tools.h"
#include "wrapperlib/src/Params/LocatedLog.h"
#include "wrapperlib/src/Params/ReservedParams.h"
#include "wrapperlib/src/VolmaneProcessor/ContentLoaderTools.h"

namespace Volmane::WrapperLib {

using namespace ContentLoaderTools;

namespace {

constexpr const char* kCategory = "description";

[[noreturn]] void ThrowMissingNode(std::string_view inName)
{
    VOLMANE_THROW("Node (" + std::string(inName) + ") required not defined ");
}

std::string FolderOf(const std::string& inPath)
{
    const size_t cut = inPath.find_last_of('/');
    return cut == std::string::npos ? std::string() : inPath.substr(0, cut);
}

} // namespace

size_t Fnv1aHash::operator()(std::string_view inText) const noexcept
{
    uint64_t hash = 14695981039346656037ull;
    for (char c : inText) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return static_cast<size_t>(hash);
}

// --- Parsing helper ---------------------------------------------------------------------------

ContentLoader::ParametersParsingHelper::ParametersParsingHelper(InstrumentParamDesc& inTable, bool inReadingHostParams,
                                                                bool inIsMainDescription,
                                                                bool inAllowAssignableInternal,
                                                                bool inMidiAssignableByDefault)
    : mTable(inTable), mReadingHostParams(inReadingHostParams), mIsMainDescription(inIsMainDescription),
      mAllowAssignableInternal(inAllowAssignableInternal), mMidiAssignableByDefault(inMidiAssignableByDefault)
{
}

ContentLoader::ParametersParsingHelper::~ParametersParsingHelper() = default;

void ContentLoader::ParametersParsingHelper::OnDescriptorRead(ParamDescriptor&) {}

void ContentLoader::ParametersParsingHelper::AddDescriptor(const ParamDescriptor& inDescriptor)
{
    AddDescriptor(ParamDescriptor(inDescriptor));
}

void ContentLoader::ParametersParsingHelper::AddDescriptor(ParamDescriptor&& inDescriptor)
{
    if (inDescriptor.mDisplayName.empty())
        inDescriptor.mDisplayName = inDescriptor.mName;
    uint32_t id = 0;
    if (mReadingHostParams) {
        const bool automatable = inDescriptor.IsAutomatable();
        if (!mAllAutomatableSoFar && automatable)
            VOLMANE_THROW("Parameter " + inDescriptor.mName +
                          " can't be automatable because the previous parameter  is non automatable.");
        if (mAllAutomatableSoFar && !automatable)
            mAllAutomatableSoFar = false;
        id = static_cast<uint32_t>(mTable.GetVstParamDescriptors().size());
    } else {
        id = static_cast<uint32_t>(mTable.GetInternalParamDescriptors().size()) | kInternalParamBit;
    }
    mTable.AddDescriptor(std::move(inDescriptor), id);
}

void ContentLoader::ParametersParsingHelper::SetFirstMidiHelper()
{
    mTable.SetFirstMIDICCHelperVstIndex(static_cast<uint32_t>(mTable.GetVstParamDescriptors().size()));
}

// --- Loader -------------------------------------------------------------------------------------

ContentLoader::ContentLoader(int32_t inSlotId, bool inIsMainDescription, std::vector<std::string> inControllerNames,
                             InstrumentParamDescArray& inDescArray, ProcessorDescriptors& inProcessors)
    : mSlotId(inSlotId), mIsMainDescription(inIsMainDescription), mControllerNames(std::move(inControllerNames)),
      mDescArray(inDescArray), mProcessors(inProcessors)
{
    mContext.mLoader = this;
}

ContentLoader::~ContentLoader() = default;

MappingTools::PotardMappingHolder ContentLoader::CreateMapping(const std::string& inText, ParsingContext&)
{
    MappingTools::PotardMappingHolder holder;
    holder.SetMapping(MappingTools::ParsePotardMapping(inText));
    return holder;
}

void ContentLoader::OnItemListsAndMappingsRead(ParsingContext&) {}

void ContentLoader::OnConstantsRead(const XMLUtils::NumericConstants&) {}

std::unique_ptr<ContentLoader::ParametersParsingHelper>
ContentLoader::CreateParsingHelper(InstrumentParamDesc& inTable, bool inReadingHostParams, bool inIsMainDescription,
                                   bool inAllowAssignableInternal, bool inMidiAssignableByDefault)
{
    return std::make_unique<ParametersParsingHelper>(inTable, inReadingHostParams, inIsMainDescription,
                                                     inAllowAssignableInternal, inMidiAssignableByDefault);
}

int32_t ContentLoader::ReadContent(void* inContext)
{
    mReadContext = inContext;
    mContext.mCurrentFilePath = mPath;
    CTiming timing("Read Parameter XML " + std::string(stlutils::FileNameFromPath(mPath.c_str(), "/\\")), LOG_INFO,
                   "timing");
    mContext.mDescTable = &mDescArray.CreateSlot(mSlotId);
    if (mPath.empty()) {
        VLOG(kCategory, LOG_NOTICE, "[XML] File not initialized, unlock and exit.");
        return 2;
    }
    VLOG(kCategory, LOG_NOTICE, "Parsing processor contents file " << mPath);
    try {
        std::string text = xml_tools::ReadFileToString(mPath);
        std::unique_ptr<XmlTextDocument> document;
        const Node* root = nullptr;
        if (!text.empty()) {
            document = std::make_unique<XmlTextDocument>(std::move(text), false, mPath);
            for (const Node* node = document->GetDocument().first_node(); node; node = node->next_sibling())
                if (node->type() == rapidxml::node_element && XMLUtils::NameOf(node) == "rootnode") {
                    root = node;
                    break;
                }
        }
        if (root == nullptr)
            ThrowMissingNode("rootnode");
        mRoot = root;
        ReadRoot(root);
        mRoot = nullptr;
        document.reset();
    } catch (const std::exception& e) {
        mRoot = nullptr;
        VLOG(kCategory, LOG_ERROR, "[XML] Error on parse file " << mPath << " : " << e.what());
        return 2;
    }
    VLOG(kCategory, LOG_INFO, "[XML] Check Internal Params Mandatory.");
    if (!CheckVolmaneMandatoryParameterDescriptors()) {
        VLOG(kCategory, LOG_NOTICE, "[XML] CheckVolmaneMandatoryParameterDescriptors failed, exit." << mPath);
        return 2;
    }
    mContext.mIncludeCache.clear();
    return 1;
}

void ContentLoader::ReadRoot(const Node* inRoot)
{
    InstrumentParamDesc& table = *mContext.mDescTable;
    int major = 0;
    int minor = 0;
    int bugfix = 0;
    xml_tools::ReadVersionAttribute(inRoot, major, minor, bugfix);
    if (major > 127)
        VOLMANE_THROW("Version major should be inferior to 127");
    if (minor > 127)
        VOLMANE_THROW("Version minor should be inferior to 127");
    if (bugfix > 127)
        VOLMANE_THROW("Version bugfix should be inferior to 127");
    table.mVersionMajor = static_cast<uint8_t>(major);
    table.mVersionMinor = static_cast<uint8_t>(minor);
    table.mVersionBugfix = static_cast<uint8_t>(bugfix);
    table.mVersionGenerated = XMLUtils::GetAttributeValueOr("instrument_version_generated", inRoot, nullptr, "");

    for (auto [name, flag] : {std::pair{"sonderhall_params", &mSonderhallParams},
                              std::pair{"allow-assignable-internal-param", &mAllowAssignableInternal},
                              std::pair{"midi-assignable-by-default", &mMidiAssignableByDefault}})
        if (const XMLUtils::Attribute* attribute = XMLUtils::FindAttribute(name, inRoot))
            *flag = xml_tools::GetBoolAttribute(attribute, name);

    const XMLUtils::ChildWalk processors = XMLUtils::ChildrenNamed(inRoot, "processor");
    const Node* first = processors.GetNode();
    const Node* last = nullptr;
    for (const Node* node : XMLUtils::ChildrenNamed(inRoot, "processor"))
        last = node;
    const bool single = first != nullptr && first == last;
    if (mIsMainDescription)
        for (const Node* node : XMLUtils::ChildrenNamed(inRoot, "processor"))
            ReadProcessorNode(node, single);

    if (single) {
        mMainProcessorName = XMLUtils::GetRequiredAttributeValue("instance", first);
    } else if (const ProcessorDescriptor* main = mProcessors.FindMainDescriptor()) {
        mMainProcessorName = main->mProcessorInstanceName;
    } else {
        VLOG(kCategory, LOG_ERROR, "ProcessorDescriptors: main processor not found.");
        mMainProcessorName = mProcessors.GetDefaultDescriptor().mProcessorInstanceName;
    }

    mContext.mConstants.ClearDoubleConstants();
    if (!ParseConstants(inRoot))
        VOLMANE_THROW("[Param XML] Couldn't parse constants node.");
    OnConstantsRead(mContext.mConstants.GetDoubleConstants());
    ReadItemLists(inRoot, true);
    ReadMappingTables(inRoot);
    OnItemListsAndMappingsRead(mContext);
    ReadParameterNodes(inRoot);
}

void ContentLoader::ReadProcessorNode(const Node* inNode, bool inSingle)
{
    const std::string instance = XMLUtils::GetRequiredAttributeValue("instance", inNode);
    const std::string libName = XMLUtils::GetRequiredAttributeValue("libname", inNode);
    XMLUtils::GetRequiredAttributeValue("libpath", inNode);
    const std::string libPath = XMLUtils::GetRequiredAttributeValue("libpath64", inNode);
    // The description names the engine; it never chooses where a library is loaded from.
    if (!ProcessorDescriptors::IsBareName(libName))
        VOLMANE_THROW("Processor " + instance + ": libname must be a bare library name (no \"/\" and no \"..\"): " +
                      libName);
    if (libPath != "." && !ProcessorDescriptors::IsBareName(libPath))
        VOLMANE_THROW("Processor " + instance +
                      ": libpath64 must be \".\" or a folder of the plug-in (no \"/\" and no \"..\"): " + libPath);
    const std::string file = platform::SharedLibraryFileName(libName);
    const std::string path = libPath == "." ? file : libPath + "/" + file;
    bool isMain = inSingle;
    if (const XMLUtils::Attribute* attribute = XMLUtils::FindAttribute("is_main", inNode))
        isMain = xml_tools::GetBoolAttribute(attribute, instance);
    if (mProcessors.FindDescriptor(instance) != nullptr)
        VOLMANE_THROW("Duplicate processor name " + instance);
    if (!mProcessors.AddDescriptor(path, instance, isMain))
        VLOG(kCategory, LOG_ERROR, "processor descriptor could not be added" << LogValueLine("instance_name", instance));
    VLOG(kCategory, LOG_INFO, "Processor : id=" << instance << ", name=" << path);
}

void ContentLoader::ReadItemLists(const Node* inNode, bool inClear)
{
    if (inClear)
        mContext.mItemLists.clear();
    for (const Node* child : XMLUtils::ChildrenNamed(inNode, "item_list")) {
        const std::string name = XMLUtils::GetRequiredAttributeValue("name", child);
        if (mContext.mItemLists.count(name) != 0)
            VOLMANE_THROW("Duplicated Item List name " + name);
        const ItemList* list = ReadUnversionnedItemList(child, "", false);
        mContext.mItemLists.emplace(name, const_cast<ItemList*>(list));
    }
}

void ContentLoader::ReadMappingTables(const Node* inNode)
{
    for (const Node* child : XMLUtils::ChildrenNamed(inNode, "mapping-table")) {
        const std::string name = XMLUtils::GetRequiredAttributeValue("name", child);
        const std::string values = XMLUtils::GetRequiredAttributeValue("values", child);
        std::vector<float> list;
        size_t at = 0;
        while (at < values.size()) {
            const char c = values[at];
            if (c == 'f' || c == ',' || c == ' ' || c == '\t') {
                ++at;
                continue;
            }
            float value = 0.f;
            const char* begin = values.data() + at + (c == '+' ? 1 : 0);
            const auto result = std::from_chars(begin, values.data() + values.size(), value);
            if (result.ec != std::errc())
                VOLMANE_THROW("mapping-table '" + name + "': Can't convert value to float: " + values.substr(at));
            list.push_back(value);
            at = static_cast<size_t>(result.ptr - values.data());
        }
        if (mContext.mDescTable != nullptr)
            mContext.mDescTable->AddCustomMapping(name, std::move(list));
    }
}

void ContentLoader::ReadParameterNodes(const Node* inRoot)
{
    const Node* vst = nullptr;
    const Node* internal = nullptr;
    for (auto [name, node] : {std::pair{"vst", &vst}, std::pair{"internal", &internal}}) {
        XMLUtils::ChildWalk walk = XMLUtils::ChildrenNamed(inRoot, name);
        if (!walk)
            ThrowMissingNode(name);
        *node = walk.GetNode();
        if (walk.Next())
            VOLMANE_THROW(std::string("Only one ") + name + " node is allowed");
    }
    InstrumentParamDesc& table = *mContext.mDescTable;
    std::unique_ptr<ParametersParsingHelper> helper = CreateParsingHelper(
        table, true, mIsMainDescription, mAllowAssignableInternal, mMidiAssignableByDefault);
    helper->mMainProcessorName = mMainProcessorName;

    // Every identifier is slot × 1000000 + position: a slot holds fewer than a million of each.
    const uint64_t hostCount =
        CountParams(vst, *helper) + (mIsMainDescription ? kReservedHostParamsWithHelpers : kReservedHostParams);
    const uint64_t internalCount = CountParams(internal, *helper) + kReservedInternalParams;
    for (uint64_t count : {hostCount, internalCount})
        if (count >= kParamIdsPerSlot)
            VOLMANE_THROW("Too many parameters: " + std::to_string(count) + " (a slot holds at most " +
                          std::to_string(kParamIdsPerSlot - 1) + ")");
    table.Reserve(hostCount, internalCount);

    ReadParamsNode(vst, *helper);

    if (mIsMainDescription && CLog::GetInstance()->IsEnabled("parameters", LOG_INFO)) {
        std::string list = "VST Parameters:\n";
        const std::vector<ParamDescriptor>& descriptors = table.GetVstParamDescriptors();
        for (size_t i = 0; i < descriptors.size() && descriptors[i].IsAutomatable(); ++i)
            list += std::to_string(i) + ": " + descriptors[i].mName + "\n";
        VLOG("parameters", LOG_INFO, list);
    }
    for (const Vst3ControllerParam& controller : kVst3ControllerParams)
        table.FindMidiChannelParams(controller.mName, controller.mController);

    VLOG(kCategory, LOG_INFO, "[XML] Init Vst Reserved parameters.");
    InitVstReservedParameters(*helper);
    VLOG(kCategory, LOG_INFO, "[XML] Init Vst Reserved parameters done.");

    helper->mAllAutomatableSoFar = true;
    helper->mReadingHostParams = false;
    ReadParamsNode(internal, *helper);
    AddMandatoryInternalParameters(*helper);
}

// --- Constants, includes, conditions, counting ---------------------------------------------

bool ContentLoader::ParseConstants(const Node* inElement)
{
    const Node* constants = FirstChild(inElement, "constants");
    if (constants == nullptr)
        return true;
    XMLUtils::ConstantTable& table = mContext.mConstants;
    for (const Node* child = constants->first_node(); child; child = child->next_sibling()) {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string tag = TagOf(child);
        if (tag == "xmlfile") {
            std::string included;
            const Node* root = LoadIncludedFile(child, included);
            const std::string saved = std::exchange(mContext.mCurrentFilePath, included);
            ParseConstants(root);
            mContext.mCurrentFilePath = saved;
            continue;
        }
        const std::string name = XMLUtils::GetRequiredAttributeValue("name", child);
        XMLUtils::ConstantTable::CheckName(name);
        const XMLUtils::Attribute* ignore = XMLUtils::FindAttribute("ignore-if-exists", child);
        const bool ignoreIfExists = ignore != nullptr && XMLUtils::ValueOf(ignore) == "1";
        if (tag == "double") {
            if (ignoreIfExists && table.HasDoubleConstant(name))
                continue;
            const std::string value = XMLUtils::GetRequiredAttributeValue("value", child);
            const double number = ArithmeticExpression::Evaluate(value, table.GetDoubleConstants());
            const auto [identifier, consumed] = ArithmeticExpression::ReadIdentifier(name);
            if (identifier != name || consumed != name.size())
                VOLMANE_THROW("Invalid arithmetic constant name \"" + name +
                              "\": contains reserved characters ( ()*/\\%+-<>=!&|)");
            if (table.HasDoubleConstant(name))
                VOLMANE_THROW("Arithmetic constant \"" + name + "\" already exists !");
            table.AddDoubleConstant(name, number, false);
        } else if (tag == "string") {
            if (ignoreIfExists && table.HasStringConstant(name))
                continue;
            const std::string value = XMLUtils::GetRequiredAttributeValue("value", child);
            const std::string resolved = ArithmeticExpression::GetConstantValue(value, table.GetStringConstants());
            if (const std::optional<std::string> other = table.FindStringConflict(name))
                VOLMANE_THROW("Conflict in constant names (one is a substring of the other): " + name + " vs " + *other +
                              " ");
            table.AddStringConstant(name, resolved, false);
        } else {
            VLOG("gui", LOG_ERROR,
                 VOLMANE_LOCATED_PREFIX() << "[XML] Constants Node not supported in param xml: " << tag
                                          << " title = " << name);
            return false;
        }
    }
    return true;
}

const ContentLoader::Node* ContentLoader::LoadIncludedFile(const Node* inElement, std::string& outCanonicalPath)
{
    const std::string fileName = XMLUtils::GetRequiredAttributeValue("filename", inElement);
    const std::string folder = FolderOf(mContext.mCurrentFilePath);
    const std::string path = folder.empty() ? fileName : folder + "/" + fileName;
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        VOLMANE_THROW("xml file '" + path + "' not found.");
    const std::string canonical = std::filesystem::canonical(path).string();
    auto cached = mContext.mIncludeCache.find(canonical);
    if (cached == mContext.mIncludeCache.end()) {
        std::string text = xml_tools::ReadFileToString(canonical);
        if (text.empty())
            VOLMANE_THROW("Failed to parse xml file '" + canonical + "'");
        auto document = std::make_unique<XmlTextDocument>(std::move(text), false, canonical);
        cached = mContext.mIncludeCache.emplace(canonical, std::move(document)).first;
    }
    const Node* root = cached->second->GetFirstNode();
    while (root != nullptr && root->type() != rapidxml::node_element)
        root = root->next_sibling();
    if (root == nullptr)
        VOLMANE_THROW("xml file '" + canonical + "' has no root node.");
    outCanonicalPath = canonical;
    return root;
}

uint64_t ContentLoader::CountParams(const Node* inElement, ParametersParsingHelper& ioHelper)
{
    uint64_t count = 0;
    for (const Node* include : XMLUtils::ChildrenNamed(inElement, "xmlfile_parameters")) {
        std::string included;
        const Node* root = LoadIncludedFile(include, included);
        const std::string saved = std::exchange(mContext.mCurrentFilePath, included);
        ParseConstants(root);
        count += CountParams(root, ioHelper);
        mContext.mCurrentFilePath = saved;
    }
    for (const Node* block : XMLUtils::ChildrenNamed(inElement, "block")) {
        const int32_t instances = XMLUtils::GetIntAttribute("nbblock", block, nullptr, 1,
                                                            &mContext.mConstants.GetDoubleConstants());
        if (instances < 0)
            VOLMANE_THROW("Bad nbblock in block " + XMLUtils::GetAttributeValueOr("name", block, nullptr, "") + ": " +
                          std::to_string(instances));
        count += static_cast<uint64_t>(instances) * CountParams(block, ioHelper);
    }
    for (const Node* param : XMLUtils::ChildrenNamed(inElement, "param")) {
        (void)param;
        ++count;
    }
    for (const Node* condition : XMLUtils::ChildrenNamed(inElement, "if"))
        ReadIf(condition, [&] { count += CountParams(condition, ioHelper); });
    ioHelper.mCountCache[inElement] = count;
    return count;
}

void ContentLoader::ReadIf(const Node* inIf, const std::function<void()>& inAction)
{
    const std::string constant = XMLUtils::GetRequiredAttributeValue("constant", inIf, nullptr, "if");
    const std::string resolved =
        ArithmeticExpression::GetConstantValue(constant, mContext.mConstants.GetStringConstants());
    const int32_t value = XMLUtils::ConvertNumber<int32_t>(
        ArithmeticExpression::Evaluate(resolved, mContext.mConstants.GetDoubleConstants()), "constant");
    if (value == 1)
        inAction();
    else if (value != 0)
        VOLMANE_THROW("<if>: constant must evaluate to 0 or 1.");
}

std::string ContentLoader::SubstituteBlockIndex(const std::string& inText, const std::string& inParamName,
                                                int64_t inOffset)
{
    std::string result = inText;
    size_t at = result.find("IDX_");
    while (at != std::string::npos) {
        const size_t start = at + 4;
        size_t end = result.find_first_of("_ ", start);
        const size_t nextIdx = result.find("IDX_", start);
        if (nextIdx < end)
            end = nextIdx;
        if (end == std::string::npos)
            end = result.size();
        const std::string block = result.substr(start, end - start);
        if (block.empty())
            VOLMANE_THROW("Empty block name in '" + inText + "' for parameter " + inParamName);
        size_t found = inParamName.find(block);
        while (found != std::string::npos) {
            const size_t after = found + block.size();
            if (after < inParamName.size() && inParamName[after] >= '0' && inParamName[after] <= '9')
                break;
            found = inParamName.find(block, after);
        }
        if (found == std::string::npos)
            VOLMANE_THROW("Couldn't find idx in block " + block + " for parameter " + inParamName);
        size_t digitsEnd = found + block.size();
        while (digitsEnd < inParamName.size() && inParamName[digitsEnd] >= '0' && inParamName[digitsEnd] <= '9')
            ++digitsEnd;
        const std::string digits = inParamName.substr(found + block.size(), digitsEnd - found - block.size());
        int64_t index = 0;
        for (char c : digits) {
            index = index * 10 + (c - '0');
            if (index > std::numeric_limits<int32_t>::max())
                VOLMANE_THROW("Bad block index for parameter " + inParamName + ": " + digits);
        }
        const std::string replacement = std::to_string(index + inOffset);
        result.replace(at, 4 + block.size(), replacement);
        at = result.find("IDX_", at + replacement.size());
    }
    return result;
}

// --- Parameter lists and blocks -----------------------------------------------------------

void ContentLoader::ReadParamsNode(const Node* inElement, ParametersParsingHelper& ioHelper)
{
    ReadAndInsertParamsTags(inElement, ioHelper, Naming{});
}

void ContentLoader::ReadAndInsertParamsTags(const Node* inElement, ParametersParsingHelper& ioHelper,
                                            const Naming& inNaming)
{
    VLOG(kCategory, LOG_INFO,
         "ReadAndInsertParamsTags " << XMLUtils::NameOf(inElement) << ", inBlockNodeName:" << inNaming.mNamePrefix);
    for (const Node* child = inElement->first_node(); child; child = child->next_sibling()) {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string_view tag = XMLUtils::NameOf(child);
        if (tag == "if") {
            ReadIf(child, [&] { ReadAndInsertParamsTags(child, ioHelper, inNaming); });
        } else if (tag == "param") {
            ParamDescriptor descriptor = ReadParam(child, ioHelper, inNaming);
            if (descriptor.mName == "PluginEnabled")
                VLOG(kCategory, LOG_WARNING,
                     "Deprecated mandatory parameter PluginEnabled found in xml parameters file, consider removing it.");
            ioHelper.OnDescriptorRead(descriptor);
            ioHelper.AddDescriptor(std::move(descriptor));
        } else if (tag == "block") {
            ExpandBlock(child, ioHelper, inNaming);
        } else if (tag == "xmlfile_parameters") {
            std::string included;
            const Node* root = LoadIncludedFile(child, included);
            const std::string saved = std::exchange(mContext.mCurrentFilePath, included);
            ReadItemLists(root, false);
            ReadMappingTables(root);
            ReadAndInsertParamsTags(root, ioHelper, inNaming);
            mContext.mCurrentFilePath = saved;
        } else if (tag == "constants" || tag == "item_list" || tag == "mapping-table") {
            continue;
        } else {
            VOLMANE_THROW("Node not enabled " + std::string(tag) + " under parent " +
                          std::string(XMLUtils::NameOf(inElement)));
        }
    }
}

void ContentLoader::ExpandBlock(const Node* inBlock, ParametersParsingHelper& ioHelper, const Naming& inNaming)
{
    const XMLUtils::NumericConstants& numbers = mContext.mConstants.GetDoubleConstants();
    const std::string name = XMLUtils::GetRequiredAttributeValue("name", inBlock);
    const int32_t count = XMLUtils::GetIntAttribute("nbblock", inBlock, nullptr, 1, &numbers);
    if (count < 0)
        VOLMANE_THROW("Bad nbblock in block " + name + ": " + std::to_string(count));
    const int32_t first = XMLUtils::GetIntAttribute("firstblock", inBlock, nullptr, 1, &numbers);
    bool separator = true;
    if (const XMLUtils::Attribute* attribute = XMLUtils::FindAttribute("underscore", inBlock))
        separator = xml_tools::GetBoolAttribute(attribute, name);
    const bool hasGroups = XMLUtils::FindAttribute("group_name", inBlock) != nullptr ||
                           XMLUtils::FindAttribute("parent_group_name", inBlock) != nullptr;
    if (name.empty() && hasGroups && count == 1)
        separator = false;
    bool noProcessorPrefix = false;
    if (const XMLUtils::Attribute* attribute = XMLUtils::FindAttribute("block_procname_no_prefix", inBlock))
        noProcessorPrefix = xml_tools::GetBoolAttribute(attribute, name);
    const ItemList* names = nullptr;
    const ItemList* displayNames = nullptr;
    if (const XMLUtils::Attribute* attribute = XMLUtils::FindAttribute("name_list", inBlock))
        names = &FindBlockItemList(Text(attribute), name, count);
    if (const XMLUtils::Attribute* attribute = XMLUtils::FindAttribute("display_name_list", inBlock))
        displayNames = &FindBlockItemList(Text(attribute), name, count);
    const XMLUtils::Attribute* displayName = XMLUtils::FindAttribute("display_name", inBlock);
    const XMLUtils::Attribute* procName = XMLUtils::FindAttribute("block_procname", inBlock);
    const XMLUtils::Attribute* groupName = XMLUtils::FindAttribute("group_name", inBlock);
    const XMLUtils::Attribute* parentGroupName = XMLUtils::FindAttribute("parent_group_name", inBlock);

    for (int32_t i = 0; i < count; ++i) {
        const std::string k = std::to_string(i + 1);
        const std::string index = count == 1 ? std::string() : std::to_string(static_cast<int64_t>(first) + i);
        std::string namePart;
        if (const XMLUtils::Attribute* own = XMLUtils::FindAttribute("block" + k + "_name", inBlock))
            namePart = Text(own);
        else if (names != nullptr)
            namePart = names->mItems[static_cast<size_t>(i)];
        else
            namePart = name + index;

        Naming member;
        member.mNamePrefix = inNaming.mNamePrefix.empty()
                                 ? namePart
                                 : inNaming.mNamePrefix + (inNaming.mSeparator ? "_" : "") + namePart;
        std::string displayPart;
        if (const XMLUtils::Attribute* own = XMLUtils::FindAttribute("block" + k + "_displayname", inBlock)) {
            displayPart = SubstituteBlockIndex(Text(own), member.mNamePrefix, 0);
        } else if (displayNames != nullptr) {
            displayPart = displayNames->mItems[static_cast<size_t>(i)];
        } else if (displayName != nullptr) {
            displayPart = SubstituteBlockIndex(Text(displayName), member.mNamePrefix, 0);
            if (!displayPart.empty())
                displayPart += index;
        } else {
            displayPart = namePart;
        }
        if (displayPart.empty())
            member.mDisplayPrefix = inNaming.mDisplayPrefix;
        else if (!inNaming.mDisplayPrefix.empty())
            member.mDisplayPrefix = inNaming.mDisplayPrefix + (inNaming.mSeparator ? " " : "") + displayPart;
        else
            member.mDisplayPrefix = displayPart;

        const std::string procPart = procName != nullptr && !Text(procName).empty() ? Text(procName) + index : "";
        member.mProcessorPrefix = inNaming.mProcessorPrefix.empty()
                                      ? procPart
                                      : inNaming.mProcessorPrefix + (inNaming.mSeparator ? "_" : "") + procPart;
        member.mSeparator = separator;
        member.mNoProcessorPrefix = noProcessorPrefix;

        const std::string label = displayPart.empty() ? namePart : displayPart;
        const std::string group =
            groupName != nullptr ? SubstituteBlockIndex(Text(groupName), member.mNamePrefix, 0) : std::string();
        if (parentGroupName != nullptr) {
            member.mParentGroup = Text(parentGroupName);
            member.mGroup = groupName != nullptr ? group : label;
            if (member.mParentGroup.empty()) {
                member.mParentGroup =
                    inNaming.mParentGroup.empty() ? member.mGroup : inNaming.mParentGroup + " " + member.mGroup;
                member.mGroup.clear();
            }
        } else if (!inNaming.mParentGroup.empty()) {
            member.mParentGroup = inNaming.mParentGroup;
            member.mGroup = groupName != nullptr ? group : !inNaming.mGroup.empty() ? inNaming.mGroup : label;
        } else {
            member.mParentGroup = groupName != nullptr ? group : label;
            member.mGroup = inNaming.mGroup;
        }
        ReadAndInsertParamsTags(inBlock, ioHelper, member);
    }
}

// --- Reserved and mandatory parameters --------------------------------------------------------

const ProcessorDescriptor& ContentLoader::MainProcessor(const ParametersParsingHelper& inHelper) const
{
    const ProcessorDescriptor* main = mProcessors.FindDescriptor(inHelper.mMainProcessorName);
    if (main == nullptr)
        VOLMANE_THROW("No main processor !");
    return *main;
}

namespace {

ParamDescriptor Reserved(const std::string& inName, const std::string& inDisplayName = std::string())
{
    ParamDescriptor d;
    d.mName = inName;
    d.mDisplayName = inDisplayName;
    return d;
}

void NotSent(ParamDescriptor& ioDescriptor)
{
    ioDescriptor.mTransmission = eNotTransmitted;
}

void SentTo(ParamDescriptor& ioDescriptor, const ProcessorDescriptor& inProcessor)
{
    ioDescriptor.mTransmission = eSentToProcessor;
    ioDescriptor.mProcessorId = static_cast<uint32_t>(inProcessor.mProcessorId);
    ioDescriptor.mProcessorParamName = ioDescriptor.mName;
}

std::vector<int32_t> Counting(int32_t inCount);

// Lists without explicit values still carry their positions as engine values, so that a value
// read back from the engine finds its item.
void SetItems(ParamDescriptor& ioDescriptor, InstrumentParamDesc& ioTable, std::vector<std::string> inItems,
              std::vector<int32_t> inValues = {})
{
    ItemList& list = ioTable.CreateItemList();
    if (inValues.empty())
        inValues = Counting(static_cast<int32_t>(inItems.size()));
    list.mItems = std::move(inItems);
    list.mValues = std::move(inValues);
    ioDescriptor.mHasItemList = true;
    ioDescriptor.mItemList = &list;
}

std::vector<std::string> Numbered(const std::string& inFirst, int inFrom, int inTo)
{
    std::vector<std::string> items;
    if (!inFirst.empty())
        items.push_back(inFirst);
    for (int n = inFrom; n <= inTo; ++n)
        items.push_back(std::to_string(n));
    return items;
}

std::vector<int32_t> Counting(int32_t inCount)
{
    std::vector<int32_t> values(static_cast<size_t>(inCount));
    for (int32_t i = 0; i < inCount; ++i)
        values[static_cast<size_t>(i)] = i;
    return values;
}

ParamValue DataOf(uint64_t inSize, uint8_t inByte = 0)
{
    ParamValue value(nullptr, inSize);
    if (inByte != 0)
        std::memset(value.GetData(), inByte, inSize);
    return value;
}

const char* const kHostNames[] = {
    "Unknown Host", "Ableton Live 6", "Ableton Live 7", "Ableton Live 8", "Ableton Live", "Adobe Audition",
    "Adobe Premiere", "Apple Logic", "Ardour", "Standalone Volmane", "Bitwig Studio", "Cakewalk Sonar 8",
    "Cakewalk Sonar", "ProTools", "DigitalPerformer", "FruityLoops", "Garage Band", "Magix Samplitude", "Main Stage",
    "Pyramix", "Muse Receptor", "Reaper", "Steinberg Cubase 4", "Steinberg Cubase 5", "Steinberg Cubase 5 Bridged",
    "Steinberg Cubase 6", "Steinberg Cubase 7", "Steinberg Cubase", "Steinberg Nuendo 3", "Steinberg Nuendo 4",
    "Steinberg Nuendo 5", "Steinberg Nuendo", "Steinberg Wavelab 5", "Steinberg Wavelab 6", "Steinberg Wavelab 7",
    "Steinberg Wavelab 8", "Steinberg Wavelab", "Steinberg TestHost", "Studio One", "Tracktion 3", "Tracktion",
    "WaveBurner", "VBVSTScanner", "Mixbus", "Reason", "Komplete Kontrol", "Maschine", "Waveform",
};
static_assert(sizeof(kHostNames) / sizeof(kHostNames[0]) == 48);

} // namespace

void ContentLoader::InitVstReservedParameters(ParametersParsingHelper& ioHelper)
{
    InstrumentParamDesc& table = ioHelper.mTable;
    for (int channel = 0; channel < 16; ++channel) {
        const std::string name = "VST_ProgramChange_" + std::to_string(channel);
        ParamDescriptor d = Reserved(name, name);
        d.mVstFlags = eVstProgramChange;
        NotSent(d);
        d.mFlags = eParamIgnoreOnLoad;
        d.mDefaultValue.SetFloat(0.f);
        SetItems(d, table, Numbered("", 0, 127));
        ioHelper.AddDescriptor(std::move(d));
    }

    struct Hardware {
        const char* name;
        const char* display;
        bool midi;
    };
    std::vector<Hardware> hardware = {
        {"Select Preset Timeout", nullptr, false},
        {"Browse Preset", "Navigate through presets", true},
        {"Validate Preset", "Select Preset", true},
        {"Browse Filter", "Navigate through filters", true},
        {"Validate Filter", "Add/Remove selected filter", true},
        {"Select Multi Filter", nullptr, false},
        {"Clear Filters", nullptr, false},
        {"Active Filter Preset", nullptr, false},
        {"Active Filter Category", nullptr, false},
        {"Browse Back", nullptr, false},
        {"SendValuesToMIDIController", nullptr, false},
        {"Previous Preset", nullptr, true},
        {"Next Preset", nullptr, true},
        {"HW Controller Shift", nullptr, false},
        {"Select TesselMk2 Filter", nullptr, false},
        {"Oct Minus", nullptr, false},
        {"Oct Plus", nullptr, false},
        {"HardwareSaveControl", "Saves the current preset", true},
        {"HardwareUndoControl", "Undo the last action", true},
        {"HardwareRedoControl", "Redo the last action", true},
    };
    std::vector<std::string> displayControls;
    for (int n = 1; n <= 8; ++n)
        displayControls.push_back("HardwareDisplayControl" + std::to_string(n));
    for (const std::string& name : displayControls)
        hardware.push_back({name.c_str(), nullptr, false});
    hardware.push_back({"HardwareBackControl", nullptr, false});
    for (size_t i = 0; i < hardware.size(); ++i) {
        ParamDescriptor d = Reserved(hardware[i].name, hardware[i].display ? hardware[i].display : hardware[i].name);
        d.mVstFlags = eVstReadOnly;
        NotSent(d);
        d.mFlags = eParamIgnoreOnLoad | (hardware[i].midi ? eParamMidiAssignable : 0u);
        d.mDefaultValue.SetFloat(i < 11 ? 0.5f : 0.f);
        ioHelper.AddDescriptor(std::move(d));
    }

    const ProcessorDescriptor& main = MainProcessor(ioHelper);
    auto mpe = [&](const std::string& inName, float inMin, float inMax, int32_t inChannel, int32_t inController) {
        ParamDescriptor d = Reserved(inName, inName);
        d.mVstFlags = eVstMidiCCHelper;
        SentTo(d, main);
        d.mFlags = eParamIgnoreOnLoad;
        d.mDefaultValue.SetFloat(0.5f);
        d.mMapping.mMin = inMin;
        d.mMapping.mMax = inMax;
        ioHelper.AddDescriptor(std::move(d));
        table.SetMidiControllerParam(inName, inChannel, inController);
    };
    for (int n = 0; n < 16; ++n)
        mpe("MPE_PitchBend_" + std::to_string(n), -1.f, 1.f, n, 129);
    for (int n = 0; n < 16; ++n)
        mpe("MPE_Aftertouch_" + std::to_string(n), 0.f, 1.f, n, 128);
    for (int n = 0; n < 16; ++n)
        mpe("MPE_Brightness_" + std::to_string(n), 0.f, 1.f, n, 74);
    mpe("MPE_GlobalBrightness", 0.f, 1.f, -1, 74);
    table.SetMidiControllerParam("VST3_PitchBend", -1, 129);
    table.SetMidiControllerParam("VST3_AfterTouch", -1, 128);

    if (!ioHelper.mIsMainDescription)
        return;
    ioHelper.SetFirstMidiHelper();
    for (int channel = 1; channel <= 16; ++channel) {
        for (int controller = 0; controller < 130; ++controller) {
            const std::string name =
                "MIDI CC helper " + std::to_string(controller) + " [" + std::to_string(channel) + "]";
            ParamDescriptor d = Reserved(name, name);
            d.mVstFlags = eVstMidiCCHelper;
            NotSent(d);
            d.mFlags = 0;
            d.mDefaultValue.SetFloat(-1.f);
            d.mResetValue = -1.f;
            ioHelper.AddDescriptor(std::move(d));
        }
    }
}

namespace {

// The item lists of the mandatory internal parameters.
enum class MandatoryItems { eNone, eChannels, eOffOn, eButtons, eFilterMode, eTakeOver, eHosts, eVoices, eBudget, eControllers };

struct MandatoryParam {
    const char* mName;
    const char* mDisplayName; // null: the name
    bool mSent;
    uint32_t mFlags;
    float mDefault;
    uint32_t mDataSize;       // 0: a float parameter
    MandatoryItems mItems;
    uint32_t mVstFlags;
    const char* mTextDesc;    // null: none
    bool mEngineNameIsName;   // the engine name is given even when not sent
};

constexpr uint32_t kNsm = eParamNotSetModified;
constexpr uint32_t kIol = eParamIgnoreOnLoad;
constexpr uint32_t kState = eParamSavedInState;
constexpr uint32_t kPreset = eParamSavedInPreset;
constexpr uint32_t kPref = eParamSavedInPrefFile;

// In order. The first five stay as the file declares them when it does; the mapping slots come
// between the fifth and the sixth.
constexpr MandatoryParam kMandatoryParams[] = {
    {"CPU", nullptr, false, kNsm, 0.f, 0, MandatoryItems::eNone, eVstNoFlag, nullptr, false},
    {"MIDI Channel", nullptr, false, kState | kPref | kNsm, 0.f, 0, MandatoryItems::eChannels, eVstNoFlag,
     "Defines the instrument input MIDI channel", false},
    {"MIDI Assign", nullptr, false, kNsm | kIol, 0.f, 0, MandatoryItems::eOffOn, eVstNoFlag,
     "Enables the MIDI learn mode", false},
    {"ParamIdMidiAssignmentChanged", nullptr, false, kNsm | kIol, 0.f, 24, MandatoryItems::eNone, eVstNoFlag, nullptr,
     false},
    {"CurrentParamIdSelectedForMidiCCAssignment", nullptr, false, kNsm | kIol, -1.f, 0, MandatoryItems::eNone,
     eVstNoFlag, nullptr, false},
    {"MIDI Controller", nullptr, false, kIol, 0.5f, 0, MandatoryItems::eControllers, eVstReadOnly,
     "Sets the MIDI Controller type for the MIDI mapping", false},
    {"MidiControllerName", nullptr, false, kState | kNsm, 0.f, 32, MandatoryItems::eNone, eVstReadOnly, nullptr, false},
    {"Hardware Display", nullptr, false, kNsm, 0.f, 1024, MandatoryItems::eNone, eVstNoFlag, nullptr, false},
    {"Preview Mode", nullptr, false, kNsm, 0.f, 0, MandatoryItems::eNone, eVstNoFlag, nullptr, false},
    {"Hardware TesselMk2 Filter Display", nullptr, false, kNsm, 0.f, 0, MandatoryItems::eButtons, eVstNoFlag, nullptr,
     false},
    {"Hardware TesselMk2 Filter Mode", nullptr, false, kNsm, 0.f, 0, MandatoryItems::eFilterMode, eVstNoFlag, nullptr,
     false},
    {"MIDITakeOverMode", "Fader Pick-Up Mode", false, kPref | kNsm, 1.f, 0, MandatoryItems::eTakeOver, eVstNoFlag,
     nullptr, false},
    {"GUI Visible", nullptr, true, kNsm, 0.f, 0, MandatoryItems::eOffOn, eVstNoFlag, nullptr, false},
    {"PluginHostType", nullptr, false, kNsm, 0.f, 0, MandatoryItems::eHosts, eVstNoFlag, nullptr, true},
    {"PolyLimiter", nullptr, true, kNsm, 0.f, 0, MandatoryItems::eVoices, eVstNoFlag, nullptr, false},
    {"PolyBudget", nullptr, true, kNsm, 0.f, 0, MandatoryItems::eBudget, eVstNoFlag, nullptr, false},
    {"PolyMaxAllowedCPU", nullptr, true, kNsm, 0.f, 0, MandatoryItems::eNone, eVstNoFlag, nullptr, false},
    {"HardwareMappingChanged", nullptr, false, kPreset, 0.f, 0, MandatoryItems::eOffOn, eVstNoFlag, nullptr, false},
    {"EnableAccessibility", nullptr, false, kNsm | kIol, 0.f, 0, MandatoryItems::eOffOn, eVstNoFlag, nullptr, true},
    {"HardwareReceiveSoftConnect", "Hardware Receive Soft Connect", false, kNsm | kIol, 1.f, 0, MandatoryItems::eOffOn,
     eVstReadOnly, nullptr, false},
    {"HardwareSendSoftConnect", "Hardware Send Soft Connect", false, kNsm | kIol, 1.f, 0, MandatoryItems::eOffOn,
     eVstReadOnly, nullptr, false},
    {"WarnSafetyClip", nullptr, false, kNsm, 0.f, 0, MandatoryItems::eNone, eVstNoFlag, nullptr, false},
    {"GlobalInputMidiChannel", nullptr, false, kState | kPref | kNsm, 0.f, 0, MandatoryItems::eChannels, eVstNoFlag,
     "Defines the global input MIDI channel", false},
};
constexpr size_t kConditionalMandatoryParams = 5;

} // namespace

void ContentLoader::AddMandatoryInternalParameters(ParametersParsingHelper& ioHelper)
{
    InstrumentParamDesc& table = ioHelper.mTable;
    const ProcessorDescriptor& main = MainProcessor(ioHelper);
    auto items = [this](MandatoryItems inKind) -> std::pair<std::vector<std::string>, std::vector<int32_t>> {
        switch (inKind) {
        case MandatoryItems::eNone: return {};
        case MandatoryItems::eChannels: return {Numbered("All", 1, 16), {}};
        case MandatoryItems::eOffOn: return {{"Off", "On"}, {}};
        case MandatoryItems::eButtons: {
            std::vector<std::string> buttons = {"Off"};
            for (int n = 1; n <= 9; ++n)
                buttons.push_back("Btn" + std::to_string(n));
            return {buttons, {}};
        }
        case MandatoryItems::eFilterMode: return {{"Category", "Preset"}, {}};
        case MandatoryItems::eTakeOver: return {{"None", "Hook", "Scale"}, {}};
        case MandatoryItems::eHosts: return {std::vector<std::string>(std::begin(kHostNames), std::end(kHostNames)), {}};
        case MandatoryItems::eVoices: return {Numbered("None", 1, 512), Counting(513)};
        case MandatoryItems::eBudget: return {Numbered("None", 1, 1000), Counting(1001)};
        case MandatoryItems::eControllers:
            return {mControllerNames.empty() ? std::vector<std::string>{"None"} : mControllerNames, {}};
        }
        return {};
    };
    auto make = [&](const MandatoryParam& inParam) {
        ParamDescriptor d = Reserved(inParam.mName, inParam.mDisplayName ? inParam.mDisplayName : inParam.mName);
        if (inParam.mSent)
            SentTo(d, main);
        else
            NotSent(d);
        if (inParam.mEngineNameIsName)
            d.mProcessorParamName = d.mName;
        d.mVstFlags = inParam.mVstFlags;
        d.mFlags = inParam.mFlags;
        if (inParam.mDataSize != 0)
            d.mDefaultValue = DataOf(inParam.mDataSize);
        else
            d.mDefaultValue.SetFloat(inParam.mDefault);
        if (inParam.mTextDesc != nullptr)
            d.mTextDesc = inParam.mTextDesc;
        if (inParam.mItems != MandatoryItems::eNone) {
            auto [texts, values] = items(inParam.mItems);
            SetItems(d, table, std::move(texts), std::move(values));
        }
        return d;
    };

    for (size_t i = 0; i < std::size(kMandatoryParams); ++i) {
        const MandatoryParam& param = kMandatoryParams[i];
        if (i < kConditionalMandatoryParams && table.FindParamIdByName(param.mName)) {
            VLOG(kCategory, LOG_WARNING,
                 "Internal parameter " << param.mName
                                       << " is automatically added on the ContentLoader - please remove it from the "
                                          "param xml file");
        } else {
            ioHelper.AddDescriptor(make(param));
        }
        if (i + 1 == kConditionalMandatoryParams && mSonderhallParams) {
            for (int n = 0; n < 20; ++n) {
                for (const char* prefix : {"__Mapped__", "__HW_Mapped__"}) {
                    ParamDescriptor d = Reserved(prefix + std::to_string(n), prefix + std::to_string(n));
                    NotSent(d);
                    d.mVstFlags = eVstNoFlag;
                    d.mFlags = kState | kPreset;
                    d.mMappingFlags |= eMappingIsMappingParam;
                    d.mDefaultValue = DataOf(4, 0xFF);
                    ioHelper.AddDescriptor(std::move(d));
                }
            }
        }
    }
}

bool ContentLoader::CheckVolmaneMandatoryParameterDescriptors()
{
    InstrumentParamDesc& table = *mContext.mDescTable;
    auto loseSaving = [&table](uint32_t inId) {
        ParamDescriptor& d = table.GetDescriptorForVolmaneMandatoryParameter(inId);
        d.mFlags = (d.mFlags & ~(eParamSavedInState | eParamSavedInPreset)) | eParamIgnoreOnLoad;
    };
    if (const std::optional<uint32_t> id = table.FindParamIdByName("PresetLoading"))
        loseSaving(*id);
    for (const char* run : {"KeyboardNote", "NoteColor"}) {
        const std::optional<uint32_t> first = table.FindParamIdByName(std::string(run) + "1");
        if (!first)
            continue;
        for (uint32_t n = 0; n < 128; ++n) {
            const ParamDescriptor* d = table.FindDescriptor(*first + n);
            if (d == nullptr || d->mName != std::string(run) + std::to_string(n + 1)) {
                VLOG(kCategory, LOG_ERROR,
                     "[XML] One parameter KeyboardNote is defined - 128 need to be defined to handle the keyboard gui "
                     "automatically");
                table.UpdateIndexes();
                return false;
            }
        }
    }
    bool complete = true;
    if (mIsMainDescription) {
        for (const char* name : {"VST3_CtrlAllSoundsOff", "VST3_CtrlAllNotesOff"}) {
            const std::optional<uint32_t> id = table.FindParamIdByName(name);
            if (!id) {
                VLOG(kCategory, LOG_ERROR, "[XML] Cannot find mandatory parameter " << name);
                complete = false;
                break;
            }
            loseSaving(*id);
        }
    }
    // The flags changed above decide which lists the parameters belong to.
    table.UpdateIndexes();
    return complete;
}

} // namespace Volmane::WrapperLib
