// The module as a host scans it: the symbols it exports, its factory and class records, the
// moduleinfo.json beside it, the compatibility class, and its entry points.
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <pluginterfaces/base/funknown.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

#include "vst3sdk/IPluginCompatibility.h"

using namespace plugin_test;

namespace {

std::vector<char> ReadFile(const std::string& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The names of the symbols a shared object defines and exports with default visibility, read
// from its dynamic symbol table.
std::set<std::string> ExportedSymbols(const std::string& inPath)
{
    const std::vector<char> bytes = ReadFile(inPath);
    std::set<std::string> names;
    if (bytes.size() < sizeof(Elf64_Ehdr))
        return names;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64)
        return names;
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM)
            continue;
        const Elf64_Shdr& strings = sections[sections[i].sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(bytes.data() + sections[i].sh_offset);
        const size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        for (size_t s = 1; s < count; ++s) {
            const Elf64_Sym& symbol = symbols[s];
            const int binding = ELF64_ST_BIND(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) ||
                ELF64_ST_VISIBILITY(symbol.st_other) != STV_DEFAULT)
                continue;
            names.insert(bytes.data() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}

std::string Text(const char* inField, size_t inSize)
{
    return std::string(inField, strnlen(inField, inSize));
}

std::string Text(const char16* inField, size_t inSize)
{
    std::string text;
    for (size_t i = 0; i < inSize && inField[i] != 0; ++i)
        text.push_back(inField[i] < 128 ? static_cast<char>(inField[i]) : '?');
    return text;
}

std::string ClassIdText(const TUID inId)
{
    char text[33] = {};
    FUID::fromTUID(inId).toString(text);
    return text;
}

} // namespace

TEST(Module, ExportsOnlyItsEntryPoints)
{
    const std::set<std::string> expected = {"GetPluginFactory", "ModuleEntry", "ModuleExit",
                                            "InitDll",          "ExitDll",     "VSTPluginMain"};
    EXPECT_EQ(ExportedSymbols(HALVERNV_MODULE_PATH), expected);
    // The old VST2 entry name is not exported: hosts would take the module for another format.
    EXPECT_EQ(dlsym(Module::Get().Handle(), "main"), dlsym(RTLD_DEFAULT, "main"));
}

TEST(Module, TheFactoryDescribesTheVendorAndBothClasses)
{
    IPtr<IPluginFactory> factory = Module::Get().Factory();
    ASSERT_TRUE(factory);
    PFactoryInfo info{};
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_EQ(Text(info.vendor, sizeof(info.vendor)), "Volmane");
    EXPECT_EQ(Text(info.url, sizeof(info.url)).rfind("https://", 0), 0u);
    EXPECT_EQ(Text(info.email, sizeof(info.email)).rfind("mailto:", 0), 0u);
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    ASSERT_EQ(factory->countClasses(), 2);

    auto factory3 = Query<IPluginFactory3>(factory);
    ASSERT_TRUE(factory3);
    struct Expected {
        const char* mCategory;
        const uint8_t* mId;
    };
    const Expected expected[] = {{kVstAudioEffectClass, reinterpret_cast<const uint8_t*>(kInstrumentClass)},
                                 {"Plugin Compatibility Class", reinterpret_cast<const uint8_t*>(kCompatibilityClass)}};
    for (int32 i = 0; i < 2; ++i) {
        PClassInfo plain{};
        PClassInfo2 extended{};
        PClassInfoW wide{};
        ASSERT_EQ(factory->getClassInfo(i, &plain), kResultOk);
        ASSERT_EQ(factory3->getClassInfo2(i, &extended), kResultOk);
        ASSERT_EQ(factory3->getClassInfoUnicode(i, &wide), kResultOk);
        EXPECT_EQ(std::memcmp(plain.cid, expected[i].mId, sizeof(TUID)), 0) << i;
        EXPECT_EQ(std::memcmp(extended.cid, expected[i].mId, sizeof(TUID)), 0) << i;
        EXPECT_EQ(std::memcmp(wide.cid, expected[i].mId, sizeof(TUID)), 0) << i;
        EXPECT_EQ(Text(plain.category, sizeof(plain.category)), expected[i].mCategory);
        EXPECT_EQ(Text(extended.category, sizeof(extended.category)), expected[i].mCategory);
        EXPECT_EQ(Text(plain.name, sizeof(plain.name)), "Quillon Halvern V");
        EXPECT_EQ(Text(wide.name, std::size(wide.name)), "Quillon Halvern V");
        EXPECT_EQ(plain.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ(Text(extended.subCategories, sizeof(extended.subCategories)), "Instrument|Synth");
        EXPECT_EQ(Text(wide.subCategories, sizeof(wide.subCategories)), "Instrument|Synth");
        EXPECT_EQ(Text(extended.version, sizeof(extended.version)), Text(wide.version, std::size(wide.version)));
        EXPECT_EQ(Text(extended.sdkVersion, sizeof(extended.sdkVersion)).rfind("VST 3", 0), 0u);
        EXPECT_EQ(extended.classFlags, 0u);
    }
    PClassInfo none{};
    EXPECT_NE(factory->getClassInfo(2, &none), kResultOk);
    EXPECT_NE(factory->getClassInfo(-1, &none), kResultOk);
    EXPECT_EQ(factory3->setHostContext(nullptr), kResultOk);
}

TEST(Module, TheFactoryStaysOneWhileHeldAndMakesOnlyItsClasses)
{
    IPtr<IPluginFactory> first = Module::Get().Factory();
    IPtr<IPluginFactory> second = Module::Get().Factory();
    EXPECT_EQ(first.get(), second.get());

    FUnknown* object = nullptr;
    const TUID unknown = {'n', 'o', ' ', 's', 'u', 'c', 'h', ' ', 'c', 'l', 'a', 's', 's', ' ', ' ', ' '};
    EXPECT_EQ(first->createInstance(reinterpret_cast<FIDString>(unknown), FUnknown::iid, reinterpret_cast<void**>(&object)),
              kResultFalse);
    EXPECT_EQ(object, nullptr);
    // The compatibility object has no processor face; it is freed, not leaked, when refused.
    EXPECT_EQ(first->createInstance(reinterpret_cast<FIDString>(kCompatibilityClass), IAudioProcessor::iid,
                                    reinterpret_cast<void**>(&object)),
              kNoInterface);
    EXPECT_EQ(object, nullptr);
    // A new object carries one reference, the caller's.
    ASSERT_EQ(first->createInstance(reinterpret_cast<FIDString>(kInstrumentClass), IEditController::iid,
                                    reinterpret_cast<void**>(&object)),
              kResultOk);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->addRef(), 2u);
    EXPECT_EQ(object->release(), 1u);
    EXPECT_EQ(object->release(), 0u);
}

TEST(Module, ModuleInfoBesideTheModuleSaysWhatTheFactorySays)
{
    const std::vector<char> text = ReadFile(std::string(HALVERNV_BUNDLE_PATH) + "/Contents/Resources/moduleinfo.json");
    ASSERT_FALSE(text.empty());
    const nlohmann::json info = nlohmann::json::parse(text.begin(), text.end());
    IPtr<IPluginFactory> factory = Module::Get().Factory();
    auto factory3 = Query<IPluginFactory3>(factory);
    ASSERT_TRUE(factory3);
    PFactoryInfo factoryInfo{};
    ASSERT_EQ(factory->getFactoryInfo(&factoryInfo), kResultOk);
    EXPECT_EQ(info["Name"], "halvernv_vst3");
    EXPECT_EQ(info["Factory Info"]["Vendor"], Text(factoryInfo.vendor, sizeof(factoryInfo.vendor)));
    EXPECT_EQ(info["Factory Info"]["URL"], Text(factoryInfo.url, sizeof(factoryInfo.url)));
    EXPECT_EQ(info["Factory Info"]["E-Mail"], Text(factoryInfo.email, sizeof(factoryInfo.email)));
    EXPECT_EQ(info["Factory Info"]["Flags"]["Unicode"], true);
    ASSERT_EQ(info["Classes"].size(), 2u);
    for (int32 i = 0; i < 2; ++i) {
        PClassInfo2 record{};
        ASSERT_EQ(factory3->getClassInfo2(i, &record), kResultOk);
        const nlohmann::json& entry = info["Classes"][static_cast<size_t>(i)];
        EXPECT_EQ(entry["CID"], ClassIdText(record.cid));
        EXPECT_EQ(entry["Category"], Text(record.category, sizeof(record.category)));
        EXPECT_EQ(entry["Name"], Text(record.name, sizeof(record.name)));
        EXPECT_EQ(entry["Version"], Text(record.version, sizeof(record.version)));
        EXPECT_EQ(entry["Cardinality"], record.cardinality);
        EXPECT_EQ(entry["Sub Categories"], nlohmann::json({"Instrument", "Synth"}));
    }
    EXPECT_EQ(info["Version"], info["Classes"][0]["Version"]);
    ASSERT_EQ(info["Compatibility"].size(), 1u);
    EXPECT_EQ(info["Compatibility"][0]["New"], ClassIdText(kInstrumentClass));
}

TEST(Module, TheCompatibilityClassNamesTheVst2EditionItReplaces)
{
    IPtr<IPluginFactory> factory = Module::Get().Factory();
    IPluginCompatibility* compatibility = nullptr;
    ASSERT_EQ(factory->createInstance(reinterpret_cast<FIDString>(kCompatibilityClass), IPluginCompatibility::iid,
                                      reinterpret_cast<void**>(&compatibility)),
              kResultOk);
    IPtr<IPluginCompatibility> object = owned(compatibility);
    MemoryStream stream;
    ASSERT_EQ(object->getCompatibilityJSON(&stream), kResultOk);
    const std::string text(stream.getData(), static_cast<size_t>(stream.getSize()));
    // "VST", the VST2 identifier "QuHa" and "quillon h", each byte as two digits.
    const std::string old = "565354" "51754861" "7175696C6C6F6E2068";
    EXPECT_EQ(text, "[{\"New\": \"" + ClassIdText(kInstrumentClass) + "\",\"Old\": [\"" + old + "\"],},]");
    EXPECT_EQ(object->getCompatibilityJSON(nullptr), kResultFalse);

    // moduleinfo.json says the same.
    const std::vector<char> info = ReadFile(std::string(HALVERNV_BUNDLE_PATH) + "/Contents/Resources/moduleinfo.json");
    EXPECT_EQ(nlohmann::json::parse(info.begin(), info.end())["Compatibility"][0]["Old"][0], old);
}

TEST(Module, EntryPointsCountTheirUsers)
{
    auto initDll = Module::Get().Symbol<bool (*)()>("InitDll");
    auto exitDll = Module::Get().Symbol<bool (*)()>("ExitDll");
    auto moduleEntry = Module::Get().Symbol<bool (*)(void*)>("ModuleEntry");
    auto moduleExit = Module::Get().Symbol<bool (*)()>("ModuleExit");
    ASSERT_TRUE(initDll && exitDll && moduleEntry && moduleExit);
    // A second host-side user of the module, and its end: the first user (the loader) stays.
    EXPECT_TRUE(initDll());
    EXPECT_TRUE(exitDll());
    EXPECT_TRUE(moduleEntry(Module::Get().Handle()));
    EXPECT_TRUE(moduleExit());
    Plugin plugin;
    EXPECT_TRUE(plugin.Start());
}
