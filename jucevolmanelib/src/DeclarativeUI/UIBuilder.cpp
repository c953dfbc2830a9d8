#include "jucevolmanelib/src/DeclarativeUI/UIBuilder.h"

#include <charconv>
#include <chrono>
#include <cmath>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/Resources.h"
#include "basictools/math/ArithmeticExpression.h"
#include "basictools/xml/xml_tools.h"
#include "jucevolmanelib/src/DeclarativeUI/ParametersAttributes.h"
#include "jucevolmanelib/src/Utils/LocatedLog.h"
#include "jucevolmanelib/src/Utils/MacroLanguage.h"
#include "jucevolmanelib/src/graphics/AColour.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

namespace {

using XMLUtils::Attribute;
using XMLUtils::Node;

bool IsElement(const Node* inNode)
{
    return inNode->type() == rapidxml::node_element;
}

// The first element child with that tag; null for none (or for a null node).
Node* FirstChild(const Node* inNode, std::string_view inTag)
{
    if (inNode == nullptr)
        return nullptr;
    for (Node* child = inNode->first_node(); child; child = child->next_sibling())
        if (IsElement(child) && XMLUtils::NameOf(child) == inTag)
            return child;
    return nullptr;
}

// A text evaluated as an expression over the numeric constants and truncated toward zero.
int32_t EvaluateToInt(const std::string& inText, const SShared& inShared, std::string_view inName)
{
    return XMLUtils::TruncateToInt32(ArithmeticExpression::Evaluate(inText, inShared.GetDoubleConstants()), inName);
}

// The value of an "if" node's "constant" (constants applied, evaluated, truncated) and whether
// it has "positive_or_negative".
struct IfCondition {
    int32_t value = 0;
    bool positiveOrNegative = false;
};

IfCondition ReadIfNode(const Node* inIf, const SShared& inShared)
{
    IfCondition condition;
    condition.value =
        EvaluateToInt(XMLUtils::GetRequiredAttribute(inShared, "constant", inIf, nullptr, "if"), inShared, "constant");
    condition.positiveOrNegative = XMLUtils::FindAttribute("positive_or_negative", inIf) != nullptr;
    return condition;
}

// Logs how long a titled "for" or "array" node took to expand, when asked to.
class ExpansionTimer {
public:
    ExpansionTimer(bool inEnabled, const Node* inNode, const Node* inParent)
    {
        if (!inEnabled || XMLUtils::FindAttribute("title", inNode) == nullptr)
            return;
        mLabel = "Build Array " + XMLUtils::GetAttributeValueOr("title", inNode, nullptr, {}) + " - parent : " +
                 XMLUtils::GetAttributeValueOr("title", inParent, nullptr, {});
        mStart = std::chrono::steady_clock::now();
    }
    ~ExpansionTimer()
    {
        if (mLabel.empty())
            return;
        const auto elapsed = std::chrono::steady_clock::now() - mStart;
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
        VLOG("timing", LOG_INFO, mLabel << " : " << std::to_string(ms) << "ms");
    }
    ExpansionTimer(const ExpansionTimer&) = delete;
    ExpansionTimer& operator=(const ExpansionTimer&) = delete;

private:
    std::string mLabel;
    std::chrono::steady_clock::time_point mStart;
};

// Refuses a text whose elements nest deeper than the limit before the XML reader, which
// recurses once per level, sees it.
void CheckElementNesting(const std::string& inText, const std::string& inSource)
{
    int32_t depth = 0;
    const size_t size = inText.size();
    const auto skipTo = [&](size_t inFrom, std::string_view inEnd) {
        const size_t at = inText.find(inEnd, inFrom);
        return at == std::string::npos ? size : at + inEnd.size();
    };
    for (size_t i = inText.find('<'); i < size; i = inText.find('<', i)) {
        const std::string_view rest(inText.data() + i, size - i);
        if (rest.substr(0, 4) == "<!--") {
            i = skipTo(i + 4, "-->");
        } else if (rest.substr(0, 9) == "<![CDATA[") {
            i = skipTo(i + 9, "]]>");
        } else if (rest.substr(0, 2) == "<?") {
            i = skipTo(i + 2, "?>");
        } else if (rest.substr(0, 2) == "<!") {
            i = skipTo(i + 2, ">");
        } else if (rest.substr(0, 2) == "</") {
            depth = depth > 0 ? depth - 1 : 0;
            i = skipTo(i + 2, ">");
        } else {
            // An opening tag: find its end outside quoted attribute values.
            char quote = 0;
            size_t j = i + 1;
            for (; j < size; ++j) {
                const char c = inText[j];
                if (quote != 0) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (j >= size)
                return; // unterminated: the XML reader reports it
            if (inText[j - 1] != '/' && ++depth > UIBuilder::kMaxElementDepth)
                throw CLimitException("The file " + inSource + " nests its elements deeper than " +
                                          std::to_string(UIBuilder::kMaxElementDepth) + " levels",
                                      stlutils::FileNameFromPath(__FILE__, "/\\"), __LINE__, true);
            i = j + 1;
        }
    }
}

// A parsed description text; nothing for an empty text.
std::unique_ptr<XmlTextDocument> ParseDescription(std::string inText, const std::string& inSource)
{
    if (inText.empty())
        return nullptr;
    CheckElementNesting(inText, inSource);
    return std::make_unique<XmlTextDocument>(std::move(inText), false, inSource);
}

// The first top-level element of a document.
Node* RootOf(const XmlTextDocument* inDocument)
{
    if (inDocument == nullptr)
        return nullptr;
    for (Node* node = inDocument->GetDocument().first_node(); node; node = node->next_sibling())
        if (IsElement(node))
            return node;
    return nullptr;
}

void ExpandTemplateInstance(Node* inInstance, SShared& inShared, std::string_view inTagFilter,
                            const UIBuilder::NodeCallback& inCallback, uint32_t inFlags)
{
    const std::string id(XMLUtils::NameOf(inInstance).substr(9));
    const auto found = inShared.GetTemplates().find(id);
    if (found == inShared.GetTemplates().end())
        VOLMANE_THROW("template: invalid id: '" + id + "' not found in the component template map");
    // Held while the body is expanded, whatever the map does meanwhile.
    const std::shared_ptr<const ComponentTemplateDefinition> definition = found->second;

    TemplateInstanceScope scope;
    if (const Node* style = inShared.GetNodeStyle(inInstance))
        CollectTemplateInstanceAttributes(scope, style);
    CollectTemplateInstanceAttributes(scope, inInstance);
    // Whether the parameters may shadow constants depends on the instance's own place, so they
    // are defined before its body counts as inside a template.
    DefineTemplateConstants(scope, inShared, definition->GetParameters());
    {
        const SShared::TemplateLevel level(inShared, inInstance);
        UIBuilder::ExpandControlNodes(definition->GetBodyNode(), inShared, inTagFilter, inCallback, inFlags);
    }
    RemoveTemplateConstants(inShared, definition->GetParameters());
    for (const SavedConstant& saved : scope.saved)
        RestoreSavedConstant(inShared, saved);
}

void ExpandWithNode(Node* inWith, SShared& inShared, std::string_view inTagFilter,
                    const UIBuilder::NodeCallback& inCallback, uint32_t inFlags)
{
    const WithConstants constants = ReadWithNode(inWith, inShared);
    for (const auto& [name, text] : constants.strings)
        inShared.AddStringConstant(name, text, false);
    for (const auto& [name, value] : constants.doubles) {
        inShared.AddDoubleConstant(name, value, false);
        inShared.AddStringConstant(name, std::to_string(XMLUtils::TruncateToInt32(value, name)), false);
    }
    for (const auto& [name, argb] : constants.colours)
        inShared.AddColorConstant(name, argb, false);
    UIBuilder::ExpandControlNodes(inWith, inShared, inTagFilter, inCallback, inFlags);
    for (const auto& [name, text] : constants.strings)
        inShared.RemoveStringConstant(name);
    for (const auto& [name, value] : constants.doubles) {
        inShared.RemoveDoubleConstant(name);
        inShared.RemoveStringConstant(name);
    }
    for (const auto& [name, argb] : constants.colours)
        inShared.RemoveColorConstant(name);
}

void LogMessageNode(const Node* inMessage, SShared& inShared)
{
    if (!CLog::GetInstance()->IsEnabled("gui", LOG_NOTICE))
        return;
    const std::string text = inShared.SubstituteConstants(XMLUtils::GetAttributeValueOr("text", inMessage, nullptr, {}));
    std::string line = "[XML][DEBUG] Message node " + XMLUtils::GetAttributeValueOr("title", inMessage, nullptr, {}) + ": " + text;
    if (XMLUtils::FindAttribute("eval", inMessage) != nullptr)
        line += ". Evaluated to: " + std::to_string(EvaluateToInt(text, inShared, "eval"));
    VLOG("gui", LOG_NOTICE, line);
}

} // namespace

UIBuilder::UIBuilder(IPresetManager* inPresetManager, SmartComponent* inRootComponent, int32_t inSlotIndex)
    : mPresetManager(inPresetManager)
{
    ResetReferenceConstants();
    mShared.mRootComponent = inRootComponent;
    mShared.mSlotIndex = inSlotIndex;
    mShared.mResourcesFolder = Resources::GetInstance()->GetResourcesFolder();
    mShared.SetParameterControllerGenerator(this);
    mShared.SetParamIdxResolver([this](const std::string& inTitle, const std::string& inName, bool& ioInternal) {
        return GetParamIdx(inTitle, inName, ioInternal);
    });
    if (inRootComponent != nullptr)
        mShared.RegisterComponent("View Component", inRootComponent);
}

UIBuilder::~UIBuilder() = default;

// --- The control-node expansion -----------------------------------------------------------------

void UIBuilder::ExpandControlNodes(const Node* inNode, SShared& inShared, std::string_view inTagFilter,
                                   const NodeCallback& inCallback, uint32_t inFlags)
{
    const SShared::ExpansionLevel level(inShared, inNode);
    const bool mirror = (inFlags & kMirrorNumeric) != 0;

    bool hasReplace = false;
    bool hasGroup = false;
    bool hasFor = false;
    for (const Node* child = inNode->first_node(); child; child = child->next_sibling()) {
        if (!IsElement(child))
            continue;
        const std::string_view tag = XMLUtils::NameOf(child);
        hasReplace = hasReplace || tag == "replace";
        hasGroup = hasGroup || tag == "group";
        hasFor = hasFor || tag == "for";
    }
    if (hasReplace || hasGroup) {
        if ((inFlags & kNoArrays) != 0)
            VOLMANE_THROW("<array> and <replace> nodes are not supported in this context. Use <for> instead.");
        if (hasFor)
            VOLMANE_THROW("Can't mix <for> and <replace> inside the same node");
        ExpandArrayNode(inNode, inShared, inTagFilter, inCallback, mirror);
        return;
    }

    for (Node* child = inNode->first_node(); child; child = child->next_sibling()) {
        if (!IsElement(child))
            continue;
        const std::string_view tag = XMLUtils::NameOf(child);
        try {
            inShared.CountExpandedNodes(1, child);
            if (tag == "for") {
                const ExpansionTimer timer((inFlags & kTimeLoops) != 0, child, inNode);
                RunForLoop(child, inShared, mirror,
                           [&] { ExpandControlNodes(child, inShared, inTagFilter, inCallback, inFlags); });
            } else if (tag.size() > 9 && tag.substr(0, 9) == "template:") {
                ExpandTemplateInstance(child, inShared, inTagFilter, inCallback, inFlags);
            } else if (tag == "attribute") {
                continue; // a template's parameter declaration
            } else if (tag == "if") {
                const IfCondition condition = ReadIfNode(child, inShared);
                if (condition.positiveOrNegative ? condition.value > 0 : condition.value == 1)
                    ExpandControlNodes(child, inShared, inTagFilter, inCallback, inFlags);
            } else if (tag == "with") {
                ExpandWithNode(child, inShared, inTagFilter, inCallback, inFlags);
            } else if (tag == "array") {
                if ((inFlags & kNoArrays) != 0)
                    VOLMANE_THROW("<array> and <replace> nodes are not supported in this context. Use <for> instead.");
                const ExpansionTimer timer((inFlags & kTimeLoops) != 0, child, inNode);
                ExpandArrayNode(child, inShared, inTagFilter, inCallback, mirror);
            } else if (tag == "message") {
                LogMessageNode(child, inShared);
            } else if (inTagFilter.empty() || tag == inTagFilter) {
                inCallback(child);
            }
        } catch (...) {
            RethrowNamingNode(child);
        }
    }
}

void UIBuilder::ForEachExpandedChild(const Node* inNode, SShared& inShared, const NodeCallback& inCallback,
                                     uint32_t inFlags)
{
    ExpandControlNodes(inNode, inShared, {}, inCallback, inFlags);
}

// --- A build ------------------------------------------------------------------------------------

std::string UIBuilder::RelativeToResources(const std::string& inPath) const
{
    std::string path = inPath;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    std::string folder = mShared.mResourcesFolder;
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    if (!folder.empty() && path.compare(0, folder.size(), folder) == 0)
        return path.substr(folder.size());
    return path;
}

bool UIBuilder::BuildUIFromXML(const std::string& inPath, Node* inComponentsNode)
{
    if (mBuildStarted) {
        mLastError = "[XML] Error on parse file " + RelativeToResources(inPath) +
                     " : this builder has already built a GUI; each build needs a new builder";
        JVL_LOG_LOCATED("gui", LOG_ERROR, "UIBuilder::BuildUIFromXML", mLastError);
        return false;
    }
    mBuildStarted = true;
    mMainFile = inPath;
    std::unique_ptr<XmlTextDocument> document;
    bool result = false;
    try {
        mCurrentFile = inPath;
        document = ParseDescription(xml_tools::ReadFileToString(inPath), inPath);
        Node* root = RootOf(document.get());
        if (root == nullptr) {
            JVL_LOG_LOCATED("gui", LOG_ERROR, "UIBuilder::BuildUIFromXML", " Error on opening XML document " << inPath);
            VOLMANE_THROW("Node (rootnode) required not defined ");
        }
        mMainSyntaxVersion = XMLUtils::GetIntAttribute("syntax_version", root, nullptr, 1, nullptr);
        mShared.SetSyntaxVersion(mMainSyntaxVersion);

        result = BuildConstantsAndMacrosNode(FirstChild(root, "constants"), true);
        if (mShared.mSlotIndex == 0)
            result = ReadLookAndFeelNode(FirstChild(root, "lookandfeel")) && result;
        result = BuildResolutionsNode(FirstChild(root, "resolutions")) && result;
        result = BuildPredefinedStylesNode(FirstChild(root, "predefined-styles")) && result;
        result = BuildSharedComponentsNode(FirstChild(root, "sharedcomponents")) && result;
        if (const Node* templates = FirstChild(root, "templates"))
            BuildTemplatesNode(templates);

        Node* components = inComponentsNode != nullptr ? inComponentsNode : FirstChild(root, "components");
        if (components == nullptr)
            VOLMANE_THROW("Node (components) required not defined ");
        if (SmartComponent* rootComponent = mShared.mRootComponent; rootComponent && !rootComponent->getParentComponent()) {
            if (rootComponent->getWidth() != 0)
                mShared.SetDoubleConstant("PW", rootComponent->getWidth());
            if (rootComponent->getHeight() != 0)
                mShared.SetDoubleConstant("PH", rootComponent->getHeight());
        }
        result = BuildChildren(components, mShared.mRootComponent, 0) && result;
        if (inComponentsNode == nullptr)
            if (const Node* actions = FirstChild(root, "actions"))
                result = BuildActionsNode(actions) && result;
        mShared.GetTemplates().clear();

        for (const auto& [title, component] : mShared.GetComponents())
            if (component != nullptr)
                component->InitAfterAllGUILoaded(mShared);
        for (const auto& [title, action] : mShared.GetActions())
            if (action != nullptr)
                action->onAllGUILoaded();
        for (const auto& [title, component] : mShared.GetComponents())
            if (component != nullptr)
                component->InitAsynchronouslyAtTheEnd();
        VLOG("gui", LOG_INFO, "[XML] Parse file OK. (" << mShared.GetComponents().size() << " Components)");
    } catch (const std::exception& e) {
        if (std::string_view(e.what()) == "expected element name")
            JVL_LOG_LOCATED("gui", LOG_ERROR, "UIBuilder::BuildUIFromXML",
                            " Error parsing the XML document, you might have too many closing brackets " << mMainFile);
        mLastError = "[XML] Error on parse file " + RelativeToResources(mCurrentFile) + " : " + e.what();
        JVL_LOG_LOCATED("gui", LOG_ERROR, "UIBuilder::BuildUIFromXML", mLastError);
        result = false;
    } catch (...) {
        mLastError = "[XML] Error on parse file " + RelativeToResources(mCurrentFile);
        JVL_LOG_LOCATED("gui", LOG_ERROR, "UIBuilder::BuildUIFromXML", mLastError);
        result = false;
    }
    // The styles and templates point into the documents released here: nothing may find them
    // once the build is over.
    mShared.GetStyles().clear();
    mShared.GetTemplates().clear();
    document.reset();
    mPredefDocuments.clear();
    mTemplateDocuments.clear();
    mGeneratedDocuments.clear();
    mCurrentFile.clear();
    return result;
}

// --- Constants ----------------------------------------------------------------------------------

void UIBuilder::ResetReferenceConstants()
{
    for (const char* name : {"PW", "PH", "PXB", "PXE", "PYB", "PYE", "FILL"})
        mShared.SetDoubleConstant(name, 0.0);
}

std::string UIBuilder::GetProductName()
{
    if (mPresetServices == nullptr) {
        ReportAbsent("the preset manager (PRODUCT_NAME is empty)");
        return {};
    }
    return mPresetServices->GetProductDisplayName();
}

bool UIBuilder::BuildConstantsAndMacrosNode(const Node* inConstantsNode, bool inDefineMacros)
{
    if (inDefineMacros) {
        ResetReferenceConstants();
        if (mPresetServices == nullptr)
            ReportAbsent("the preset manager (INSTRUMENTS_NB, VARIATIONS_NB and SOUND_DESIGN_MODE)");
        if (mShared.mSlotIndex == 0 && mPresetServices != nullptr) {
            if (const auto counts = mPresetServices->GetInstrumentListCounts()) {
                mShared.AddDoubleConstant("INSTRUMENTS_NB", counts->first + 1.0, true);
                mShared.AddDoubleConstant("VARIATIONS_NB", counts->second, true);
            }
        }
        mShared.AddDoubleConstant("__HOSTED__", mShared.mHosted ? 1.0 : 0.0, true);
        mShared.AddDoubleConstant(
            "SOUND_DESIGN_MODE", mPresetServices != nullptr && mPresetServices->IsSoundDesignMode() ? 1.0 : 0.0, true);
        mShared.AddStringConstant("PRODUCT_NAME", GetProductName(), true);
    }
    bool result = true;
    if (inConstantsNode != nullptr)
        ForEachExpandedChild(inConstantsNode, mShared, [this, &result](Node* inChild) {
            result = ReadConstantNode(inChild) && result;
        });
    return result;
}

bool UIBuilder::ReadConstantNode(const Node* inChild)
{
    const std::string tag(XMLUtils::NameOf(inChild));
    if (tag == "xmlfile") {
        ReadResolutionsXmlFile(inChild);
        return true;
    }
    const std::string name = XMLUtils::GetRequiredAttributeValue("name", inChild);
    BasicShared::CheckName(name);
    const Attribute* ignoreAttribute = XMLUtils::FindAttribute("ignore-if-exists", inChild);
    const bool ignore = name == "__SKIN__" || (ignoreAttribute && XMLUtils::ValueOf(ignoreAttribute) == "1");
    const bool withParam = XMLUtils::FindAttribute("param", inChild) != nullptr;

    if (tag == "double") {
        const std::string text =
            withParam ? ValueForParameter(inChild, name) : XMLUtils::GetRequiredAttributeValue("value", inChild);
        mShared.AddDoubleConstant(name, ArithmeticExpression::Evaluate(text, mShared.GetDoubleConstants()), ignore);
    } else if (tag == "color") {
        const std::string text = XMLUtils::GetRequiredAttributeValue("value", inChild);
        mShared.AddColorConstant(name, AColour::ParseColourExpression(mShared, text).getARGB(), ignore);
    } else if (tag == "string") {
        ReadStringConstant(inChild, name, ignore);
    } else {
        JVL_LOG_LOCATED("gui", LOG_ERROR, "UIBuilder::ReadConstantNode",
                        "[XML] Constants Node not existing " << tag << " title = " << name);
        return false;
    }
    return true;
}

void UIBuilder::ReadStringConstant(const Node* inChild, const std::string& inName, bool inIgnore)
{
    static const std::string kBlockIdx = "BLOCK_IDX";
    if (!mShared.IsBracedSyntax()) {
        if (inName.find(kBlockIdx) != std::string::npos || kBlockIdx.find(inName) != std::string::npos)
            VOLMANE_THROW("Constant " + inName + " conflicts with macro " + kBlockIdx + " reserved by ParamBlockSelector.");
    } else if (inName == kBlockIdx) {
        VOLMANE_THROW("Constant " + kBlockIdx + " is reserved by ParamBlockSelector.");
    }
    if (inName == "__SKIN__") {
        ReadSkinConstant(inChild);
        return;
    }
    if (inName == "__SIZE__") {
        ReadSizeConstant(inChild);
        return;
    }
    if (XMLUtils::FindAttribute("param", inChild) != nullptr) {
        mShared.AddStringConstant(inName, mShared.SubstituteConstants(ValueForParameter(inChild, inName)), inIgnore);
        return;
    }
    mShared.AddStringConstant(inName, mShared.SubstituteText(XMLUtils::GetRequiredAttributeValue("value", inChild)),
                              inIgnore);
}

std::string UIBuilder::ValueForParameter(const Node* inChild, const std::string& inName)
{
    std::string parameterName;
    int32_t paramId = -1;
    bool internal = false;
    ParametersAttributes::ReadParamAttribute(inChild, inName, XMLUtils::FindAttribute("param", inChild), mShared,
                                             parameterName, paramId, internal);
    const std::unique_ptr<IParameterController> controller(CreateParameterController(paramId, nullptr, nullptr));
    const int32_t count = controller ? controller->GetNbDiscreteValues() : 0;
    const int32_t current = controller ? controller->GetDiscreteIndex() : 0;
    std::string value;
    int32_t position = 0;
    for (const Node* child = inChild->first_node(); child; child = child->next_sibling()) {
        if (!IsElement(child))
            continue;
        const std::string text = XMLUtils::GetRequiredAttributeValue("val", child);
        if (position == current)
            value = text;
        ++position;
    }
    if (position != count)
        VOLMANE_THROW("Number of values node of constant " + inName +
                      " doesn't match with nb of discrete values of param " + parameterName + " : " +
                      std::to_string(position) + " vs " + std::to_string(count) + " ");
    return value;
}

void UIBuilder::ReadSkinConstant(const Node* inChild)
{
    if (mShared.mSkins.empty()) {
        VLOG("gui", LOG_NOTICE,
             "[UIBuilder] Found __SKIN__ macro definition but no skins are available. Let's ignore it.");
        return;
    }
    if (!mShared.mCurrentSkin.empty())
        return;
    const std::string skin = mShared.SubstituteText(XMLUtils::GetRequiredAttributeValue("value", inChild));
    bool known = false;
    for (const SkinEntry& entry : mShared.mSkins)
        known = known || entry.fileName == skin || entry.subSkinFileName == skin;
    if (!known)
        VOLMANE_THROW("[UIBuilder] Default value for __SKIN__ macro is not a valid skin (" + skin + ")");
    mShared.mCurrentSkin = skin;
    mShared.AddStringConstant("__SKIN__", skin, true);
    if (mShared.mSlotIndex != 0)
        return;
    if (mPresetServices == nullptr) {
        ReportAbsent("the preset manager (the default skin is not stored)");
        return;
    }
    std::string stored;
    if (!mPresetServices->GetNamedValue("__SKIN__", stored, mShared.mSlotIndex))
        mPresetServices->SetNamedValue("__SKIN__", skin, true, mShared.mSlotIndex);
}

void UIBuilder::ReadSizeConstant(const Node* inChild)
{
    if (!mShared.mSizeText.empty())
        return;
    std::string parameterName;
    int32_t paramId = -1;
    bool internal = false;
    ParametersAttributes::ReadParamAttribute(inChild, "__SIZE__", XMLUtils::FindAttribute("param", inChild), mShared,
                                             parameterName, paramId, internal);
    mShared.mSizeParamIdx = paramId;
    if (!mSizeController)
        mSizeController.reset(CreateParameterController(paramId, nullptr, nullptr));
    if (mSizeController)
        mShared.mSizeText = mSizeController->GetValueText();
}

// --- Predefined styles --------------------------------------------------------------------------

bool UIBuilder::BuildPredefinedStylesNode(Node* inNode)
{
    if (inNode == nullptr)
        return true;
    for (Node* child = inNode->first_node(); child; child = child->next_sibling()) {
        if (!IsElement(child))
            continue;
        const std::string_view tag = XMLUtils::NameOf(child);
        try {
            mShared.CountExpandedNodes(1, child);
            if (tag == "predef-xml-file") {
                ReadPredefXmlFile(child);
            } else if (tag == "predefined-style") {
                ReadPredefinedStyle(child);
            } else if (tag == "array") {
                BuildPredefinedStylesArray(child);
            } else if (tag == "for") {
                RunForLoop(child, mShared, false, [&] {
                    auto& pool = *mGeneratedDocuments.emplace_back(std::make_unique<rapidxml::xml_document<char>>());
                    BuildPredefinedStylesNode(CopyNodeExpanded(pool, "for", &pool, child, mShared, true));
                });
            } else if (tag == "if") {
                const IfCondition condition = ReadIfNode(child, mShared);
                if ((condition.positiveOrNegative && condition.value > 0) || condition.value == 1)
                    BuildPredefinedStylesNode(child);
                else if (condition.value != 0)
                    VOLMANE_THROW("<if>: constant must evaluate to 0 or 1.");
            } else {
                VOLMANE_THROW("predefined-styles    - Node not existing    " + std::string(tag));
            }
        } catch (...) {
            RethrowNamingNode(child);
        }
    }
    return true;
}

void UIBuilder::ReadPredefinedStyle(Node* inNode)
{
    const std::string title = mShared.SubstituteConstants(XMLUtils::GetRequiredAttributeValue("title", inNode));
    const size_t colon = title.find(':');
    const std::string name = title.substr(0, colon);
    Node* style = inNode;
    if (colon != std::string::npos) {
        const std::string parentName = title.substr(colon + 1);
        const auto parent = mShared.GetStyles().find(parentName);
        if (parent == mShared.GetStyles().end())
            VOLMANE_THROW("Style    " + parentName + " not found in predefined styles so " + name +
                          " can't inherits from");
        auto& pool = *mGeneratedDocuments.emplace_back(std::make_unique<rapidxml::xml_document<char>>());
        Node* merged = pool.clone_node(parent->second);
        pool.append_node(merged);
        // The declaring node's attributes replace the parent's of the same name. They are
        // copied, not moved: the declaring node keeps its title, by which the style is removed
        // again when its file has been built.
        for (const Attribute* attribute = inNode->first_attribute(); attribute;
             attribute = attribute->next_attribute()) {
            if (Attribute* existing = merged->first_attribute(attribute->name(), attribute->name_size()))
                merged->remove_attribute(existing);
            merged->append_attribute(pool.allocate_attribute(attribute->name(), attribute->value(),
                                                             attribute->name_size(), attribute->value_size()));
        }
        for (const Node* child = inNode->first_node(); child; child = child->next_sibling())
            if (IsElement(child))
                merged->append_node(pool.clone_node(child));
        if (Attribute* mergedTitle = merged->first_attribute("title", 5))
            merged->remove_attribute(mergedTitle);
        style = merged;
    }
    if (!mShared.GetStyles().emplace(name, style).second)
        VOLMANE_THROW("Style    " + name + " already found    in predefined styles");
}

void UIBuilder::BuildPredefinedStylesArray(Node* inNode)
{
    for (const AliasDuplicate& duplicate : ReplaceNodeGetListOfAliasMap(inNode, mShared)) {
        ApplyAliasMap(duplicate.aliases, mShared);
        const Node* styles = FirstChild(duplicate.node, "predefined-styles");
        if (styles == nullptr)
            VOLMANE_THROW("Node (predefined-styles) required not defined ");
        auto& pool = *mGeneratedDocuments.emplace_back(std::make_unique<rapidxml::xml_document<char>>());
        BuildPredefinedStylesNode(CopyNodeExpanded(pool, "predefined-styles", &pool, styles, mShared, true));
    }
}

void UIBuilder::RemovePredefinedStyle(const Node* inNode)
{
    const std::string title = mShared.SubstituteConstants(XMLUtils::GetRequiredAttributeValue("title", inNode));
    mShared.GetStyles().erase(title.substr(0, title.find(':')));
}

void UIBuilder::RemoveStylesOf(const Node* inPredefinedStyles)
{
    ForEachExpandedChild(inPredefinedStyles, mShared, [this](Node* inChild) {
        const std::string_view tag = XMLUtils::NameOf(inChild);
        if (tag == "predefined-style")
            RemovePredefinedStyle(inChild);
        else if (tag != "predef-xml-file")
            VOLMANE_THROW("predefined-styles    - Node not existing    " + std::string(tag));
    });
}

// --- Templates ----------------------------------------------------------------------------------

void UIBuilder::BuildTemplatesNode(const Node* inNode)
{
    for (const Node* child = inNode->first_node(); child; child = child->next_sibling()) {
        if (!IsElement(child))
            continue;
        const std::string_view tag = XMLUtils::NameOf(child);
        try {
            if (tag == "template") {
                const std::string id = XMLUtils::GetRequiredAttribute(mShared, "id", child);
                const size_t colon = id.find(':');
                SShared::TemplateMap& templates = mShared.GetTemplates();
                if (colon == std::string::npos) {
                    if (templates.find(id) == templates.end())
                        templates.emplace(id, std::make_shared<ComponentTemplateDefinition>(child, inNode, mShared));
                    continue;
                }
                const std::string newId = id.substr(0, colon);
                const std::string baseId = id.substr(colon + 1);
                const auto base = templates.find(baseId);
                if (base == templates.end())
                    VOLMANE_THROW("template: trying to inherit from undefined template \"" + baseId + "\"");
                auto definition = std::make_shared<ComponentTemplateDefinition>(*base->second, child, inNode, mShared);
                if (templates.find(newId) == templates.end())
                    templates.emplace(newId, std::move(definition));
            } else if (tag == "template-xml-file") {
                ReadTemplateXmlFile(child);
            } else {
                VOLMANE_THROW("templates can only have template children");
            }
        } catch (...) {
            RethrowNamingNode(child);
        }
    }
}

void UIBuilder::RemoveTemplatesOf(const Node* inTemplatesNode)
{
    SShared::TemplateMap& templates = mShared.GetTemplates();
    for (auto it = templates.begin(); it != templates.end();) {
        if (it->second->GetDeclaringNode() == inTemplatesNode)
            it = templates.erase(it);
        else
            ++it;
    }
}

// --- Included files -----------------------------------------------------------------------------

UIBuilder::LoadedDocument UIBuilder::LoadXmlDocument(const std::string& inPath) const
{
    LoadedDocument loaded;
    loaded.document = ParseDescription(xml_tools::ReadFileToString(inPath), inPath);
    if (!loaded.document)
        VOLMANE_THROW("Failed to read file " + inPath);
    const Node* root = RootOf(loaded.document.get());
    if (root == nullptr)
        VOLMANE_THROW("File " + inPath + " has no root node.");
    loaded.syntaxVersion = XMLUtils::GetIntAttribute("syntax_version", root, nullptr, 1, nullptr);
    return loaded;
}

std::unique_ptr<XmlTextDocument> UIBuilder::CheckSyntaxVersion(const std::string& inPath) const
{
    LoadedDocument loaded = LoadXmlDocument(inPath);
    if (loaded.syntaxVersion != mMainSyntaxVersion)
        VOLMANE_THROW("The file has an incompatible syntax version.\n  " + RelativeToResources(mMainFile) +
                      " uses version " + std::to_string(mMainSyntaxVersion) + ".\n  " + RelativeToResources(inPath) +
                      " uses version " + std::to_string(loaded.syntaxVersion) + ".\n");
    return std::move(loaded.document);
}

std::string UIBuilder::FindIncludedFile(const std::string& inName) const
{
    if (!IsResourceRelativeName(inName))
        VOLMANE_THROW("template-xml-file: File " + inName +
                      " not found: a description names its files by relative paths inside the resource folders");
    std::string folder;
    if (!Resources::GetInstance()->FindFile(inName, folder, true))
        VOLMANE_THROW("template-xml-file: File " + inName + " not found");
    return folder + inName;
}

std::unique_ptr<XmlTextDocument> UIBuilder::LoadIncludedFile(const std::string& inName) const
{
    return CheckSyntaxVersion(FindIncludedFile(inName));
}

void UIBuilder::ProcessIncludedFile(const std::string& inName, const NodeCallback& inCallback)
{
    const std::string path = FindIncludedFile(inName);
    const std::string previous = mCurrentFile;
    mCurrentFile = path;
    const std::unique_ptr<XmlTextDocument> document = CheckSyntaxVersion(path);
    // On failure the current file stays the included one, which the error report names.
    inCallback(RootOf(document.get()));
    mCurrentFile = previous;
}

void UIBuilder::ReadKeptInclude(const Node* inNode, std::vector<std::unique_ptr<XmlTextDocument>>& ioKept,
                                const std::function<void(const Node*)>& inRead)
{
    const std::string name = XMLUtils::GetRequiredAttribute(mShared, "filename", inNode);
    const std::string previous = mCurrentFile;
    mCurrentFile = name;
    const Node* root = RootOf(ioKept.emplace_back(LoadIncludedFile(name)).get());
    BuildConstantsAndMacrosNode(FirstChild(root, "constants"), true);
    inRead(root);
    mCurrentFile = previous;
}

void UIBuilder::ReadPredefXmlFile(const Node* inNode)
{
    ReadKeptInclude(inNode, mPredefDocuments,
                    [this](const Node* inRoot) { BuildPredefinedStylesNode(FirstChild(inRoot, "predefined-styles")); });
}

void UIBuilder::ReadTemplateXmlFile(const Node* inNode)
{
    ReadKeptInclude(inNode, mTemplateDocuments, [this](const Node* inRoot) {
        const Node* templates = FirstChild(inRoot, "templates");
        if (templates == nullptr)
            VOLMANE_THROW("template-xml-file: No node templates found");
        BuildTemplatesNode(templates);
    });
}

void UIBuilder::ReadResolutionsXmlFile(const Node* inNode)
{
    ProcessIncludedFile(XMLUtils::GetRequiredAttribute(mShared, "filename", inNode), [this](Node* inRoot) {
        BuildConstantsAndMacrosNode(FirstChild(inRoot, "constants"), false);
        BuildResolutionsNode(FirstChild(inRoot, "resolutions"));
        if (mShared.mSlotIndex == 0)
            ReadLookAndFeelNode(FirstChild(inRoot, "lookandfeel"));
    });
}

XMLUtils::Node* UIBuilder::CopyNodeExpanded(rapidxml::xml_document<char>& inDocument, std::string_view inName,
                                            Node* inParent, const Node* inSource, const BasicShared& inConstants,
                                            bool inPlaceholderMode)
{
    // An explicit stack of (source, copy) pairs: the source's nesting decides nothing here.
    Node* top = inDocument.allocate_node(rapidxml::node_element, inDocument.allocate_string(inName.data(), inName.size()),
                                         nullptr, inName.size());
    if (inParent != nullptr)
        inParent->append_node(top);
    std::vector<std::pair<const Node*, Node*>> pending{{inSource, top}};
    while (!pending.empty()) {
        const auto [source, copy] = pending.back();
        pending.pop_back();
        for (const Attribute* attribute = source->first_attribute(); attribute;
             attribute = attribute->next_attribute()) {
            const std::string raw(XMLUtils::ValueOf(attribute));
            std::string value;
            if (inPlaceholderMode) {
                value = inConstants.SubstituteConstants(raw);
            } else {
                const auto found = inConstants.GetStringConstants().find(raw);
                value = found == inConstants.GetStringConstants().end() ? raw : found->second;
            }
            copy->append_attribute(inDocument.allocate_attribute(
                attribute->name(), inDocument.allocate_string(value.data(), value.size()), attribute->name_size(),
                value.size()));
        }
        for (const Node* child = source->first_node(); child; child = child->next_sibling()) {
            if (!IsElement(child))
                continue;
            Node* childCopy = inDocument.allocate_node(rapidxml::node_element, child->name(), nullptr,
                                                       child->name_size());
            copy->append_node(childCopy);
            pending.emplace_back(child, childCopy);
        }
    }
    return top;
}

// --- Components and the other parts of a build -------------------------------------------------

bool UIBuilder::BuildChildren(const Node* inNode, SmartComponent* inComponent, int32_t inDepth)
{
    bool result = true;
    ExpandControlNodes(inNode, mShared, {}, [&](Node* inChild) {
        result = BuildComponentNode(inChild, inComponent, inDepth + 1) && result;
    }, kMirrorNumeric | kTimeLoops);
    return result;
}

bool UIBuilder::BuildComponentNode(Node* /*inNode*/, SmartComponent* /*inParent*/, int32_t /*inDepth*/)
{
    return ReportAbsent("the component factory (no component is built)");
}

bool UIBuilder::ReadLookAndFeelNode(const Node* inNode)
{
    return inNode == nullptr || ReportAbsent("the look-and-feel reader (\"lookandfeel\" is not read)");
}

bool UIBuilder::BuildResolutionsNode(const Node* inNode)
{
    return inNode == nullptr || ReportAbsent("the resolutions reader (\"resolutions\" is not read)");
}

bool UIBuilder::BuildSharedComponentsNode(const Node* inNode)
{
    return inNode == nullptr || ReportAbsent("the shared components (\"sharedcomponents\" is not read)");
}

bool UIBuilder::BuildActionsNode(const Node* inNode)
{
    return inNode == nullptr || ReportAbsent("the action factory (\"actions\" is not read)");
}

int32_t UIBuilder::GetParamIdx(const std::string& /*inTitle*/, const std::string& inName, bool& /*ioInternal*/)
{
    int32_t id = -1;
    const auto result = std::from_chars(inName.data(), inName.data() + inName.size(), id);
    return result.ec == std::errc() && result.ptr == inName.data() + inName.size() ? id : -1;
}

bool UIBuilder::ReportAbsent(const std::string& inWhat)
{
    if (mReportedAbsent.insert(inWhat).second)
        VLOG("gui", LOG_ERROR, "[UIBuilder] Not available in this build: " << inWhat);
    return false;
}

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
