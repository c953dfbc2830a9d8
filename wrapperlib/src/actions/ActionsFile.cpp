#include "wrapperlib/src/actions/ActionsFile.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/Resources.h"
#include "basictools/math/ArithmeticExpression.h"
#include "basictools/xml/xml_tools.h"
#include "wrapperlib/src/Params/IParamManager.h"
#include "jucevolmanelib/src/DeclarativeUI/UIBuilder.h"
#include "wrapperlib/src/actions/EngineCache.h"
#include "wrapperlib/src/actions/ParamForcer.h"
#include "wrapperlib/src/actions/ParamSplitter.h"
#include "wrapperlib/src/actions/PolyLimiter.h"
#include "wrapperlib/src/actions/PresetParametersLock.h"
#include "wrapperlib/src/actions/ProxyParam.h"
#include "wrapperlib/src/actions/SamplesManager.h"
#include "wrapperlib/src/actions/XMLDataLoader.h"

namespace Volmane::WrapperLib {

namespace {

const ActionTag* FindTag(std::string_view inTag)
{
    for (const ActionTag& tag : kActionTags)
        if (tag.mTag == inTag)
            return &tag;
    return nullptr;
}

struct CreatorRegistry {
    std::mutex mMutex;
    std::map<std::string, ActionCreator, std::less<>> mCreators;
    std::set<std::string, std::less<>> mReportedMissing;

