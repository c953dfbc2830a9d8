#pragma once
// The GUI builder: reads a GUI description file (and the files it includes), expands its macro
// language (constants, arrays, loops, templates, conditions, scoped constants, predefined styles)
// and hands every resulting component definition on to be built.
//
// One builder builds one GUI: it keeps everything the build defines (constants, styles,
// templates, components and actions by title) in its registry, SShared, for as long as the GUI
// lives, and refuses a second build, so that no build ever sees an earlier document's styles or
// memories. Files named by a description are relative paths inside the resource folders.
//
// Every walk over the children of a description node goes through ExpandControlNodes. Errors
// are Volmane::CException; BuildUIFromXML catches them and keeps "[XML] Error on parse file " +
// file + " : " + message as the last error. A description that asks for unbounded work (a
// loop that does not end, a template that instantiates itself, constants that double a text at
// every step, too deep a nesting, too many nodes) ends in such an error instead.
//
// Runs on the GUI message thread, without locks.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "basictools/xml/XmlTextDocument.h"
#include "jucevolmanelib/src/DeclarativeUI/IParameterControllerGenerator.h"
#include "jucevolmanelib/src/DeclarativeUI/SmartComponent.h"
#include "jucevolmanelib/src/DeclarativeUI/UIBuilderUtils.h"
#include "jucevolmanelib/src/Utils/XMLUtils.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

// What the builder reads of the preset manager: sound-design mode, the instrument list, the
// product's name and the texts it keeps by name for each slot of the plug-in instance. The
// controller layer hands one to the builder; without one the builder runs without these and
// says so once in the log.
class IBuilderPresetServices {
public:
    virtual ~IBuilderPresetServices() = default;
    virtual bool IsSoundDesignMode() const = 0;
    // The number of instrument names and of variations of the instrument list; nothing when the
    // preset manager has no instrument list.
    virtual std::optional<std::pair<int32_t, int32_t>> GetInstrumentListCounts() const = 0;
    // The display name of the product's own instrument with its version suffix.
    virtual std::string GetProductDisplayName() const = 0;
    virtual bool GetNamedValue(const std::string& inName, std::string& outText, int32_t inSlot) const = 0;
    virtual void SetNamedValue(const std::string& inName, const std::string& inText, bool inFlag, int32_t inSlot) = 0;
};

class UIBuilder : public IParameterControllerGenerator {
public:
    using Node = XMLUtils::Node;
    using NodeCallback = std::function<void(Node*)>;

    // Expansion flags, passed on unchanged to every nested expansion.
    static constexpr uint32_t kMirrorNumeric = 1; // numeric loop variables are numeric constants too
    static constexpr uint32_t kTimeLoops = 2;     // titled "for" and "array" nodes log their time
    static constexpr uint32_t kNoArrays = 4;      // "array", "replace" and "group" are refused
    // How deeply a description file may nest its elements (the XML reader recurses once per
    // level).
    static constexpr int32_t kMaxElementDepth = 256;

    UIBuilder(IPresetManager* inPresetManager, SmartComponent* inRootComponent, int32_t inSlotIndex);
    ~UIBuilder() override;
    UIBuilder(const UIBuilder&) = delete;
    UIBuilder& operator=(const UIBuilder&) = delete;

    IPresetManager* GetPresetManager() const override { return mPresetManager; }
    SShared& GetShared() { return mShared; }
    const SShared& GetShared() const { return mShared; }
    int32_t GetSlotIndex() const { return mShared.mSlotIndex; }
    void SetPresetServices(IBuilderPresetServices* inServices) { mPresetServices = inServices; }
    // Marks the GUI as built for a slot of the host application ("__HOSTED__").
    void SetHosted(bool inHosted) { mShared.mHosted = inHosted; }

    // --- The control-node expansion ------------------------------------------------------------

