#pragma once
// The actions file of a processor slot and the factory that turns its nodes into parameter
// actions.
//
// An actions file is an XML document with the root element "rootnode": an optional
// "syntax_version" (default 1), "constants" for the expressions of the other nodes, and one
// element per action whose tag selects the action type; "xmlfile_actions" includes another
// actions file (its "filename" is relative to the including file and may not lead out of its
// folder) whose actions join the same slot. Children are walked after control-node expansion, with arrays refused.
//
// Creators of the action types register themselves by tag (RegisterActionCreator); the table
// of kActionTags says where each type's actions are kept. A known tag without a creator in this
// build is skipped with one error line per tag; an unknown tag goes to the product's hook and
// is an error ("Unknown action: " + tag) when the hook makes nothing.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "jucevolmanelib/src/DeclarativeUI/UIBuilderUtils.h"
#include "jucevolmanelib/src/Utils/XMLUtils.h"
#include "wrapperlib/src/Params/ParamIds.h"
#include "wrapperlib/src/actions/SlotActions.h"

namespace Volmane::WrapperLib {

class IActionHost;
class IParamManager;

// The shared registry of one actions file (the GUI builder's registry, built fresh for each
// file): the constants its nodes may use, the slot index, the folder of the file being read
// (mResourcesFolder, with a trailing "/") and the slot's parameter-name resolver.
using ActionsShared = JuceVolmaneLib::DeclarativeUI::SShared;

// What a creator receives for one node.
struct ActionCreateArgs {
    const XMLUtils::Node& mNode;
    const std::string& mTag;
    const ParamNameResolver& mResolver;
    IParamManager& mController;
    ActionsShared& mShared;
    uint32_t mSlotIndex;
    // The slot's instrument identifier (the samples manager reads it).
    int32_t mDescriptorKey;
    // The plug-in object's other services for actions (values, preset loading, the message
    // thread); null when the reader was given none.
    IActionHost* mHost = nullptr;
};

// A created action; mTargetSlot names the slot whose storage takes it when the type keeps one
// per slot of its own choosing (the polyphony limiter), else -1.
struct CreatedAction {
    std::unique_ptr<IParamAction> mAction;
    int32_t mTargetSlot = -1;
};
using ActionCreator = std::function<CreatedAction(const ActionCreateArgs&)>;
// The product's action types: null when the product has none for the tag.
using ProductActionHook = std::function<std::unique_ptr<IParamAction>(const ActionCreateArgs&)>;

// Where the factory keeps the actions of a type.
enum class ActionStorage {
    eList,          // the slot's parameter-action list
    eLinkedList,    // the linked-parameter list (nothing kept when creation yields none)
    eLockList,      // the preset-parameter-lock list
    eSamplesManager,// the slot's samples manager, replacing the previous one
    eEngineCache,   // the slot's engine cache, replacing the previous one
    ePolyLimiter,   // the limiter of the slot the action names; an existing one stays
};
struct ActionTag {
    std::string_view mTag;
    ActionStorage mStorage;
};
inline constexpr std::array<ActionTag, 16> kActionTags = {{
    {"param_info_modifier", ActionStorage::eList},
    {"param_reseter", ActionStorage::eList},
    {"local_preset_reseter", ActionStorage::eList},
    {"param_linked", ActionStorage::eLinkedList},
    {"preset_parameters_lock", ActionStorage::eLockList},
    {"samplesmanager", ActionStorage::eSamplesManager},
    {"modmatrixmanager", ActionStorage::eList},
    {"xml_data_loader", ActionStorage::eList},
    {"param_forcer", ActionStorage::eList},
    {"proxy_param", ActionStorage::eList},
    {"discrete_param_swapper", ActionStorage::eList},
    {"poly_limiter", ActionStorage::ePolyLimiter},
    {"engine_cache", ActionStorage::eEngineCache},
    {"param_splitter", ActionStorage::eList},
    {"customablepresetparam", ActionStorage::eList},
    {"param_reseter_onload", ActionStorage::eList},
}};

// Registers (or replaces) the creator of a tag of kActionTags; other tags are refused (false).
bool RegisterActionCreator(std::string_view inTag, ActionCreator inCreator);
bool HasActionCreator(std::string_view inTag);

// The reading of one slot's actions.
struct ActionContext {
    uint32_t mSlotIndex = 0;
    int32_t mDescriptorKey = 0;
    IParamManager* mController = nullptr;
    IActionHost* mHost = nullptr;
    ParamNameResolver mResolver;
    // The storage of each slot (a limiter may name another slot); the reading slot's must be
    // set.
    std::array<SlotActions*, kSlotCount> mSlots{};
    ProductActionHook mProductHook;
};

// Reads the actions file at inPath into the context's slot. Errors are logged ("[XML] Error on
// parse file " + path, category "description") and thrown on; actions made before an error
// stay.
void LoadActionsFile(const std::string& inPath, ActionContext& ioContext);
// Reads the constants of a "constants" element ("double" and "string" children with "name"
// and "value") into the registry.
void ParseActionConstants(const XMLUtils::Node* inConstants, ActionsShared& ioShared);
// What a walk of an actions file does with its nodes.
struct ActionNodeVisitor {
    // Every action node, in document order, the nodes of included files in place of their
    // "xmlfile_actions" node; "constants" nodes are read by the walk itself.
    std::function<void(XMLUtils::Node* inNode, ActionsShared& ioShared)> mOnAction;
    // Asked before each include is read: false skips it. Unset: every include is read.
    std::function<bool()> mFollowInclude;
};
// Walks the actions file at inPath: its "syntax_version", its constants, then every expanded
// child of its root (flags 5: arrays refused). An "xmlfile_actions" include names a file
// beside the including one; a name that could lead out of that folder (absolute, drive letter,
// a ".." part) or a missing file is skipped with "[XML] Could not get file: " + name. Errors
// (unreadable file, no "rootnode", a node's fault) throw.
void WalkActionsFile(const std::string& inPath, ActionsShared& ioShared, const ActionNodeVisitor& inVisitor);
// Runs the factory on every expanded child of an actions node, includes followed as in
// WalkActionsFile.
void CreateActions(ActionContext& ioContext, ActionsShared& ioShared, const XMLUtils::Node* inNode);

// Reads the parameters named by the "multiple_params" children of an action node ("param"
// attribute), in document order, duplicates included; a name that does not resolve throws
// "ParamForcer: unknown param ".
void ReadMultipleParams(const XMLUtils::Node* inNode, ActionsShared& ioShared, const ParamNameResolver& inResolver,
                        std::vector<uint32_t>& ioIds);

} // namespace Volmane::WrapperLib
