#include "jucevolmanelib/src/DeclarativeUI/UIBuilderUtils.h"

#include <memory>

#include "basictools/math/ArithmeticExpression.h"
#include "basictools/stlutils/StringUtils.h"
#include "basictools/xml/xml_tools.h"
#include "jucevolmanelib/src/graphics/AColour.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

namespace {

using XMLUtils::Attribute;
using XMLUtils::Node;

// Throws a limit error about inNode that already names it.
[[noreturn]] void ThrowNodeLimit(const std::string& inMessage, const Node* inNode, int inLine)
{
    throw CLimitException(inMessage + " (at " + xml_tools::DescribeNode(inNode) + ")",
                          stlutils::FileNameFromPath(__FILE__, "/\\"), inLine, true);
}

std::string GroupName(const char* inBase, int inGroup)
{
    return inGroup == 1 ? std::string(inBase) : std::string(inBase) + std::to_string(inGroup);
}

} // namespace

SShared::SShared() = default;
SShared::~SShared()
{
    for (const auto& [title, component] : mComponents)
        if (component != nullptr)
            component->ForgetRegistry(this);
}

// --- Look-ups by title ----------------------------------------------------------------------

std::string SShared::RequiredComponentMessage(const std::string& inTitle, const std::string& inCaller,
                                              const std::string& inContext, const char* inWhat)
{
    std::string message;
    if (!inCaller.empty())
        message += "[" + inCaller + "] ";
    message += "Mandatory component " + inTitle + inWhat;
    if (!inContext.empty())
        message += " " + inContext;
    return message;
}

SmartComponent* SShared::GetRequiredComponent(const std::string& inTitle, const std::string& inCaller,
                                              const std::string& inContext) const
{
    if (SmartComponent* component = FindComponent(inTitle))
        return component;
    throw CException(RequiredComponentMessage(inTitle, inCaller, inContext, " not found."),
                     "Volmane::JuceVolmaneLib::DeclarativeUI::SShared::GetRequiredComponent", __LINE__);
}

SmartComponent* SShared::FindComponent(const std::string& inTitle) const
{
    const auto found = mComponents.find(inTitle);
    return found == mComponents.end() ? nullptr : found->second;
}

ISmartComponentListener* SShared::FindAction(const std::string& inTitle) const
{
    const auto found = mActions.find(inTitle);
    return found == mActions.end() ? nullptr : found->second;
}

Signals* SShared::GetSignalSource(const std::string& inTitle)
{
    if (SmartComponent* component = FindComponent(inTitle))
        return component;
    if (ISmartComponentListener* action = FindAction(inTitle)) {
        if (Signals* signals = dynamic_cast<Signals*>(action))
            return signals;
        VOLMANE_THROW("Action '" + inTitle + "' can't send signals.");
    }
    for (const SampleMemoryEntry& memory : mSampleMemories)
        if (memory.name == inTitle && memory.signals != nullptr)
            return memory.signals;
    VOLMANE_THROW("'" + inTitle + "' not found in components and actions.");
}

Slots* SShared::GetSlotTarget(const std::string& inTitle)
{
    if (SmartComponent* component = FindComponent(inTitle))
        return component;
    if (ISmartComponentListener* action = FindAction(inTitle)) {
        if (Slots* slots = dynamic_cast<Slots*>(action))
            return slots;
        VOLMANE_THROW("Action '" + inTitle + "' can't receive signals.");
    }
    VOLMANE_THROW("'" + inTitle + "' not found in components and actions.");
}

std::string SShared::SubstituteText(const std::string& inText) const
{
    std::string text = SubstituteConstants(inText);
    static constexpr std::string_view kPrefix = "item_list(";
    if (mGenerator == nullptr || text.size() <= 9 || text.compare(0, kPrefix.size(), kPrefix) != 0 ||
        text.back() != ')')
        return text;
    const std::string name = text.substr(kPrefix.size(), text.size() - kPrefix.size() - 1);
    bool internal = false;
    const int32_t index = ResolveParamIdx("with", name, internal);
    const std::unique_ptr<IParameterController> controller(mGenerator->CreateParameterController(index, nullptr, nullptr));
    const std::vector<std::string> empty;
    const std::vector<std::string>& items = controller ? controller->GetItemList() : empty;
    if (items.empty())
        VOLMANE_THROW("item_list(param) needs a discrete parameter. " + name + " is not discrete.");
    std::string joined;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i != 0)
            joined += ',';
        joined += items[i];
    }
    return joined;
}

