// halvern-moduleinfo: writes a VST3 module's moduleinfo.json from what its factory answers, the
// way hosts read it instead of loading the module: the factory information, every class
// record, and the compatibility list its "Plugin Compatibility Class" writes.
//
//   halvern-moduleinfo MODULE.so OUTPUT.json
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <public.sdk/source/common/memorystream.h>

#include "vst3sdk/IPluginCompatibility.h"

using namespace Steinberg;

namespace {

std::string FixedText(const char* inField, size_t inSize)
{
    return std::string(inField, strnlen(inField, inSize));
}

std::string ClassIdText(const TUID inId)
{
    char text[64] = {};
    FUID::fromTUID(inId).toString(text);
    return text;
}

// The compatibility text is JSON5: trailing commas are dropped before it is parsed.
nlohmann::ordered_json ParseCompatibility(std::string inText)
{
    std::string plain;
    for (size_t i = 0; i < inText.size(); ++i) {
        if (inText[i] == ',') {
            size_t next = i + 1;
            while (next < inText.size() && std::isspace(static_cast<unsigned char>(inText[next])))
                ++next;
            if (next < inText.size() && (inText[next] == '}' || inText[next] == ']'))
                continue;
        }
        plain.push_back(inText[i]);
    }
    return nlohmann::ordered_json::parse(plain);
}

std::string ModuleName(const std::string& inPath)
{
    std::string name = inPath.substr(inPath.find_last_of('/') + 1);
    return name.substr(0, name.find_last_of('.'));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODULE.so OUTPUT.json\n", argv[0]);
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    using EntryFunction = bool (*)(void*);
    using ExitFunction = bool (*)();
    using FactoryFunction = IPluginFactory* (*)();
    auto entry = reinterpret_cast<EntryFunction>(dlsym(module, "ModuleEntry"));
    auto exit = reinterpret_cast<ExitFunction>(dlsym(module, "ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryFunction>(dlsym(module, "GetPluginFactory"));
    if (getFactory == nullptr || (entry && !entry(module))) {
        std::fprintf(stderr, "%s is no VST3 module\n", argv[1]);
        return 1;
    }
    int result = 0;
    {
        IPtr<IPluginFactory> factory = owned(getFactory());
        IPtr<IPluginFactory2> factory2;
        IPluginFactory2* face = nullptr;
        if (factory && factory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&face)) == kResultOk)
            factory2 = owned(face);
        PFactoryInfo info;
        if (!factory2 || factory->getFactoryInfo(&info) != kResultOk) {
            std::fprintf(stderr, "the factory of %s answers no class information\n", argv[1]);
            return 1;
        }
        nlohmann::ordered_json document;
        std::string version;
        nlohmann::ordered_json classes = nlohmann::ordered_json::array();
        nlohmann::ordered_json compatibility = nlohmann::ordered_json::array();
        for (int32 i = 0; i < factory2->countClasses(); ++i) {
            PClassInfo2 record;
            if (factory2->getClassInfo2(i, &record) != kResultOk)
                continue;
            const std::string category = FixedText(record.category, sizeof(record.category));
            nlohmann::ordered_json item;
            item["CID"] = ClassIdText(record.cid);
            item["Category"] = category;
            item["Name"] = FixedText(record.name, sizeof(record.name));
            item["Vendor"] = FixedText(record.vendor, sizeof(record.vendor));
            item["Version"] = FixedText(record.version, sizeof(record.version));
            item["SDKVersion"] = FixedText(record.sdkVersion, sizeof(record.sdkVersion));
            nlohmann::ordered_json subCategories = nlohmann::ordered_json::array();
            std::string sub = FixedText(record.subCategories, sizeof(record.subCategories));
            for (size_t start = 0; start <= sub.size();) {
                const size_t bar = sub.find('|', start);
                const std::string part = sub.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
                if (!part.empty())
                    subCategories.push_back(part);
                if (bar == std::string::npos)
                    break;
                start = bar + 1;
            }
            item["Sub Categories"] = subCategories;
            item["Class Flags"] = record.classFlags;
            item["Cardinality"] = record.cardinality;
            item["Snapshots"] = nlohmann::ordered_json::array();
            classes.push_back(item);
            if (version.empty())
                version = FixedText(record.version, sizeof(record.version));

            if (category == "Plugin Compatibility Class") {
                IPluginCompatibility* compat = nullptr;
                if (factory->createInstance(reinterpret_cast<FIDString>(record.cid), IPluginCompatibility::iid,
                                            reinterpret_cast<void**>(&compat)) == kResultOk &&
                    compat != nullptr) {
                    MemoryStream stream;
                    if (compat->getCompatibilityJSON(&stream) == kResultOk) {
                        const std::string text(stream.getData(), static_cast<size_t>(stream.getSize()));
                        for (const auto& entry : ParseCompatibility(text))
                            compatibility.push_back(entry);
                    } else {
                        result = 1;
                    }
                    compat->release();
                } else {
                    result = 1;
                }
            }
        }
        document["Name"] = ModuleName(argv[1]);
        document["Version"] = version;
        nlohmann::ordered_json factoryInfo;
        factoryInfo["Vendor"] = FixedText(info.vendor, sizeof(info.vendor));
        factoryInfo["URL"] = FixedText(info.url, sizeof(info.url));
        factoryInfo["E-Mail"] = FixedText(info.email, sizeof(info.email));
        factoryInfo["Flags"] = {{"Unicode", (info.flags & PFactoryInfo::kUnicode) != 0},
                                {"Classes Discardable", (info.flags & PFactoryInfo::kClassesDiscardable) != 0},
                                {"Component Non Discardable", (info.flags & PFactoryInfo::kComponentNonDiscardable) != 0}};
        document["Factory Info"] = factoryInfo;
        document["Compatibility"] = compatibility;
        document["Classes"] = classes;
        std::ofstream output(argv[2], std::ios::trunc);
        output << document.dump(2) << "\n";
        if (!output) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            result = 1;
        }
    }
    if (exit)
        exit();
    dlclose(module);
    return result;
}
