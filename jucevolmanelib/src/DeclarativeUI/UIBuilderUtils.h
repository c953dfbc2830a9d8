#pragma once
// The shared registry of one GUI build, and the pieces of the control-node expansion that work
// on it.
//
// SShared is what one builder hands to every component and action it creates: the constants
// (BasicShared), the components and actions by title, the predefined styles, the templates, the
// sample memories, the skins, the parameter resolver and generator, and the builder's options.
// One registry lives in each builder, and each build of an editor runs on a new builder, so
// nothing of an earlier build (styles, templates, memories, constants) reaches a later one.
// Everything runs on the GUI message thread, without locks.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>
#include <tsl/robin_map.h>

#include "basictools/BasicShared.h"
#include "basictools/CException.h"
#include "jucevolmanelib/src/DeclarativeUI/ComponentTemplate.h"
#include "jucevolmanelib/src/DeclarativeUI/IParameterControllerGenerator.h"
#include "jucevolmanelib/src/DeclarativeUI/ISmartComponentListener.h"
#include "jucevolmanelib/src/DeclarativeUI/SmartComponent.h"
#include "jucevolmanelib/src/Utils/ConnectElements.h"
#include "jucevolmanelib/src/Utils/Signals.h"
#include "jucevolmanelib/src/Utils/XMLUtils.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

// One skin the builder offers: its file, its display name and its sub-skin file.
struct SkinEntry {
    std::string fileName;
    std::string displayName;
    std::string subSkinFileName;
};

// A shared sample memory as the registry knows it: its name, its memory index and the signals
// it emits (connections may name it as a source).
struct SampleMemoryEntry {
    std::string name;
    int32_t memoryIndex = 0;
    Signals* signals = nullptr; // not owned
};

class SShared : public BasicShared, public IConnectElementContext {
public:
    // Parameter name to parameter id (-1: none) for the component titled inTitle; may mark the
    // parameter as internal.
    using ParamIdxResolver = std::function<int32_t(const std::string& inTitle, const std::string& inName,
                                                   bool& ioInternal)>;

    // How deeply template instances may nest in one another (a template that instantiates
    // itself would otherwise never end).
    static constexpr int32_t kMaxTemplateDepth = 64;
    // How deeply control-node expansions may nest (elements, loops, templates together): the
    // expansion recurses once per level.
    static constexpr int32_t kMaxExpansionDepth = 512;

    SShared();
    ~SShared() override;
    SShared(const SShared&) = delete;
    SShared& operator=(const SShared&) = delete;

    // --- Look-ups by title ----------------------------------------------------------------

    // The registered component; otherwise throws ("[" + caller + "] " when a caller is given) +
    // "Mandatory component " + title + " not found." + (" " + context when one is given).
    SmartComponent* GetRequiredComponent(const std::string& inTitle, const std::string& inCaller = {},
                                         const std::string& inContext = {}) const;
    // The same as T; a component of another type throws "... Mandatory component " + title +
    // " has wrong type." + context.
    template <class T>
    T* GetRequiredComponentAs(const std::string& inTitle, const std::string& inCaller = {},
                              const std::string& inContext = {}) const
    {
        SmartComponent* component = GetRequiredComponent(inTitle, inCaller, inContext);
        if (T* typed = dynamic_cast<T*>(component))
            return typed;
        throw CException(RequiredComponentMessage(inTitle, inCaller, inContext, " has wrong type."),
                         "Volmane::JuceVolmaneLib::DeclarativeUI::SShared::GetRequiredComponentAs", __LINE__);
    }
    // The registered component or action of that title, or none.
    SmartComponent* FindComponent(const std::string& inTitle) const;
    ISmartComponentListener* FindAction(const std::string& inTitle) const;

    // A component first, then an action (which must have signals: "Action '" + title + "'
    // can't send signals."), then a sample memory; otherwise "'" + title + "' not found in
    // components and actions.". Never none.
    Signals* GetSignalSource(const std::string& inTitle) override;
    // A component first, then an action (which must have slots: "Action '" + title + "' can't
    // receive signals."); otherwise "'" + title + "' not found in components and actions.".
    Slots* GetSlotTarget(const std::string& inTitle) override;
    // The constants applied; then a text "item_list(" + parameter + ")" becomes the parameter's
    // item texts joined with "," (a parameter without items throws "item_list(param) needs a
    // discrete parameter. " + name + " is not discrete.").
    std::string SubstituteText(const std::string& inText) const override;

    // --- Registration ---------------------------------------------------------------------

    // A component registered here leaves the registry when it is destroyed, and the registry
    // tells its components when it goes first.
    void RegisterComponent(const std::string& inTitle, SmartComponent* inComponent);
    // Removes every title under which the component is registered.
    void UnregisterComponent(SmartComponent* inComponent);
    void RegisterAction(const std::string& inTitle, ISmartComponentListener* inAction);
    void RemoveAction(const std::string& inTitle);
    void AddSampleMemory(SampleMemoryEntry inEntry) { mSampleMemories.push_back(std::move(inEntry)); }
    const tsl::robin_map<std::string, SmartComponent*>& GetComponents() const { return mComponents; }
    const tsl::robin_map<std::string, ISmartComponentListener*>& GetActions() const { return mActions; }
    const std::vector<SampleMemoryEntry>& GetSampleMemories() const { return mSampleMemories; }

    // --- Predefined styles ------------------------------------------------------------------