    // Expands the control nodes among inNode's children ("for", "array" and "replace"/"group",
    // "template:" instances, "if", "with", "message") and hands every resulting content node to
    // inCallback, in document order; with a tag filter, only content nodes of that tag.
    static void ExpandControlNodes(const Node* inNode, SShared& inShared, std::string_view inTagFilter,
                                   const NodeCallback& inCallback, uint32_t inFlags = 0);
    // The same without a tag filter.
    static void ForEachExpandedChild(const Node* inNode, SShared& inShared, const NodeCallback& inCallback,
                                     uint32_t inFlags = 0);

    // --- A build ---------------------------------------------------------------------------------

    // Reads the file and builds it: constants, look-and-feel, resolutions, predefined styles,
    // shared components, templates, components (inComponentsNode when given, else the file's
    // own), actions, then the closing passes. False on failure, with GetLastError. A second call
    // on the same builder fails: each build needs a new builder.
    virtual bool BuildUIFromXML(const std::string& inPath, Node* inComponentsNode);
    const std::string& GetLastError() const { return mLastError; }
    // The file being read (main or included), empty between builds.
    const std::string& GetCurrentFile() const { return mCurrentFile; }

    // --- Constants -----------------------------------------------------------------------------

    // Defines the builder macros when asked, then reads every expanded child of the node; false
    // when a child had an unknown tag.
    bool BuildConstantsAndMacrosNode(const Node* inConstantsNode, bool inDefineMacros);
    // One child of a "constants" node ("double", "color", "string", "xmlfile"); false, after an
    // error line in the log, for any other tag.
    bool ReadConstantNode(const Node* inChild);
    // "PW", "PH", "PXB", "PXE", "PYB", "PYE" and "FILL" become 0.
    void ResetReferenceConstants();
    // The value of the macro PRODUCT_NAME.
    virtual std::string GetProductName();

    // --- Predefined styles ------------------------------------------------------------------------

    // Reads one "predefined-styles" node (null does nothing); true unless it throws.
    bool BuildPredefinedStylesNode(Node* inNode);
    // Declares the style of one "predefined-style" element ("B:A" derives B from A).
    void ReadPredefinedStyle(Node* inNode);
    // One "array" element whose duplicates each carry a "predefined-styles" child.
    void BuildPredefinedStylesArray(Node* inNode);
    // Forgets the style one "predefined-style" element declared.
    void RemovePredefinedStyle(const Node* inNode);
    // Forgets the styles a component file declared in its "predefined-styles" node, once its
    // components are built: the node's children are expanded again and every "predefined-style"
    // among them is removed ("predef-xml-file" children stay; any other tag throws
    // "predefined-styles    - Node not existing    " + tag).
    void RemoveStylesOf(const Node* inPredefinedStyles);

    // --- Templates -----------------------------------------------------------------------------

    // Declares every template of a "templates" node.
    void BuildTemplatesNode(const Node* inNode);
    // Forgets the templates one "templates" node declared.
    void RemoveTemplatesOf(const Node* inTemplatesNode);

    // --- Included files ------------------------------------------------------------------------

    struct LoadedDocument {
        std::unique_ptr<XmlTextDocument> document;
        int32_t syntaxVersion = 1;
    };
    // Reads and parses a file: "Failed to read file " + path when it is empty or unreadable,
    // "File " + path + " has no root node." without a root.
    LoadedDocument LoadXmlDocument(const std::string& inPath) const;
    // LoadXmlDocument, refusing a syntax version other than the main file's.
    std::unique_ptr<XmlTextDocument> CheckSyntaxVersion(const std::string& inPath) const;
    // A file named by a description, found in the resource folders. Only relative names inside
    // them are read; anything else, and a name not found, throws "template-xml-file: File " +
    // name + " not found".
    std::unique_ptr<XmlTextDocument> LoadIncludedFile(const std::string& inName) const;
    // LoadIncludedFile, then inCallback on its root, with the file as the current one meanwhile.
    void ProcessIncludedFile(const std::string& inName, const NodeCallback& inCallback);
    // "predef-xml-file", "template-xml-file" and "xmlfile" include nodes.
    void ReadPredefXmlFile(const Node* inNode);
    void ReadTemplateXmlFile(const Node* inNode);
    void ReadResolutionsXmlFile(const Node* inNode);