// --- Registration -----------------------------------------------------------------------------

void SShared::RegisterComponent(const std::string& inTitle, SmartComponent* inComponent)
{
    SmartComponent* replaced = nullptr;
    if (const auto found = mComponents.find(inTitle); found != mComponents.end() && found->second != inComponent)
        replaced = found->second;
    mComponents[inTitle] = inComponent;
    if (inComponent != nullptr)
        inComponent->NoteRegisteredIn(this);
    if (replaced == nullptr)
        return;
    for (const auto& [title, component] : mComponents)
        if (component == replaced)
            return;
    replaced->ForgetRegistry(this);
}

void SShared::UnregisterComponent(SmartComponent* inComponent)
{
    for (auto it = mComponents.begin(); it != mComponents.end();) {
        if (it->second == inComponent)
            it = mComponents.erase(it);
        else
            ++it;
    }
}

void SShared::RegisterAction(const std::string& inTitle, ISmartComponentListener* inAction)
{
    mActions[inTitle] = inAction;
}

void SShared::RemoveAction(const std::string& inTitle)
{
    mActions.erase(inTitle);
}

// --- Styles -------------------------------------------------------------------------------------

XMLUtils::Node* SShared::GetNodeStyle(const Node* inNode) const
{
    if (inNode == nullptr)
        return nullptr;
    return ResolveStyleAttribute(XMLUtils::FindAttribute("predefined-style", inNode));
}

XMLUtils::Node* SShared::ResolveStyleAttribute(const Attribute* inAttribute) const
{
    if (inAttribute == nullptr)
        return nullptr;
    const std::string name = SubstituteConstants(std::string(XMLUtils::ValueOf(inAttribute)));
    const auto found = mStyles.find(name);
    if (found == mStyles.end())
        VOLMANE_THROW("Style " + name + " not existing");
    return found->second;
}

XMLUtils::Node* SShared::GetPredefinedStyle(const Attribute* inAttribute, const StyleMap& inStyles)
{
    if (inAttribute == nullptr)
        return nullptr;
    const std::string name(XMLUtils::ValueOf(inAttribute));
    const auto found = inStyles.find(name);
    if (found == inStyles.end())
        VOLMANE_THROW("Style " + name + " not existing");
    return found->second;
}

// --- Lists ------------------------------------------------------------------------------------

std::vector<std::string> SShared::GetListAttribute(std::string_view inName, const Node* inNode, const Node* inStyle,
                                                   std::string_view inDelimiters) const
{
    std::vector<std::string> items;
    const Attribute* attribute = XMLUtils::FindAttribute(inName, inNode, inStyle);
    if (attribute != nullptr)
        stlutils::SplitString(SubstituteConstants(std::string(XMLUtils::ValueOf(attribute))), items, inDelimiters);
    return items;
}

std::vector<juce::Colour> SShared::GetColourListAttribute(std::string_view inName, const Node* inNode,
                                                          const Node* inStyle, std::string_view inDelimiters) const
{
    std::vector<juce::Colour> colours;
    for (const std::string& item : GetListAttribute(inName, inNode, inStyle, inDelimiters))
        colours.push_back(AColour::ParseColourExpression(*this, item));
    return colours;
}

// --- Nesting ----------------------------------------------------------------------------------

SShared::TemplateLevel::TemplateLevel(SShared& inShared, const Node* inNode) : mShared(inShared)
{
    if (mShared.mTemplateDepth >= kMaxTemplateDepth)
        ThrowNodeLimit("Template instances nested deeper than " + std::to_string(kMaxTemplateDepth) + " levels",
                       inNode, __LINE__);
    ++mShared.mTemplateDepth;
}

