#pragma once
// Sample files of presets that leave the plug-in or come into it. A preset of a sample-playing
// instrument refers to audio files through the sample records of its sample parameters; when
// such a preset is exported into a bundle, exported as an in-app pack or sent to a hardware
// instrument, its files travel with it, and when a bundle comes in its files are placed in the
// user's samples folder. In every direction the records inside the preset are rewritten to the
// layout of the receiving side.
//
// SampleExportInfo describes an instrument's samples-manager node: from the samples manager of
// a slot that holds the instrument (SamplesManager::GetExportInfo), else read from that
// instrument's actions file (ReadActionsFile). Every path handed back is UTF-8 with "/".
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "jucevolmanelib/src/Preset/PresetData.h"
#include "jucevolmanelib/src/Utils/XMLUtils.h"
#include "wrapperlib/src/actions/ActionsFile.h"

namespace Volmane::WrapperLib {

struct SampleExportInfo {
    std::vector<std::string> mSampleParams;
    std::vector<std::string> mProcessorParams;
    std::vector<std::string> mIgnoreExportExt;
    std::vector<std::string> mIgnoreExportFolders;
    // One per sample entry ("" when the entry has none).
    std::vector<std::string> mExportSubfolders;
    std::string mSamplesFolder;
    bool mFullInAppExport = false;
};

// One file the caller copies: the absolute file to read, where it goes (relative to the
// receiving samples folder), and the samples folder the source lies under (empty for a source
// outside it).
struct SampleFileCopy {
    std::string mSource;
    std::string mDestination;
    std::string mRoot;
    bool operator==(const SampleFileCopy&) const = default;
};

// What a "samplesmanager" node says.
struct SamplesNodeInfo {
    std::vector<std::string> mSampleParams;
    std::vector<std::string> mProcessorParams;
    // With the dot; ".wav" alone when the node names none.
    std::vector<std::string> mExtensions;
    std::vector<std::string> mIgnoreExportExt;
    std::vector<std::string> mIgnoreExportFolders;
    std::vector<std::string> mExportSubfolders;
    bool mFullInAppExport = false;
};

namespace SampleExportHelper {

// Reads a "samplesmanager" node: attributes "extension" (pieces resolved through the constants),
// "ignore-export-ext", "ignore-export-folders", "full-inapp-export", and the expanded "sample"
// children ("param", "processor_param", optional "export-subfolder", each through the
// constants). With a resolver, a parameter name it does not know (kParamNotFound) is refused;
// "param" is checked before "processor_param". Throws CException: "[SAMPLES MANAGER] unknown tag
// name " + tag, "[SAMPLES MANAGER] missing param id for sample and/or processor path " + tag,
// "[SAMPLES MANAGER] unknown parameter " + name.
void GetAllParametersAndExtensions(const XMLUtils::Node* inNode, ActionsShared& ioShared,
                                   const ParamNameResolver& inResolver, SamplesNodeInfo& outInfo);

// The list text cut at every ";" (empty pieces count, a trailing separator adds none).
std::vector<std::string> SplitList(const std::string& inText);

// The samples-manager information of an actions file (the last "samplesmanager" node wins;
// "xmlfile_actions" includes, read as WalkActionsFile reads them, are followed while nothing was
// found yet). None when the file has no such node, and when it cannot be read (logged as
// "[XML] Error on parse file " + path, category "description").
std::optional<SampleExportInfo> ReadActionsFile(const std::string& inPath, int32_t inInstrumentId);

// The export information of a node for an instrument (its samples folder by display name).
SampleExportInfo MakeExportInfo(const SamplesNodeInfo& inNode, int32_t inInstrumentId);

} // namespace SampleExportHelper

// Pad.wav with 3 -> Pad_3.wav; a name without extension just gains "_3".
std::string AppendNumberSuffix(const std::string& inPath, int32_t inNumber);

// A preset bundle export (in-app false) or the in-app pack export (true): rewrites the records
// to their place in the receiving samples folder and lists the files to copy.
void PrepareSampleExport(JuceVolmaneLib::PresetData& ioPreset, std::vector<SampleFileCopy>& outCopies,
                         const SampleExportInfo& inInfo, const std::string& inKeyPrefix, bool inInApp);
// A bundle import: each sample the bundle carries is placed in the samples folder (the file
// entry's path becomes its target), identical or protected existing files are kept (the
// entry is removed), other clashes get a free name (name_1.aif ...) and the preset follows.
void ResolveBundleSamples(JuceVolmaneLib::PresetData& ioPreset, std::vector<JuceVolmaneLib::FileToImport>& ioFiles,
                          const SampleExportInfo& inInfo, const std::string& inKeyPrefix);
// Sending a preset to a hardware instrument: absolute samples go to User/<bank>/, relative
// ones keep their place; duplicates are listed once.
void PrepareSampleTransfer(JuceVolmaneLib::PresetData& ioPreset, std::vector<SampleFileCopy>& outCopies,
                           const SampleExportInfo& inInfo, const std::string& inKeyPrefix);

} // namespace Volmane::WrapperLib
