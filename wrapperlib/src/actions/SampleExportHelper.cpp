#include "wrapperlib/src/actions/SampleExportHelper.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <utility>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/stlutils/FileCompare.h"
#include "jucevolmanelib/src/DeclarativeUI/UIBuilder.h"
#include "jucevolmanelib/src/Preset/ISamplesManager.h"
#include "jucevolmanelib/src/Preset/InstrumentCatalogue.h"
#include "wrapperlib/src/actions/FilePathIndexer.h"

namespace Volmane::WrapperLib {

namespace fs = std::filesystem;
using JuceVolmaneLib::DeclarativeUI::UIBuilder;
using JuceVolmaneLib::ISamplesManager;

namespace {

// Bundle files of these kinds that already exist are kept as they are.
constexpr std::array<std::string_view, 4> kKeptExtensions = {".wav", ".vlma", ".vlmx", ".sfz"};
// How many numbered names an import tries before it gives the file up.
constexpr int32_t kMaxNameSuffix = 100000;

std::string ExtensionOf(const std::string& inText)
{
    return fs::path(inText).extension().string();
}

std::string FileNameOf(const std::string& inText)
{
    return fs::path(ToGenericText(inText)).filename().string();
}

std::string FirstElement(const std::string& inText)
{
    const std::string generic = ToGenericText(inText);
    const size_t end = generic.find('/');
    return generic.substr(0, end);
}

bool Contains(const std::vector<std::string>& inList, const std::string& inText)
{
    return std::find(inList.begin(), inList.end(), inText) != inList.end();
}

bool IsAbsoluteText(const std::string& inText)
{
    return fs::path(ToGenericText(inText)).has_root_directory();
}

// A relative text that stays inside the folder it is joined to.
bool StaysInside(const std::string& inText)
{
    const std::string normal = LexicallyNormalPath(inText);
    return !normal.empty() && normal != "." && !IsAbsoluteText(normal) && FirstElement(normal) != "..";
}

std::string Join(const std::string& inFolder, const std::string& inRelative)
{
    return (fs::path(inFolder) / fs::path(ToGenericText(inRelative))).generic_string();
}

// "User" or "Factory", the export subfolder of the entry (when there is one), the bank, and
// the file name.
std::string Destination(const std::string& inTop, const SampleExportInfo& inInfo, size_t inEntry,
                        const std::string& inBank, const std::string& inText)
{
    fs::path destination(inTop);
    if (inEntry < inInfo.mExportSubfolders.size() && !inInfo.mExportSubfolders[inEntry].empty())
        destination /= inInfo.mExportSubfolders[inEntry];
    destination /= inBank;
    destination /= FileNameOf(inText);
    return destination.generic_string();
}

bool Exists(const std::string& inPath)
{
    std::error_code error;
    return fs::exists(inPath, error);
}

bool IsRegularFile(const std::string& inPath)
{
    std::error_code error;
    return fs::is_regular_file(inPath, error);
}

// Whether the file (the callers have checked it is a regular file) holds exactly these bytes.
bool SameContent(const std::string& inPath, const std::string& inContent)
{
    std::istringstream content(inContent);
    try {
        return FileCompare::FileMatchesStream(fs::path(inPath), content, inContent.size());
    } catch (const fs::filesystem_error&) {
        return false; // removed since the caller looked
    }
}

void StoreRecord(JuceVolmaneLib::PresetData& ioPreset, const std::string& inKey, const std::string& inText,
                 int32_t inRootIndex)
{
    ioPreset.mTexts[inKey] =
        ISamplesManager::SaveAudioSampleToString(ISamplesManager::MakeAudioSample(ToGenericText(inText), 0, inRootIndex));
}

// The record stored under a key; none when the preset has no such value.
std::optional<ISamplesManager::AudioSample> FindRecord(const JuceVolmaneLib::PresetData& inPreset,
                                                       const std::string& inKey)
{
    const auto found = inPreset.mTexts.find(inKey);
    if (found == inPreset.mTexts.end())
        return std::nullopt;
    return ISamplesManager::LoadAudioSampleFromString(found->second);
}

} // namespace

// --- Reading the samples-manager node -------------------------------------------------------

std::vector<std::string> SampleExportHelper::SplitList(const std::string& inText)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < inText.size()) {
        const size_t end = inText.find(';', start);
        if (end == std::string::npos) {
            pieces.push_back(inText.substr(start));
            break;
        }
        pieces.push_back(inText.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

void SampleExportHelper::GetAllParametersAndExtensions(const XMLUtils::Node* inNode, ActionsShared& ioShared,
                                                       const ParamNameResolver& inResolver, SamplesNodeInfo& outInfo)
{
    outInfo = SamplesNodeInfo{};
    if (const XMLUtils::Attribute* extension = XMLUtils::FindAttribute("extension", inNode))
        for (const std::string& piece : SplitList(std::string(XMLUtils::ValueOf(extension))))
            outInfo.mExtensions.push_back(ioShared.SubstituteText(piece));
    if (outInfo.mExtensions.empty())
        outInfo.mExtensions.emplace_back(".wav");
    outInfo.mIgnoreExportExt = SplitList(XMLUtils::GetAttributeValueOr("ignore-export-ext", inNode, nullptr, ""));
    outInfo.mIgnoreExportFolders = SplitList(XMLUtils::GetAttributeValueOr("ignore-export-folders", inNode, nullptr, ""));
    outInfo.mFullInAppExport =
        std::strtol(XMLUtils::GetAttributeValueOr("full-inapp-export", inNode, nullptr, "0").c_str(), nullptr, 10) > 0;

    UIBuilder::ForEachExpandedChild(inNode, ioShared, [&](XMLUtils::Node* inChild) {
        const std::string tag(XMLUtils::NameOf(inChild));
        if (tag != "sample")
            VOLMANE_THROW("[SAMPLES MANAGER] unknown tag name " + tag);
        if (XMLUtils::FindAttribute("param", inChild) == nullptr ||
            XMLUtils::FindAttribute("processor_param", inChild) == nullptr)
            VOLMANE_THROW("[SAMPLES MANAGER] missing param id for sample and/or processor path " + tag);
        std::string names[2];
        const char* attributes[2] = {"param", "processor_param"};
        for (size_t i = 0; i < 2; ++i) {
            names[i] = XMLUtils::GetStringAttribute(ioShared, attributes[i], inChild, nullptr, "");
            if (inResolver && inResolver(names[i]) == kParamNotFound)
                VOLMANE_THROW("[SAMPLES MANAGER] unknown parameter " + names[i]);
        }
        outInfo.mSampleParams.push_back(names[0]);
        outInfo.mProcessorParams.push_back(names[1]);
        outInfo.mExportSubfolders.push_back(
            XMLUtils::GetStringAttribute(ioShared, "export-subfolder", inChild, nullptr, ""));
    });
}

SampleExportInfo SampleExportHelper::MakeExportInfo(const SamplesNodeInfo& inNode, int32_t inInstrumentId)
{
    SampleExportInfo info;
    info.mSampleParams = inNode.mSampleParams;
    info.mProcessorParams = inNode.mProcessorParams;
    info.mIgnoreExportExt = inNode.mIgnoreExportExt;
    info.mIgnoreExportFolders = inNode.mIgnoreExportFolders;
    info.mExportSubfolders = inNode.mExportSubfolders;
    info.mFullInAppExport = inNode.mFullInAppExport;
    info.mSamplesFolder = ToGenericText(
        ISamplesManager::GetSamplesFolder(JuceVolmaneLib::GetInstrumentDisplayName(inInstrumentId, true)));
    return info;
}

std::optional<SampleExportInfo> SampleExportHelper::ReadActionsFile(const std::string& inPath, int32_t inInstrumentId)
{
    std::optional<SampleExportInfo> result;
    ActionNodeVisitor visitor;
    visitor.mOnAction = [&](XMLUtils::Node* inNode, ActionsShared& ioShared) {
        if (XMLUtils::NameOf(inNode) != "samplesmanager")
            return;
        SamplesNodeInfo node;
        GetAllParametersAndExtensions(inNode, ioShared, {}, node);
        result = MakeExportInfo(node, inInstrumentId);
    };
    visitor.mFollowInclude = [&] { return !result.has_value(); };
    try {
        ActionsShared shared;
        WalkActionsFile(inPath, shared, visitor);
        return result;
    } catch (const std::exception& e) {
        CLog::LogXmlPathParseError("description", inPath, e.what());
    }
    return std::nullopt;
}

// --- Rewriting presets ---------------------------------------------------------------------

std::string AppendNumberSuffix(const std::string& inPath, int32_t inNumber)
{
    const fs::path path(inPath);
    fs::path result = path.parent_path() / (path.stem().string() + "_" + std::to_string(inNumber));
    result += path.extension();
    return result.generic_string();
}

void PrepareSampleExport(JuceVolmaneLib::PresetData& ioPreset, std::vector<SampleFileCopy>& outCopies,
                         const SampleExportInfo& inInfo, const std::string& inKeyPrefix, bool inInApp)
{
    const std::string& bank = ioPreset.mId.mBank;
    for (size_t i = 0; i < inInfo.mSampleParams.size(); ++i) {
        const std::string key = inKeyPrefix + inInfo.mSampleParams[i];
        const std::optional<ISamplesManager::AudioSample> record = FindRecord(ioPreset, key);
        if (!record)
            continue;
        const std::string text = record->GetPath();
        const bool factoryOfBank = text.find("Factory/" + bank) != std::string::npos;
        const bool listsApply = !(inInApp && (inInfo.mFullInAppExport || factoryOfBank));
        if (text.empty() || (listsApply && Contains(inInfo.mIgnoreExportExt, ExtensionOf(text))))
            continue;
        SampleFileCopy copy;
        if (IsAbsoluteText(text)) {
            copy.mSource = ToGenericText(text);
        } else {
            const std::string generic = ToGenericText(text);
            const bool ignored = listsApply && std::any_of(inInfo.mIgnoreExportFolders.begin(),
                                                           inInfo.mIgnoreExportFolders.end(),
                                                           [&](const std::string& inFolder) {
                                                               return !inFolder.empty() &&
                                                                      generic.find(inFolder) != std::string::npos;
                                                           });
            if (ignored)
                continue;
            copy.mRoot = inInfo.mSamplesFolder;
            copy.mSource = Join(inInfo.mSamplesFolder, text);
        }
        copy.mDestination = FirstElement(text) == "Factory" && !IsAbsoluteText(text)
                                ? ToGenericText(text)
                                : Destination("User", inInfo, i, bank, text);
        StoreRecord(ioPreset, key, copy.mDestination, record->mRootIndex);
        outCopies.push_back(std::move(copy));
    }
}

void ResolveBundleSamples(JuceVolmaneLib::PresetData& ioPreset, std::vector<JuceVolmaneLib::FileToImport>& ioFiles,
                          const SampleExportInfo& inInfo, const std::string& inKeyPrefix)
{
    const std::string& bank = ioPreset.mId.mBank;
    for (size_t i = 0; i < inInfo.mSampleParams.size(); ++i) {
        const std::string key = inKeyPrefix + inInfo.mSampleParams[i];
        const std::optional<ISamplesManager::AudioSample> record = FindRecord(ioPreset, key);
        if (!record)
            continue;
        const std::string wanted = LexicallyNormalPath(record->GetPath());
        if (wanted.empty())
            continue;
        auto file = std::find_if(ioFiles.begin(), ioFiles.end(), [&](const JuceVolmaneLib::FileToImport& inFile) {
            return LexicallyNormalPath(inFile.mFileName) == wanted;
        });
        if (file == ioFiles.end())
            continue;
        // The bundle names where its files go: nothing of it may lead out of the samples folder.
        if (!StaysInside(file->mFileName)) {
            CLog::LogTextAndString("preset", LOG_ERROR, "Bundle sample refused, it leads out of the samples folder: ",
                                   file->mFileName);
            ioFiles.erase(file);
            continue;
        }
        std::string filePath = ToGenericText(file->mFileName);
        std::string target = Join(inInfo.mSamplesFolder, filePath);
        if (!Exists(target)) {
            if (FirstElement(filePath) == "Factory") {
                file->mFileName = target;
                continue;
            }
            const std::string destination =
                Destination(ioPreset.mId.mIsFactory ? "Factory" : "User", inInfo, i, bank, filePath);
            if (!StaysInside(destination)) {
                CLog::LogTextAndString("preset", LOG_ERROR,
                                       "Bundle sample refused, its bank leads out of the samples folder: ", bank);
                ioFiles.erase(file);
                continue;
            }
            if (LexicallyNormalPath(destination) == LexicallyNormalPath(filePath)) {
                file->mFileName = target;
                continue;
            }
            target = Join(inInfo.mSamplesFolder, destination);
            StoreRecord(ioPreset, key, destination, record->mRootIndex);
            if (!Exists(target)) {
                file->mFileName = target;
                continue;
            }
            filePath = destination;
            file->mFileName = destination;
        }
        // The target exists: an identical file, or one of the kinds kept as they are, is used.
        if (IsRegularFile(target) &&
            (SameContent(target, file->mContent) || std::find(kKeptExtensions.begin(), kKeptExtensions.end(),
                                                              ExtensionOf(target)) != kKeptExtensions.end())) {
            ioFiles.erase(file);
            continue;
        }
        int32_t number = 1;
        bool identical = false;
        for (; number <= kMaxNameSuffix; ++number) {
            const std::string candidate = AppendNumberSuffix(target, number);
            if (!Exists(candidate))
                break;
            if (IsRegularFile(candidate) && SameContent(candidate, file->mContent)) {
                identical = true;
                break;
            }
        }
        if (number > kMaxNameSuffix) {
            CLog::LogTextAndString("preset", LOG_ERROR, "No free name for the bundle sample ", filePath);
            ioFiles.erase(file);
            continue;
        }
        const std::string suffixed = AppendNumberSuffix(filePath, number);
        StoreRecord(ioPreset, key, suffixed, record->mRootIndex);
        if (identical)
            ioFiles.erase(file);
        else
            file->mFileName = Join(inInfo.mSamplesFolder, suffixed);
    }
}

void PrepareSampleTransfer(JuceVolmaneLib::PresetData& ioPreset, std::vector<SampleFileCopy>& outCopies,
                           const SampleExportInfo& inInfo, const std::string& inKeyPrefix)
{
    std::error_code error;
    fs::path canonical = fs::canonical(inInfo.mSamplesFolder, error);
    // Without the folder there is nothing to resolve links of: its text serves as it is.
    const std::string root = error ? ToGenericText(inInfo.mSamplesFolder) : canonical.generic_string();
    const std::string& bank = ioPreset.mId.mBank;
    for (size_t i = 0; i < inInfo.mSampleParams.size(); ++i) {
        const std::string key = inKeyPrefix + inInfo.mSampleParams[i];
        const std::optional<ISamplesManager::AudioSample> record = FindRecord(ioPreset, key);
        if (!record)
            continue;
        const std::string text = record->GetPath();
        if (text.empty() || Contains(inInfo.mIgnoreExportExt, ExtensionOf(text)))
            continue;
        SampleFileCopy copy;
        copy.mRoot = root;
        if (IsAbsoluteText(text)) {
            copy.mSource = ToGenericText(text);
            copy.mDestination = (fs::path("User") / bank / FileNameOf(text)).generic_string();
            StoreRecord(ioPreset, key, copy.mDestination, record->mRootIndex);
        } else {
            copy.mSource = Join(root, text);
            copy.mDestination = ToGenericText(text);
        }
        if (std::find(outCopies.begin(), outCopies.end(), copy) == outCopies.end())
            outCopies.push_back(std::move(copy));
    }
}

} // namespace Volmane::WrapperLib
