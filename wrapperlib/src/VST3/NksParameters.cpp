#include "wrapperlib/src/VST3/NksParameters.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "basictools/CLog.h"
#include "wrapperlib/src/actions/ActionSupport.h"

namespace Volmane::WrapperLib {

namespace {

constexpr const char* kBlanks = " \t\n\v\f\r";

std::string Trim(const std::string& inText)
{
    const size_t first = inText.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return {};
    const size_t last = inText.find_last_not_of(kBlanks);
    return inText.substr(first, last - first + 1);
}

bool Contains(const std::string& inText, const char* inPart)
{
    return inText.find(inPart) != std::string::npos;
}

// The icon of a waveform item; empty for none.
std::string IconOf(const std::string& inItem)
{
    const std::string text = ToLowerAscii(inItem);
    if (text == "off" || text == "on")
        return {};
    if (Contains(text, "rand"))
        return "Rand";
    if (Contains(text, "noise"))
        return "noise";
    if (Contains(text, "square"))
        return "square";
    if (Contains(text, "saw") && Contains(text, "up"))
        return "saw";
    if (Contains(text, "saw") && Contains(text, "down"))
        return "saw2";
    if (Contains(text, "saw"))
        return "saw3";
    if (Contains(text, "sine"))
        return "sine";
    if (Contains(text, "tri"))
        return "triangle";
    if (Contains(text, "s & h") || Contains(text, "s&h") || Contains(text, "snh"))
        return "S&H";
    return "default";
}

// A text of the NKS pages without its trailing "On/Off" (kept whole when nothing else remains).
std::string WithoutOnOff(const std::string& inText)
{
    const size_t at = ToLowerAscii(inText).find("on/off");
    if (at == std::string::npos)
        return inText;
    const std::string cut = Trim(inText.substr(0, at));
    return cut.empty() ? inText : cut;
}

// Calls inVisit(index, descriptor) for every exposed host parameter of the table, in order.
template <class Visit>
void ForEachExposed(const InstrumentParamDesc* inTable, Visit inVisit)
{
    if (inTable == nullptr)
        return;
    const std::vector<ParamDescriptor>& descriptors = inTable->GetVstParamDescriptors();
    for (size_t i = 0; i < descriptors.size(); ++i)
        if (NksParameters::IsExposed(descriptors[i]))
            inVisit(static_cast<int32_t>(i), descriptors[i]);
}

template <class T>
T& FindOrAdd(std::vector<T>& ioList, const std::string& inName, const char* inFirstName)
{
    const auto found =
        std::find_if(ioList.begin(), ioList.end(), [&](const T& inItem) { return inItem.mName == inName; });
    if (found != ioList.end())
        return *found;
    T item;
    item.mName = inName;
    if (inName == inFirstName)
        return *ioList.insert(ioList.begin(), std::move(item));
    ioList.push_back(std::move(item));
    return ioList.back();
}

} // namespace

void StripNamePrefix(std::string& ioName, const std::string& inPrefix)
{
    if (ioName.compare(0, inPrefix.size(), inPrefix) != 0)
        return;
    const std::string rest = Trim(ioName.substr(inPrefix.size()));
    if (rest.empty() || std::isdigit(static_cast<unsigned char>(rest.front())))
        return;
    ioName = rest;
}

NksParameters::NksParameters(const InstrumentParamDesc* inTable, const JuceVolmaneLib::MidiConfigManager* inConfigs)
    : mTable(inTable), mConfigs(inConfigs)
{
}

bool NksParameters::IsExposed(const ParamDescriptor& inDescriptor)
{
    return inDescriptor.mVstFlags != eVstMidiCCHelper &&
           (inDescriptor.mFlags & (eParamSavedInState | eParamSavedInPreset)) != 0;
}

std::vector<PerformanceEntry> NksParameters::GetPerformanceParameters() const
{
    std::vector<PerformanceEntry> entries;
    if (mConfigs == nullptr || mTable == nullptr)
        return entries;
    JuceVolmaneLib::MidiConfig config;
    for (const JuceVolmaneLib::MidiConfig& candidate : mConfigs->GetMidiConfigs())
        if (candidate.GetName() == kPerformanceConfig) {
            config = candidate;
            break;
        }
    for (const int32_t controller : kPerformanceControllers) {
        if (entries.size() >= kMaxPerformanceEntries)
            break;
        const int32_t id = config.FindAssignmentIndex(controller, 0);
        if (id < 0)
            continue;
        const ParamDescriptor& descriptor = mTable->GetDescriptor(static_cast<uint32_t>(id));
        entries.push_back(
            {id, descriptor.mShortDisplayName.empty() ? descriptor.mDisplayName : descriptor.mShortDisplayName});
    }
    return entries;
}

ParameterSections NksParameters::BuildParameterSections() const
{
    ParameterSections sections;
    ForEachExposed(mTable, [&](int32_t inIndex, const ParamDescriptor& descriptor) {
        const std::string section = descriptor.mParentGroupName.empty() ? "Master" : descriptor.mParentGroupName;
        std::string group = descriptor.mGroupName.empty() ? "Main" : descriptor.mGroupName;
        std::string name = descriptor.mDisplayName;
        // A section named with a number ("Osc 2") also shortens names by its stem ("Osc ").
        std::string stem;
        if (!section.empty() && std::isdigit(static_cast<unsigned char>(section.back()))) {
            const size_t last = section.find_last_not_of("0123456789");
            if (last != std::string::npos)
                stem = section.substr(0, last + 1);
        }
        StripNamePrefix(name, section + " " + group);
        if (!stem.empty())
            StripNamePrefix(name, stem + " " + group);
        StripNamePrefix(name, group);
        StripNamePrefix(name, section);
        if (!stem.empty())
            StripNamePrefix(name, stem);
        StripNamePrefix(group, section);

        ParameterSections::Section& entry = FindOrAdd(sections.mSections, section, "Master");
        ParameterSections::Group& groupEntry = FindOrAdd(entry.mGroups, group, "Main");
        groupEntry.mParameters.push_back({inIndex, name});
    });
    return sections;
}

std::map<int32_t, ParameterValueHint> NksParameters::BuildValueHints() const
{
    std::map<int32_t, ParameterValueHint> hints;
    ForEachExposed(mTable, [&](int32_t index, const ParamDescriptor& descriptor) {
        const float minimum = descriptor.mMapping.mMin;
        const float maximum = descriptor.mMapping.mMax;
        if (minimum < 0.f && maximum == -minimum) {
            hints[index] = {1, 0, 0, {}};
        } else if (Contains(ToLowerAscii(descriptor.mDisplayName), "on/off") && !descriptor.IsDiscrete()) {
            hints[index] = {2, 0, 2, {"Off", "On"}};
        } else if (descriptor.IsDiscrete() && descriptor.GetItemCount() >= 3 &&
                   (Contains(ToLowerAscii(descriptor.mName), "wave") || Contains(ToLowerAscii(descriptor.mName), "shape"))) {
            ParameterValueHint hint{3, 6, static_cast<int32_t>(descriptor.GetItemCount()), {}};
            for (const std::string& item : descriptor.GetItemList().mItems) {
                const std::string icon = IconOf(item);
                if (!icon.empty())
                    hint.mTexts.push_back(icon);
            }
            // Every item needs its icon, or the host would show the wrong ones.
            if (hint.mTexts.size() == descriptor.GetItemCount())
                hints[index] = std::move(hint);
        }
    });
    return hints;
}

nks::metadata::v1::Metadata NksParameters::BuildMetadata() const
{
    nks::metadata::v1::Metadata metadata;
    nks::metadata::v1::Section performance;
    performance.name = "Main";
    for (const PerformanceEntry& entry : GetPerformanceParameters()) {
        CLog::LogTextAndString("parameters", LOG_INFO, "[NKS] Performance: ", entry.mText);
        performance.parameters.push_back({static_cast<uint32_t>(entry.mParamId), entry.mText});
    }
    metadata.parameter_navigation.performance_mode.push_back(std::move(performance));
    for (const ParameterSections::Section& section : BuildParameterSections().mSections) {
        nks::metadata::v1::Group group;
        group.name = section.mName;
        for (const ParameterSections::Group& sectionGroup : section.mGroups) {
            nks::metadata::v1::Section page;
            page.name = sectionGroup.mName;
            for (const ParameterSections::Parameter& parameter : sectionGroup.mParameters) {
                const std::string text = WithoutOnOff(parameter.mName);
                VLOG("parameters", LOG_INFO,
                     "[NKS] Group: " << section.mName << " Section:" << sectionGroup.mName << " Parameter:" << text);
                page.parameters.push_back({static_cast<uint32_t>(parameter.mIndex), text});
            }
            group.sections.push_back(std::move(page));
        }
        metadata.parameter_navigation.groups.push_back(std::move(group));
    }
    for (const auto& [index, hint] : BuildValueHints())
        metadata.parameter_descriptive_info[static_cast<uint32_t>(index)] = {
            hint.mKind, hint.mSubKind, static_cast<uint32_t>(hint.mValueCount), hint.mTexts};
    return metadata;
}

int32_t NksParameters::WriteNKSMetadata(Steinberg::IBStream* inStream) const
{
    if (inStream == nullptr)
        return 1;
    std::vector<uint8_t> bytes;
    const nks::metadata::v1::Result result = nks::metadata::v1::write_metadata(BuildMetadata(), bytes);
    if (result.code != 0) {
        CLog::LogText("parameters", LOG_ERROR, "[NKS] Failed to write");
        VLOG("parameters", LOG_INFO, result.message);
        return 1;
    }
    Steinberg::int32 written = 0;
    // A stream that takes less than the whole metadata did not get it.
    if (inStream->write(bytes.data(), static_cast<Steinberg::int32>(bytes.size()), &written) != Steinberg::kResultOk ||
        written != static_cast<Steinberg::int32>(bytes.size())) {
        CLog::LogText("parameters", LOG_ERROR, "[NKS] Failed to write");
        return 1;
    }
    return 0;
}

std::string NksParameters::WriteParameterFile(const std::string& inFolder, const std::string& inInstrumentName) const
{
    std::error_code error;
    std::filesystem::create_directories(inFolder, error);
    const std::string path = inFolder + "/" + inInstrumentName + "_NKS2.txt";
    std::ofstream file(path, std::ios::trunc);
    if (!file)
        return {};
    auto line = [&file](const std::string& inText) { file << inText << '\n' << std::flush; };
    line("# PERFORMANCE");
    for (const PerformanceEntry& entry : GetPerformanceParameters())
        line("--- " + std::to_string(entry.mParamId) + " " + entry.mText);
    line("# GROUPS");
    for (const ParameterSections::Section& section : BuildParameterSections().mSections) {
        line("# " + section.mName);
        for (const ParameterSections::Group& group : section.mGroups) {
            line("=== " + group.mName);
            for (const ParameterSections::Parameter& parameter : group.mParameters)
                line("----- " + std::to_string(parameter.mIndex) + " " + parameter.mName);
        }
    }
    return file ? path : std::string();
}

juce::PopupMenu NksParameters::BuildParameterMenu() const
{
    juce::PopupMenu menu;
    int itemId = 1;
    juce::PopupMenu performance;
    for (const PerformanceEntry& entry : GetPerformanceParameters())
        performance.addItem(itemId++, juce::String::fromUTF8(entry.mText.c_str()), true, false);
    menu.addSubMenu("Performance", performance);
    for (const ParameterSections::Section& section : BuildParameterSections().mSections) {
        juce::PopupMenu sectionMenu;
        for (const ParameterSections::Group& group : section.mGroups) {
            juce::PopupMenu groupMenu;
            juce::PopupMenu& target = section.mGroups.size() < 2 ? sectionMenu : groupMenu;
            for (const ParameterSections::Parameter& parameter : group.mParameters)
                target.addItem(itemId++, juce::String::fromUTF8(parameter.mName.c_str()), true, false);
            if (section.mGroups.size() >= 2)
                sectionMenu.addSubMenu(juce::String::fromUTF8(group.mName.c_str()), groupMenu);
        }
        menu.addSubMenu(juce::String::fromUTF8(section.mName.c_str()), sectionMenu);
    }
    return menu;
}

void NksParameters::ShowParameterMenu(juce::PopupMenu inMenu)
{
    const juce::Point<int> mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    // Choosing an item does nothing: the menu only shows the layout.
    inMenu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea({mouse.x, mouse.y, 1, 1}));
}

} // namespace Volmane::WrapperLib
