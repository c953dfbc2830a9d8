#include "wrapperlib/src/Params/Preferences.h"

#include <charconv>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include <Poco/Base64Decoder.h>
#include <Poco/Base64Encoder.h>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/xml/xml_tools.h"

namespace Volmane::WrapperLib {

namespace {

using xml_tools::Attribute;
using xml_tools::Node;

float ParseFloat(const std::string& inText)
{
    float value = 0.f;
    const auto result = std::from_chars(inText.data(), inText.data() + inText.size(), value);
    if (result.ec != std::errc() || result.ptr != inText.data() + inText.size())
        throw std::invalid_argument("not a number: " + inText);
    return value;
}

std::string FormatFloat(float inValue)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, inValue);
    return std::string(buffer, result.ptr);
}

// The bytes of a base64 text; false when the text is malformed, with the bytes decoded before
// the fault in outBytes.
bool DecodeBase64(const std::string& inText, std::vector<uint8_t>& outBytes)
{
    std::istringstream source(inText);
    Poco::Base64Decoder decoder(source);
    char c = 0;
    while (decoder.get(c))
        outBytes.push_back(static_cast<uint8_t>(c));
    return !decoder.bad();
}

std::string EncodeBase64(const std::vector<uint8_t>& inBytes)
{
    std::ostringstream out;
    Poco::Base64Encoder encoder(out);
    encoder.rdbuf()->setLineLength(0);
    encoder.write(reinterpret_cast<const char*>(inBytes.data()), static_cast<std::streamsize>(inBytes.size()));
    encoder.close();
    return out.str();
}

} // namespace

Preferences::~Preferences() = default;

void Preferences::SetFilePath(const std::string& inPath)
{
    std::string folder = inPath;
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    const size_t cut = folder.find_last_of("/\\");
    folder = cut == std::string::npos ? std::string() : folder.substr(0, cut);
    mFilePath = folder + "/tmp/plugin.pref.xml";
}

bool Preferences::Load()
{
    mFloatPreferences.clear();
    mDataPreferences.clear();
    mGuiValues.clear();
    mGuiTexts.clear();
    try {
        xml_tools::Document document;
        std::string text;
        bool parsed = false;
        try {
            parsed = xml_tools::ParseFile(mFilePath, document, text);
        } catch (const CException&) {
            VLOG("gui", LOG_ERROR, " Error on opening preferences XML file : " << mFilePath);
            return false;
        }
        if (!parsed) {
            VLOG("gui", LOG_NOTICE, " xml pref file not found : " << mFilePath);
            return false;
        }
        const Node* root = document.first_node("rootnode");
        if (root == nullptr) {
            VLOG("gui", LOG_ERROR, " Error on opening preferences XML file : " << mFilePath);
            return false;
        }
        for (const Node* entry = root->first_node(); entry; entry = entry->next_sibling()) {
            if (entry->type() != rapidxml::node_element)
                continue;
            const std::string name = xml_tools::GetRequiredAttribute(entry, "name");
            if (const Attribute* data = xml_tools::FindAttribute(entry, "data")) {
                std::vector<uint8_t> bytes;
                if (!DecodeBase64(std::string(data->value(), data->value_size()), bytes))
                    VLOG("Preferences ", LOG_ERROR, " Error while reading preference (bad data for data pref " << name << ")");
                mDataPreferences.emplace_back(name, std::move(bytes));
                continue;
            }
            const std::string value = xml_tools::GetRequiredAttribute(entry, "value");
            const std::string_view kind(entry->name(), entry->name_size());
            if (kind == "guiStr")
                mGuiTexts[name] = value;
            else if (kind == "param")
                mFloatPreferences.emplace_back(name, ParseFloat(value));
            else if (kind == "gui")
                mGuiValues[name] = ParseFloat(value);
        }
        return true;
    } catch (const CException& e) {
        VLOG("gui", LOG_ERROR, e.what());
        return false;
    } catch (const std::exception& e) {
        VLOG("gui", LOG_ERROR, "[XML] Error on parse preferences file " << mFilePath << " : " << e.what());
        return false;
    }
}

bool Preferences::Save() const
{
    try {
        xml_tools::Document document;
        Node* root = xml_tools::CreateDocumentWithDeclaration(&document);
        if (root == nullptr) {
            VLOG("gui", LOG_ERROR, " Error on opening XML document.");
            return false;
        }
        auto add = [&document, root](const char* inTag, const std::string& inName, const char* inKey,
                                      const std::string& inValue) {
            Node* node = xml_tools::AddChildElement(document, inTag, root);
            xml_tools::AddAttribute(document, node, "name", inName);
            xml_tools::AddAttribute(document, node, inKey, inValue);
        };
        for (const auto& [name, value] : mFloatPreferences)
            add("param", name, "value", FormatFloat(value));
        for (const auto& [name, value] : mGuiValues)
            add("gui", name, "value", FormatFloat(value));
        for (const auto& [name, value] : mGuiTexts)
            add("guiStr", name, "value", value);
        for (const auto& [name, bytes] : mDataPreferences)
            add("param", name, "data", EncodeBase64(bytes));

        std::error_code ignored;
        const std::filesystem::path folder = std::filesystem::path(mFilePath).parent_path();
        if (!folder.empty())
            std::filesystem::create_directories(folder, ignored);
        if (!xml_tools::WriteDocumentToFile(mFilePath, &document)) {
            VLOG("gui", LOG_ERROR, " Failed to save preferences on file " << mFilePath);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        VLOG("gui", LOG_ERROR, "[XML] Error on write preferences file " << mFilePath << " : " << e.what());
        return false;
    }
}

} // namespace Volmane::WrapperLib