    // A copy of inSource named inName in inDocument, appended to inParent when given, every
    // attribute value expanded (placeholder mode: the constants substituted; otherwise replaced
    // by the constant of that name when there is one), its element children copied the same way.
    static Node* CopyNodeExpanded(rapidxml::xml_document<char>& inDocument, std::string_view inName, Node* inParent,
                                  const Node* inSource, const BasicShared& inConstants, bool inPlaceholderMode);

    // --- Components and the other parts of a build ------------------------------------------

    // The children of a component node: each expanded child goes to BuildComponentNode.
    virtual bool BuildChildren(const Node* inNode, SmartComponent* inComponent, int32_t inDepth);
    // One component node. The component factory builds components; without it nothing is built
    // and the answer is false (logged once).
    virtual bool BuildComponentNode(Node* inNode, SmartComponent* inParent, int32_t inDepth);
    // The parts of a build that other parts of the builder read; without them the node is not
    // read, the answer is false and the absence is logged once.
    virtual bool ReadLookAndFeelNode(const Node* inNode);
    virtual bool BuildResolutionsNode(const Node* inNode);
    virtual bool BuildSharedComponentsNode(const Node* inNode);
    virtual bool BuildActionsNode(const Node* inNode);

    // The id of a named parameter: the base reads the name as a decimal number (-1 otherwise).
    virtual int32_t GetParamIdx(const std::string& inTitle, const std::string& inName, bool& ioInternal);

    SmartComponent* FindComponent(const std::string& inTitle) const { return mShared.FindComponent(inTitle); }
    ISmartComponentListener* FindAction(const std::string& inTitle) const { return mShared.FindAction(inTitle); }

protected:
    // Logs once per builder that a part of the build is not available, and answers false.
    bool ReportAbsent(const std::string& inWhat);

private:
    void ReadStringConstant(const Node* inChild, const std::string& inName, bool inIgnore);
    // The value a constant with "param" takes for the parameter's current discrete value.
    std::string ValueForParameter(const Node* inChild, const std::string& inName);
    void ReadSkinConstant(const Node* inChild);
    void ReadSizeConstant(const Node* inChild);
    // The full path of a file a description names (see LoadIncludedFile for the refusals).
    std::string FindIncludedFile(const std::string& inName) const;
    // Reads a "predef-xml-file" or "template-xml-file" include: its document is kept (styles and
    // templates point into it), its constants are read with the macros, then inRead its root.
    void ReadKeptInclude(const Node* inNode, std::vector<std::unique_ptr<XmlTextDocument>>& ioKept,
                         const std::function<void(const Node*)>& inRead);
    std::string RelativeToResources(const std::string& inPath) const;

    SShared mShared;
    IPresetManager* mPresetManager = nullptr;             // not owned
    IBuilderPresetServices* mPresetServices = nullptr;    // not owned
    std::string mMainFile;
    int32_t mMainSyntaxVersion = 1;
    std::string mCurrentFile;
    std::string mLastError;
    bool mBuildStarted = false;
    std::unique_ptr<IParameterController> mSizeController;
    // Documents of "predef-xml-file" and "template-xml-file" includes and of merged styles:
    // styles and templates point into them.
    std::vector<std::unique_ptr<XmlTextDocument>> mPredefDocuments;
    std::vector<std::unique_ptr<XmlTextDocument>> mTemplateDocuments;
    std::vector<std::unique_ptr<rapidxml::xml_document<char>>> mGeneratedDocuments;
    std::set<std::string> mReportedAbsent;
};

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
