#include "wrapperlib/src/actions/XMLDataLoader.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/Resources.h"
#include "basictools/xml/xml_tools.h"
#include "jucevolmanelib/src/DeclarativeUI/UIBuilder.h"
#include "wrapperlib/src/Params/IParamManager.h"
#include "wrapperlib/src/Params/LocatedLog.h"
#include "wrapperlib/src/actions/ActionsFile.h"

namespace Volmane::WrapperLib {

namespace {

// The "id" of an element, read as the standard conversion reads it; none when absent.
std::optional<int> ReadId(const XMLUtils::Node* inNode)
{
    const XMLUtils::Attribute* id = XMLUtils::FindAttribute("id", inNode);
    if (id == nullptr)
        return std::nullopt;
    return std::stoi(std::string(XMLUtils::ValueOf(id)));
}

} // namespace

std::unique_ptr<XMLDataLoader> XMLDataLoader::Create(const ActionCreateArgs& inArgs)
{
    const XMLUtils::Node* node = &inArgs.mNode;
    const auto resolve = [&](const char* inName) {
        const std::string name = XMLUtils::GetRequiredAttribute(inArgs.mShared, inName, node);
        return inArgs.mResolver ? inArgs.mResolver(name) : kParamNotFound;
    };
    const uint32_t source = resolve("src");
    const uint32_t dest = resolve("dest");
    const ParamDescriptor& descriptor = inArgs.mController.GetParamDescriptor(source);
    if (!descriptor.mHasItemList)
        VOLMANE_THROW("[XMLDataLoader] SrcParam must be discrete: " + descriptor.mName);

    std::vector<std::string> files;
    Resources* resources = Resources::GetInstance();
    resources->Initialise();
    JuceVolmaneLib::DeclarativeUI::UIBuilder::ForEachExpandedChild(node, inArgs.mShared, [&](XMLUtils::Node* inChild) {
        const std::string tag(XMLUtils::NameOf(inChild));
        if (tag != "child")
            VOLMANE_THROW("[XMLDataLoader] Unknown node " + tag);
        const std::string path = XMLUtils::GetRequiredAttributeValue("path", inChild);
        // Data files come from the product's own resource folders only.
        std::string folder;
        if (IsResourceRelativeName(path) && resources->FindFile(path, folder, false))
            files.push_back(folder + path);
    });
    const size_t items = descriptor.GetItemCount();
    if (files.size() != items)
        VOLMANE_THROW("[XMLDataLoader] Number of child:  " + std::to_string(files.size()) +
                      " != Numbers of param values: " + std::to_string(items));
    return std::make_unique<XMLDataLoader>(source, dest, std::move(files), &inArgs.mController);
}

XMLDataLoader::XMLDataLoader(uint32_t inSourceParam, uint32_t inDestParam, std::vector<std::string> inFiles,
                             IParamManager* inController)
    : mSourceParam(inSourceParam), mDestParam(inDestParam), mFiles(std::move(inFiles)), mController(inController)
{
    if (mController != nullptr)
        mController->AddParamAction(mSourceParam, this);
}

XMLDataLoader::~XMLDataLoader() = default;

std::vector<uint8_t> XMLDataLoader::GetBits() const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    return mBits;
}

void XMLDataLoader::ParamChangedNotification(uint32_t inParamId, const ParamValue& inValue, int32_t /*inOrigin*/)
{
    if (inParamId != mSourceParam || mController == nullptr)
        return;
    std::string path;
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        // A data value is never taken as unchanged (its float reads as 0).
        const float value = inValue.IsFloat() ? inValue.GetFloat() : 0.f;
        if (inValue.IsFloat() && value == mLastValue)
            return;
        mLastValue = value;
        // The list may have shrunk since creation: an item without a file loads nothing.
        const uint32_t item = ItemIndexOf(value, mController->GetParamDescriptor(mSourceParam).GetItemCount());
        if (item >= mFiles.size())
            return;
        path = mFiles[item];
    }
    Load(path);
}

void XMLDataLoader::Load(const std::string& inPath)
{
    std::error_code error;
    if (!std::filesystem::exists(inPath, error)) {
        CLog::LogTextAndString("description", LOG_ERROR,
                               VOLMANE_LOCATED_PREFIX() + "[XML] Error on parse algorithm file ", inPath);
        return;
    }
    std::vector<uint8_t> bits(kMatrixBytes, 0);
    try {
        xml_tools::Document document;
        std::string text;
        XMLUtils::Node* root = nullptr;
        try {
            root = xml_tools::LoadRootNode(inPath, document, text);
        } catch (const std::exception&) {
            root = nullptr;
        }
        if (root == nullptr) {
            CLog::LogTextAndString("midi", LOG_ERROR,
                                   VOLMANE_LOCATED_PREFIX() + " Error on opening XML file : algorithm = ", inPath);
            return;
        }
        for (const XMLUtils::Node* dest = root->first_node("dest"); dest != nullptr; dest = dest->next_sibling("dest")) {
            const std::optional<int> destination = ReadId(dest);
            if (!destination)
                return;
            for (const XMLUtils::Node* src = dest->first_node("src"); src != nullptr; src = src->next_sibling("src")) {
                const std::optional<int> source = ReadId(src);
                if (!source)
                    return;
                // Bits outside the 48 of the matrix would be written past its 6 bytes.
                if (*destination < 0 || *destination >= kDestinationCount || *source < 1 || *source > kSourceCount)
                    throw std::out_of_range("destination " + std::to_string(*destination) + " source " +
                                            std::to_string(*source) + " outside the connection matrix");
                const int bit = *destination * kSourceCount + *source - 1;
                bits[static_cast<size_t>(bit / 8)] |= static_cast<uint8_t>(1u << (bit % 8));
            }
        }
    } catch (const std::exception& e) {
        CLog::LogTextAndString("description", LOG_ERROR,
                               VOLMANE_LOCATED_PREFIX() + "[XML] Error on parse XML data file " + inPath + " : ",
                               e.what());
        return;
    } catch (...) {
        CLog::LogTextAndString("description", LOG_ERROR,
                               VOLMANE_LOCATED_PREFIX() + "[XML] Error on parse XML data file ", inPath);
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mBits = bits;
    }
    mController->SetParamValue(kWriteSource, mDestParam, ParamValue(bits.data(), bits.size()));
}

} // namespace Volmane::WrapperLib