    using StyleMap = std::map<std::string, XMLUtils::Node*>;
    StyleMap& GetStyles() { return mStyles; }
    const StyleMap& GetStyles() const { return mStyles; }
    // The style named by the node's "predefined-style" attribute; none without it.
    XMLUtils::Node* GetNodeStyle(const XMLUtils::Node* inNode) const;
    // The style named by the attribute's value (constants applied); none without attribute; an
    // unknown name throws "Style " + name + " not existing".
    XMLUtils::Node* ResolveStyleAttribute(const XMLUtils::Attribute* inAttribute) const;
    // The same with the raw value, in the given map.
    static XMLUtils::Node* GetPredefinedStyle(const XMLUtils::Attribute* inAttribute, const StyleMap& inStyles);

    // --- Lists --------------------------------------------------------------------------------

    // The attribute (on the node, else on the style) with the constants applied, split at every
    // delimiter character; empty when absent.
    std::vector<std::string> GetListAttribute(std::string_view inName, const XMLUtils::Node* inNode,
                                              const XMLUtils::Node* inStyle, std::string_view inDelimiters) const;
    // The same, each item read by the colour grammar.
    std::vector<juce::Colour> GetColourListAttribute(std::string_view inName, const XMLUtils::Node* inNode,
                                                     const XMLUtils::Node* inStyle,
                                                     std::string_view inDelimiters) const;

    // --- Templates ----------------------------------------------------------------------------

    using TemplateMap = tsl::robin_map<std::string, std::shared_ptr<const ComponentTemplateDefinition>>;
    TemplateMap& GetTemplates() { return mTemplates; }
    const TemplateMap& GetTemplates() const { return mTemplates; }
    // Whether a template body is being expanded: template parameters may then shadow constants.
    bool IsInsideTemplate() const { return mTemplateDepth > 0; }
    int32_t GetTemplateDepth() const { return mTemplateDepth; }

    // The nesting of template instances and of expansions, each level undone on leaving it;
    // beyond its limit a level throws a CLimitException naming the node.
    class TemplateLevel {
    public:
        TemplateLevel(SShared& inShared, const XMLUtils::Node* inNode);
        ~TemplateLevel();
        TemplateLevel(const TemplateLevel&) = delete;
        TemplateLevel& operator=(const TemplateLevel&) = delete;

    private:
        SShared& mShared;
    };
    class ExpansionLevel {
    public:
        ExpansionLevel(SShared& inShared, const XMLUtils::Node* inNode);
        ~ExpansionLevel();
        ExpansionLevel(const ExpansionLevel&) = delete;
        ExpansionLevel& operator=(const ExpansionLevel&) = delete;

    private:
        SShared& mShared;
    };

    // --- Parameters ---------------------------------------------------------------------------

    void SetParamIdxResolver(ParamIdxResolver inResolver) { mParamIdxResolver = std::move(inResolver); }
    // The resolver's id; -1 without a resolver.
    int32_t ResolveParamIdx(const std::string& inTitle, const std::string& inName, bool& ioInternal) const;
    void SetParameterControllerGenerator(IParameterControllerGenerator* inGenerator) { mGenerator = inGenerator; }
    IParameterControllerGenerator* GetParameterControllerGenerator() const { return mGenerator; }

    // --- The builder's state ------------------------------------------------------------------

    std::string mCurrentResolutionName;
    float mCurrentScale = 1.0f;
    std::vector<SkinEntry> mSkins;
    int32_t mSlotIndex = 0;
    std::string mResourcesFolder;
    std::string mCurrentSkin;
    std::string mSizeText;
    int32_t mSizeParamIdx = -1;
    SmartComponent* mRootComponent = nullptr; // not owned
    bool mRecordUsedComponents = false;
    std::set<std::string> mUsedTags;
    // Bit value 2 of the builder's debug flags: unknown parameter names are errors.
    bool mStrictParamIds = false;
    // Built as a slot of the host application ("__HOSTED__").
    bool mHosted = false;
    bool mCheckBounds = true;

    // --- IConnectElementContext -------------------------------------------------------------

    int32_t GetSlotNumber() const override { return mSlotIndex; }
    BasicShared& GetShared() override { return *this; }
    Signals* FindComponentOrActionSignals(const std::string& inTitle) override;
    void ForEachComponent(const std::function<void(const std::string&, Slots&)>& inVisit) override;
    void ForEachActionWithSlots(const std::function<void(const std::string&, Slots&)>& inVisit) override;

private:
    static std::string RequiredComponentMessage(const std::string& inTitle, const std::string& inCaller,
                                                const std::string& inContext, const char* inWhat);

    StyleMap mStyles;
    tsl::robin_map<std::string, SmartComponent*> mComponents;
    tsl::robin_map<std::string, ISmartComponentListener*> mActions;
    std::vector<SampleMemoryEntry> mSampleMemories;
    TemplateMap mTemplates;
    IParameterControllerGenerator* mGenerator = nullptr;
    ParamIdxResolver mParamIdxResolver;
    int32_t mTemplateDepth = 0;
    int32_t mExpansionDepth = 0;
};

// --- "with" nodes -----------------------------------------------------------------------------

// The constants a "with" node defines, group by group ("src"/"string"/"double"/"color", then
// "src2"/"string2"/... while the group's src exists).
struct WithConstants {
    std::vector<std::pair<std::string, std::string>> strings;
    std::vector<std::pair<std::string, double>> doubles;
    std::vector<std::pair<std::string, uint32_t>> colours;
};

// Reads the groups; a group with two kinds throws "<with>: " + src + " can't have both " + a +
// " and " + b + ".", one with none "<with>: " + src + " needs " + string + " or " + double +
// " or " + color + ".".
WithConstants ReadWithNode(const XMLUtils::Node* inNode, SShared& inShared);

// A CLimitException that does not yet name a node, renamed after inNode; anything else as it is.
[[noreturn]] void RethrowNamingNode(const XMLUtils::Node* inNode);

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