SShared::TemplateLevel::~TemplateLevel()
{
    --mShared.mTemplateDepth;
}

SShared::ExpansionLevel::ExpansionLevel(SShared& inShared, const Node* inNode) : mShared(inShared)
{
    if (mShared.mExpansionDepth >= kMaxExpansionDepth)
        ThrowNodeLimit("Description nested deeper than " + std::to_string(kMaxExpansionDepth) + " levels", inNode,
                       __LINE__);
    ++mShared.mExpansionDepth;
}

SShared::ExpansionLevel::~ExpansionLevel()
{
    --mShared.mExpansionDepth;
}

// --- Parameters -------------------------------------------------------------------------------

int32_t SShared::ResolveParamIdx(const std::string& inTitle, const std::string& inName, bool& ioInternal) const
{
    return mParamIdxResolver ? mParamIdxResolver(inTitle, inName, ioInternal) : -1;
}

// --- IConnectElementContext -------------------------------------------------------------------

Signals* SShared::FindComponentOrActionSignals(const std::string& inTitle)
{
    if (SmartComponent* component = FindComponent(inTitle))
        return component;
    return dynamic_cast<Signals*>(FindAction(inTitle));
}

void SShared::ForEachComponent(const std::function<void(const std::string&, Slots&)>& inVisit)
{
    for (const auto& [title, component] : mComponents)
        if (component != nullptr)
            inVisit(title, *component);
}

void SShared::ForEachActionWithSlots(const std::function<void(const std::string&, Slots&)>& inVisit)
{
    for (const auto& [title, action] : mActions)
        if (Slots* slots = dynamic_cast<Slots*>(action))
            inVisit(title, *slots);
}

// --- "with" nodes -----------------------------------------------------------------------------

WithConstants ReadWithNode(const Node* inNode, SShared& inShared)
{
    WithConstants constants;
    for (int group = 1;; ++group) {
        const std::string src = GroupName("src", group);
        const Attribute* name = XMLUtils::FindAttribute(src, inNode);
        if (name == nullptr)
            break;
        const std::string stringName = GroupName("string", group);
        const std::string doubleName = GroupName("double", group);
        const std::string colorName = GroupName("color", group);
        const Attribute* text = XMLUtils::FindAttribute(stringName, inNode);
        const Attribute* number = XMLUtils::FindAttribute(doubleName, inNode);
        const Attribute* colour = XMLUtils::FindAttribute(colorName, inNode);
        if (text && number)
            VOLMANE_THROW("<with>: " + src + " can't have both " + stringName + " and " + doubleName + ".");
        if (text && colour)
            VOLMANE_THROW("<with>: " + src + " can't have both " + stringName + " and " + colorName + ".");
        if (number && colour)
            VOLMANE_THROW("<with>: " + src + " can't have both " + doubleName + " and " + colorName + ".");
        if (!text && !number && !colour)
            VOLMANE_THROW("<with>: " + src + " needs " + stringName + " or " + doubleName + " or " + colorName + ".");
        std::string constantName(XMLUtils::ValueOf(name));
        if (text) {
            constants.strings.emplace_back(std::move(constantName),
                                           inShared.SubstituteText(std::string(XMLUtils::ValueOf(text))));
        } else if (number) {
            const std::string expression = inShared.SubstituteConstants(std::string(XMLUtils::ValueOf(number)));
            constants.doubles.emplace_back(std::move(constantName),
                                           ArithmeticExpression::Evaluate(expression, inShared.GetDoubleConstants()));
        } else {
            constants.colours.emplace_back(
                std::move(constantName),
                AColour::ParseColourExpression(inShared, std::string(XMLUtils::ValueOf(colour))).getARGB());
        }
    }
    return constants;
}

void RethrowNamingNode(const Node* inNode)
{
    try {
        throw;
    } catch (const CLimitException& limit) {
        if (limit.NamesNode())
            throw;
        throw CLimitException(limit.GetMessage() + " (at " + xml_tools::DescribeNode(inNode) + ")",
                              stlutils::FileNameFromPath(__FILE__, "/\\"), __LINE__, true);
    }
}

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