    CreatorRegistry()
    {
        // The actions this layer provides itself.
        mCreators.emplace("param_forcer", [](const ActionCreateArgs& inArgs) {
            return CreatedAction{ParamForcer::Create(inArgs), -1};
        });
        mCreators.emplace("proxy_param", [](const ActionCreateArgs& inArgs) {
            return CreatedAction{ProxyParam::Create(inArgs), -1};
        });
        mCreators.emplace("preset_parameters_lock", [](const ActionCreateArgs& inArgs) {
            return CreatedAction{PresetParametersLock::Create(inArgs), -1};
        });
        mCreators.emplace("samplesmanager", [](const ActionCreateArgs& inArgs) {
            return CreatedAction{SamplesManager::Create(inArgs), -1};
        });
        mCreators.emplace("xml_data_loader", [](const ActionCreateArgs& inArgs) {
            return CreatedAction{XMLDataLoader::Create(inArgs), -1};
        });
        mCreators.emplace("poly_limiter", [](const ActionCreateArgs& inArgs) {
            std::unique_ptr<PolyLimiter> limiter = PolyLimiter::Create(inArgs);
            const int32_t slot = limiter->GetSlot();
            return CreatedAction{std::move(limiter), slot};
        });
        mCreators.emplace("engine_cache", [](const ActionCreateArgs& inArgs) {
            return CreatedAction{EngineCache::Create(inArgs), -1};
        });
        mCreators.emplace("param_splitter", [](const ActionCreateArgs& inArgs) {
            return CreatedAction{ParamSplitter::Create(inArgs), -1};
        });
    }
};

CreatorRegistry& Registry()
{
    static CreatorRegistry registry;
    return registry;
}

ActionCreator FindCreator(std::string_view inTag)
{
    CreatorRegistry& registry = Registry();
    const std::lock_guard<std::mutex> lock(registry.mMutex);
    const auto found = registry.mCreators.find(inTag);
    if (found != registry.mCreators.end())
        return found->second;
    if (registry.mReportedMissing.emplace(inTag).second)
        CLog::LogTextAndString("description", LOG_ERROR, "This build has no action of type ", inTag);
    return {};
}

std::string FolderOf(const std::string& inPath)
{
    std::string folder = std::filesystem::path(inPath).parent_path().generic_string();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// Parses the file and answers its "rootnode"; the document and its text live in the holder.
struct ParsedFile {
    xml_tools::Document mDocument;
    std::string mText;
    XMLUtils::Node* mRoot = nullptr;

    explicit ParsedFile(const std::string& inPath)
    {
        mRoot = xml_tools::LoadRootNode(inPath, mDocument, mText);
        if (mRoot == nullptr)
            throw CException("Node (rootnode) required not defined ", "BaseController", __LINE__);
    }
};

void WalkNodes(const XMLUtils::Node* inParent, ActionsShared& ioShared, const ActionNodeVisitor& inVisitor);

// The constants of a file's root, then its nodes, read with the file's own folder.
void WalkRoot(const std::string& inPath, const XMLUtils::Node* inRoot, ActionsShared& ioShared,
              const ActionNodeVisitor& inVisitor)
{
    if (const XMLUtils::Node* constants = inRoot->first_node("constants"))
        ParseActionConstants(constants, ioShared);
    const std::string savedFolder = std::exchange(ioShared.mResourcesFolder, FolderOf(inPath));
    WalkNodes(inRoot, ioShared, inVisitor);
    ioShared.mResourcesFolder = savedFolder;
}

// An "xmlfile_actions" node: the file it names, beside the including file, is walked in its
// place. The name comes from the file being read, so it may not lead out of that folder.
void FollowInclude(const XMLUtils::Node* inNode, ActionsShared& ioShared, const ActionNodeVisitor& inVisitor)
{
    if (inVisitor.mFollowInclude && !inVisitor.mFollowInclude())
        return;
    const std::string name = XMLUtils::GetRequiredAttributeValue("filename", inNode);
    const std::string path = ioShared.mResourcesFolder + name;
    std::error_code error;
    if (!IsResourceRelativeName(name) || !std::filesystem::exists(path, error)) {
        CLog::LogXmlFileNotFetched("description", name);
        return;
    }
    const ParsedFile file(path);
    WalkRoot(path, file.mRoot, ioShared, inVisitor);
}

void WalkNodes(const XMLUtils::Node* inParent, ActionsShared& ioShared, const ActionNodeVisitor& inVisitor)
{
    JuceVolmaneLib::DeclarativeUI::UIBuilder::ForEachExpandedChild(
        inParent, ioShared,
        [&](XMLUtils::Node* inChild) {
            const std::string_view tag = XMLUtils::NameOf(inChild);
            if (tag == "constants")
                return;
            if (tag == "xmlfile_actions")
                FollowInclude(inChild, ioShared, inVisitor);
            else if (inVisitor.mOnAction)
                inVisitor.mOnAction(inChild, ioShared);
        },
        JuceVolmaneLib::DeclarativeUI::UIBuilder::kMirrorNumeric | JuceVolmaneLib::DeclarativeUI::UIBuilder::kNoArrays);
}

void Store(ActionContext& ioContext, ActionStorage inStorage, CreatedAction&& ioCreated)
{
    SlotActions& slot = *ioContext.mSlots[ioContext.mSlotIndex];
    switch (inStorage) {
    case ActionStorage::eList:
        if (ioCreated.mAction)
            slot.mParamActions.push_back(std::move(ioCreated.mAction));
        break;
    case ActionStorage::eLinkedList:
        if (ioCreated.mAction)
            slot.mLinkedParams.push_back(std::move(ioCreated.mAction));
        break;
    case ActionStorage::eLockList:
        if (ioCreated.mAction)
            slot.mPresetLocks.push_back(std::move(ioCreated.mAction));
        break;
    case ActionStorage::eSamplesManager:
        slot.mSamplesManager = std::move(ioCreated.mAction);
        break;
    case ActionStorage::eEngineCache:
        slot.mEngineCache = std::move(ioCreated.mAction);
        break;
    case ActionStorage::ePolyLimiter: {
        const int32_t target = ioCreated.mTargetSlot < 0 ? static_cast<int32_t>(ioContext.mSlotIndex)
                                                         : ioCreated.mTargetSlot;
        SlotActions* owner = target < static_cast<int32_t>(kSlotCount) ? ioContext.mSlots[target] : nullptr;
        // A slot keeps its first limiter; the new one is destroyed.
        if (owner != nullptr && !owner->mPolyLimiter)
            owner->mPolyLimiter = std::move(ioCreated.mAction);
        break;
    }
    }
}

// Creates the action of one action node and stores it.
void CreateAction(ActionContext& ioContext, ActionsShared& ioShared, XMLUtils::Node* inNode)
{
    const std::string tag(XMLUtils::NameOf(inNode));
    const ActionCreateArgs args{*inNode,
                                tag,
                                ioContext.mResolver,
                                *ioContext.mController,
                                ioShared,
                                ioContext.mSlotIndex,
                                ioContext.mDescriptorKey,
                                ioContext.mHost};
    if (const ActionTag* known = FindTag(tag)) {
        const ActionCreator creator = FindCreator(tag);
        if (!creator)
            return;
        Store(ioContext, known->mStorage, creator(args));
        return;
    }
    std::unique_ptr<IParamAction> product;
    if (ioContext.mProductHook)
        product = ioContext.mProductHook(args);
    if (!product)
        VOLMANE_THROW("Unknown action: " + tag);
    ioContext.mSlots[ioContext.mSlotIndex]->mParamActions.push_back(std::move(product));
}

// The walk that runs the factory on every action node, following every include.
ActionNodeVisitor ActionCreation(ActionContext& ioContext)
{
    ActionNodeVisitor visitor;
    visitor.mOnAction = [&ioContext](XMLUtils::Node* inNode, ActionsShared& ioShared) {
        CreateAction(ioContext, ioShared, inNode);
    };
    return visitor;
}

} // namespace

bool RegisterActionCreator(std::string_view inTag, ActionCreator inCreator)
{
    if (FindTag(inTag) == nullptr || !inCreator)
        return false;
    CreatorRegistry& registry = Registry();
    const std::lock_guard<std::mutex> lock(registry.mMutex);
    registry.mCreators[std::string(inTag)] = std::move(inCreator);
    return true;
}

bool HasActionCreator(std::string_view inTag)
{
    CreatorRegistry& registry = Registry();
    const std::lock_guard<std::mutex> lock(registry.mMutex);
    return registry.mCreators.count(inTag) != 0;
}

void ParseActionConstants(const XMLUtils::Node* inConstants, ActionsShared& ioShared)
{
    if (inConstants == nullptr)
        return;
    for (const XMLUtils::Node* child = inConstants->first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string_view tag = XMLUtils::NameOf(child);
        const std::string name = XMLUtils::GetRequiredAttributeValue("name", child);
        const std::string value = XMLUtils::GetRequiredAttributeValue("value", child);
        if (tag == "double")
            ioShared.AddDoubleConstant(name, ArithmeticExpression::Evaluate(value, ioShared.GetDoubleConstants()), false);
        else if (tag == "string")
            ioShared.AddStringConstant(name, ioShared.SubstituteConstants(value), false);
        else
            VOLMANE_THROW("Unknown constant kind in actions file: " + std::string(tag));
    }
}

void LoadActionsFile(const std::string& inPath, ActionContext& ioContext)
{
    if (ioContext.mSlotIndex >= kSlotCount || ioContext.mSlots[ioContext.mSlotIndex] == nullptr ||
        ioContext.mController == nullptr)
        VOLMANE_THROW("Actions file read without a slot or a controller: " + inPath);
    std::string path = inPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    try {
        ActionsShared shared;
        shared.mSlotIndex = static_cast<int32_t>(ioContext.mSlotIndex);
        const ParamNameResolver resolver = ioContext.mResolver;
        shared.SetParamIdxResolver([resolver](const std::string&, const std::string& inName, bool& ioInternal) {
            const uint32_t id = resolver ? resolver(inName) : kParamNotFound;
            if (id != kParamNotFound)
                ioInternal = InternalParamIds::IsInternal(id);
            return static_cast<int32_t>(id);
        });
        WalkActionsFile(path, shared, ActionCreation(ioContext));
    } catch (const std::exception& e) {
        CLog::LogXmlPathParseError("description", path, e.what());
        throw;
    } catch (...) {
        CLog::LogTextAndPath("description", LOG_ERROR, "[XML] Error on parse file ", path);
        throw;
    }
}

void WalkActionsFile(const std::string& inPath, ActionsShared& ioShared, const ActionNodeVisitor& inVisitor)
{
    const ParsedFile file(inPath);
    ioShared.SetSyntaxVersion(XMLUtils::GetIntAttribute("syntax_version", file.mRoot, nullptr, 1, nullptr));
    WalkRoot(inPath, file.mRoot, ioShared, inVisitor);
}

void CreateActions(ActionContext& ioContext, ActionsShared& ioShared, const XMLUtils::Node* inNode)
{
    WalkNodes(inNode, ioShared, ActionCreation(ioContext));
}

void ReadMultipleParams(const XMLUtils::Node* inNode, ActionsShared& ioShared, const ParamNameResolver& inResolver,
                        std::vector<uint32_t>& ioIds)
{
    JuceVolmaneLib::DeclarativeUI::UIBuilder::ExpandControlNodes(
        inNode, ioShared, "multiple_params",
        [&](XMLUtils::Node* inChild) {
            const std::string name = XMLUtils::GetRequiredAttribute(ioShared, "param", inChild);
            const uint32_t id = inResolver ? inResolver(name) : kParamNotFound;
            if (id == kParamNotFound)
                throw CException("ParamForcer: unknown param ", "ParamForcer.h", __LINE__);
            ioIds.push_back(id);
        },
        0);
}

} // namespace Volmane::WrapperLib
