// The parameter description reader against small description files, one rule at a time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testsupport/CommaLocale.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempFolder.h"
#include "wrapperlib/src/Params/ReservedParams.h"
#include "wrapperlib/src/VolmaneProcessor/ContentLoader.h"

using namespace Volmane::WrapperLib;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

const char kProcessor[] = R"(<processor instance="Engine" libname="engine" libpath="." libpath64="."/>)";
const char kMandatory[] = R"(<param name="VST3_CtrlAllSoundsOff"/><param name="VST3_CtrlAllNotesOff"/>)";

// A description: root attributes, top-level nodes, the host list and the internal list.
std::string Doc(const std::string& inVst, const std::string& inInternal = "", const std::string& inTop = "",
                const std::string& inRootAttributes = "version=\"1.0.0\"")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode " + inRootAttributes + ">" + kProcessor + inTop +
           "<vst>" + inVst + "</vst><internal>" + inInternal + "</internal></rootnode>";
}

class DescriptionReading : public testing::Test {
protected:
    void SetUp() override
    {
        // Descriptions read for another slot find the engine the main description declared.
        mProcessors.AddDescriptor("libengine.so", "Engine", true);
    }

    // Writes the text into a new file and reads it; the result is 1 or 2.
    int32_t Read(const std::string& inText, bool inMain = false, std::vector<std::string> inControllers = {})
    {
        mPath = mFolder.Write("description" + std::to_string(++mCount) + ".xml", inText).string();
        return ReadPath(mPath, inMain, std::move(inControllers));
    }
    int32_t ReadPath(const std::string& inPath, bool inMain = false, std::vector<std::string> inControllers = {})
    {
        ProcessorDescriptors& processors = inMain ? mMainProcessors : mProcessors;
        ContentLoader loader(27, inMain, std::move(inControllers), mArray, processors);
        loader.SetHostApplicationName(mHostName);
        const int32_t result = loader.Load(inPath, nullptr);
        mTable = mArray.FindSlot(27);
        mMainName = loader.GetMainProcessorName();
        return result;
    }
    // The message of the failure that ended the last reading.
    std::string Failure() const
    {
        const std::string marker = "[XML] Error on parse file " + mPath + " : ";
        const std::vector<std::string> lines = mLog.With(marker);
        if (lines.empty())
            return "<no failure logged>";
        std::string message = lines.back().substr(lines.back().find(marker) + marker.size());
        if (!message.empty() && message.back() == '\n')
            message.pop_back();
        // Drop the exception's location.
        const size_t location = message.rfind('(');
        return location == std::string::npos ? message : message.substr(0, location);
    }
    const ParamDescriptor& Host(const std::string& inName) const { return Find(inName, false); }
    const ParamDescriptor& Internal(const std::string& inName) const { return Find(inName, true); }
    const ParamDescriptor& Find(const std::string& inName, bool inInternal) const
    {
        const std::optional<uint32_t> id = mTable->FindParamIdByName(inName);
        EXPECT_TRUE(id.has_value()) << inName;
        EXPECT_EQ(id && InternalParamIds::IsInternal(*id), inInternal) << inName;
        static const ParamDescriptor none;
        return id ? *mTable->FindDescriptor(*id) : none;
    }
    std::vector<std::string> HostNames(size_t inCount) const
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < inCount && i < mTable->GetVstParamDescriptors().size(); ++i)
            names.push_back(mTable->GetVstParamDescriptors()[i].mName);
        return names;
    }

    testsupport::LogCapture mLog{"LogInRelease 1\ndescription info\ngui error\ncommon notice\n"};
    testsupport::TempFolder mFolder{"description"};
    InstrumentParamDescArray mArray;
    ProcessorDescriptors mProcessors;
    ProcessorDescriptors mMainProcessors;
    InstrumentParamDesc* mTable = nullptr;
    std::string mPath;
    std::string mMainName;
    std::string mHostName;
    int mCount = 0;
};

struct FailureCase {
    const char* rule;
    std::string text;
    std::string message;
    bool main = false;
};

} // namespace

// Every rule that ends a reading, with the message it reports.
TEST_F(DescriptionReading, FailuresReportTheirRule)
{
    const std::string p = "<param name=\"P\"";
    const FailureCase cases[] = {
        // Structure and reading order.
        {"empty file", "", "Node (rootnode) required not defined "},
        {"no rootnode", "<other/>", "Node (rootnode) required not defined "},
        {"no version", Doc("", "", "", "x=\"1\""), "Attribute (version) required not defined"},
        {"version major", Doc("", "", "", "version=\"128.0.0\""), "Version major should be inferior to 127"},
        {"version minor", Doc("", "", "", "version=\"1.128.0\""), "Version minor should be inferior to 127"},
        {"version bugfix", Doc("", "", "", "version=\"1.0.128\""), "Version bugfix should be inferior to 127"},
        {"root boolean", Doc("", "", "", "version=\"1.0.0\" sonderhall_params=\"yes\""),
         "Invalid argument for attribute sonderhall_params in node sonderhall_params: required one of 0, false, 1, "
         "true instead of : yes"},
        {"processor without libpath64",
         "<rootnode version=\"1.0.0\"><processor instance=\"E\" libname=\"e\" libpath=\".\"/><vst/><internal/></rootnode>",
         "Attribute (libpath64) required not defined", true},
        {"duplicate processor", Doc(kMandatory, "", kProcessor), "Duplicate processor name Engine", true},
        {"library path in libname",
         "<rootnode version=\"1.0.0\"><processor instance=\"E\" libname=\"/tmp/evil\" libpath=\".\" "
         "libpath64=\".\"/><vst/><internal/></rootnode>",
         "Processor E: libname must be a bare library name (no \"/\" and no \"..\"): /tmp/evil", true},
        {"library path in libpath64",
         "<rootnode version=\"1.0.0\"><processor instance=\"E\" libname=\"e\" libpath=\".\" "
         "libpath64=\"..\"/><vst/><internal/></rootnode>",
         "Processor E: libpath64 must be \".\" or a folder of the plug-in (no \"/\" and no \"..\"): ..", true},
        {"unknown constant kind", Doc("", "", "<constants><integer name=\"N\" value=\"1\"/></constants>"),
         "[Param XML] Couldn't parse constants node."},
        {"duplicate item list",
         Doc("", "", "<item_list name=\"L\"><item text=\"a\"/></item_list><item_list name=\"L\"/>"),
         "Duplicated Item List name L"},
        {"mapping table value", Doc("", "", "<mapping-table name=\"T\" values=\"0 x 1\"/>"),
         "mapping-table 'T': Can't convert value to float: x 1"},
        {"mapping table twice",
         Doc("", "", "<mapping-table name=\"T\" values=\"0,1\"/><mapping-table name=\"T\" values=\"0,2\"/>"),
         "Custom mapping 'T' already defined"},
        {"no vst", "<rootnode version=\"1.0.0\"><internal/></rootnode>", "Node (vst) required not defined "},
        {"two vst", "<rootnode version=\"1.0.0\"><vst/><vst/><internal/></rootnode>", "Only one vst node is allowed"},
        {"no internal", "<rootnode version=\"1.0.0\"><vst/></rootnode>", "Node (internal) required not defined "},
        {"two internal", "<rootnode version=\"1.0.0\"><vst/><internal/><internal/></rootnode>",
         "Only one internal node is allowed"},
        {"automatable after read-only", Doc("<param name=\"A\" automatable=\"0\"/><param name=\"B\"/>"),
         "Parameter B can't be automatable because the previous parameter  is non automatable."},
        {"duplicate name", Doc("<param name=\"A\"/>", "<param name=\"A\"/>"), "A: duplicate parameter name."},
        // Parameter nodes.
        {"param without name", Doc("<param display_name=\"x\"/>"), "Attribute (name) required not defined"},
        {"unknown processor", Doc(p + " processor_instance=\"Other\"/>"), "Processor name not defined Other"},
        {"data on host", Doc(p + " datasize=\"4\"/>"), "Param Data not allowed in vst params P"},
        {"string on host", Doc(p + " datainittype=\"string\"/>"), "Param Data not allowed in vst params P"},
        {"bytes count", Doc("", p + " datasize=\"3\" datainittype=\"bytes\" datainitval=\"1,2\"/>"),
         "P: you need to provide as many values as there are bytes in the data. Expected `3` but found `2`"},
        {"bytes range", Doc("", p + " datasize=\"3\" datainittype=\"bytes\" datainitval=\"1,2,256\"/>"),
         "P: bytes datainitval must be between 0 and 255."},
        {"byte range", Doc("", p + " datasize=\"3\" datainittype=\"byte\" datainitval=\"-1\"/>"),
         "P: byte datainitval must be between 0 and 255."},
        {"float size", Doc("", p + " datasize=\"6\" datainitval=\"0.25\"/>"),
         "P: When using datainitval, the datasize should be a multiple of 4"},
        {"init type", Doc("", p + " datasize=\"4\" datainittype=\"int\" datainitval=\"1\"/>"),
         "P: unknown value `int` for attribute `datainittype`"},
        {"negative datasize", Doc("", p + " datasize=\"0 - 4\"/>"), "P: datasize must be between 0 and 1048576, not -4"},
        {"huge datasize", Doc("", p + " datasize=\"4096 * 4096\"/>"),
         "P: datasize must be between 0 and 1048576, not 16777216"},
        {"datasize beyond 32 bits", Doc("", p + " datasize=\"65536 * 65536\"/>"),
         "attribute datasize out of range: 4294967296.000000 is not a 32-bit integer"},
        {"variable size sent", Doc("", p + " datasize=\"4\" variablesize=\"1\"/>"),
         "P: variablesize param MUST have transmittedtoprocessor=\"0\""},
        {"preprocessor not sent", Doc(p + " transmittedtoprocessor=\"0\" preprocessor=\"0\"/>"),
         "P: `preprocessor` param MUST have transmittedtoprocessor=\"1\""},
        {"shared not sent", Doc(p + " transmittedtoprocessor=\"0\" shared_by_pre_and_processor=\"1\"/>"),
         "P: `shared_by_pre_and_processor` param MUST have transmittedtoprocessor=\"1\""},
        {"shared and preprocessor", Doc(p + " preprocessor=\"1\" shared_by_pre_and_processor=\"1\"/>"),
         "P: `shared_by_pre_and_processor=\"1\"` and `processor=\"1\"` are exclusive"},
        {"transition without preprocessor", Doc(p + " send_to_prepro_during_transition=\"0\"/>"),
         "P: `send_to_prepro_during_transition=\"1\"` requires to have `preprocessor=\"1\"` or "
         "`shared_by_pre_and_processor=\"1\"`"},
        {"trigger not sent", Doc(p + " transmittedtoprocessor=\"0\" trigger_transition=\"1\"/>"),
         "P: `trigger_transition=\"1\"` requires to be sent to processor or preprocessor"},
        {"midiassignable internal", Doc("", p + " midiassignable=\"1\"/>"),
         "An internal parameter cannot be midiassignable : P"},
        {"literal boolean", Doc(p + " resetable=\"yes\"/>"),
         "Invalid argument for attribute resetable in node P: required one of 0, false, 1, true instead of : yes"},
        {"mappable without mapping_param", Doc(p + " mappable=\"1\"/>"), "Attribute (mapping_param) required not defined"},
        {"mapping param without mappable_param", Doc(p + " is_mapping_param=\"1\"/>"),
         "Attribute (mappable_param) required not defined"},
        {"macro name and mapping", Doc("", p + " datasize=\"8\" is_mapping_param=\"1\" mappable_param=\"X\" is_macro_name_param=\"1\"/>"),
         "Param P can't have is_macro_name_param and is_mapping_param or is_mapping_amount_param at the same time."},
        {"macro name on float", Doc("", p + " is_macro_name_param=\"0\"/>"),
         "Parameter with is_macro_name_param must be a data parameter. (requires attribute datasize)"},
        {"two defaults", Doc(p + " defaultvalnorm=\"0.5\" defaultvalnormeval=\"1\"/>"),
         "Param P: can't have both defaultvalnorm and defaultvalnormeval."},
        {"default and mapped", Doc(p + " defaultvalnormeval=\"1\" defaultvalmapped=\"2\"/>"),
         "Param P: can't have both defaultvalnorm and defaultvalmapped."},
        {"host flags exclusive", Doc(p + " bypass=\"1\" automatable=\"1\"/>"),
         "Attributes vstnoflag, bypass, automatable, midicc, and isprogramchange are exclusive."},
        {"meter counts too", Doc(p + " ismetervalue=\"1\" midicc=\"1\"/>"),
         "Attributes vstnoflag, bypass, automatable, midicc, and isprogramchange are exclusive."},
        {"internal host flags", Doc("", p + " vstnoflag=\"1\"/>"), "Internal parameter P can't have vst flags."},
        {"vstnoflag value", Doc(p + " vstnoflag=\"true\"/>"), "Useless parameters vstnoflag"},
        {"bypass value", Doc(p + " bypass=\"0\"/>"), "Useless parameters bypass"},
        {"midicc value", Doc(p + " midicc=\"0\"/>"), "Useless parameters IsMidiCCHelper"},
        {"meter value", Doc(p + " ismetervalue=\"0\"/>"), "Useless parameters metervalue"},
        {"optimizesaveload with optimizesave", Doc(p + " optimizesaveload=\"1\" optimizesave=\"1\"/>"),
         "P: Can't have optimizesave if optimizesaveload is present."},
        {"optimizesaveload and ignoreonload", Doc(p + " ignoreonload=\"1\" optimizesaveload=\"1\"/>"),
         "P: Can't have optimizeload and ignoreonload on a parameter."},
        {"optimizeload and ignoreonload", Doc(p + " ignoreonload=\"1\" optimizeload=\"1\"/>"),
         "P: Can't have optimizeload and ignoreonload on a parameter."},
        {"sample path default", Doc("", p + " transmittedtoprocessor=\"0\" is_audio_sample_path=\"1\" default_sample_path=\"a.wav\"/>"),
         "P: default_sample_path must be on the audio_sample_object, not on the audio_sample_path."},
        {"strict integer", Doc(p + " stream=\"12abc\"/>"), "invalid stoi argument"},
        // Constants, includes, conditions, block indices.
        {"double twice",
         Doc("", "", "<constants><double name=\"N\" value=\"1\"/><double name=\"N\" value=\"2\" ignore-if-exists=\"true\"/></constants>"),
         "Arithmetic constant \"N\" already exists !"},
        {"string substring", Doc("", "", "<constants><string name=\"OSC_NAME\" value=\"a\"/><string name=\"OSC\" value=\"b\"/></constants>"),
         "Conflict in constant names (one is a substring of the other): OSC vs OSC_NAME "},
        {"string superstring", Doc("", "", "<constants><string name=\"OSC\" value=\"a\"/><string name=\"OSC_NAME\" value=\"b\"/></constants>"),
         "Conflict in constant names (one is a substring of the other): OSC_NAME vs OSC "},
        {"constant starting with digit", Doc("", "", "<constants><double name=\"2X\" value=\"1\"/></constants>"),
         "Constants can't begin with a '-' or a number: 2X"},
        {"constant starting with minus", Doc("", "", "<constants><string name=\"-X\" value=\"1\"/></constants>"),
         "Constants can't begin with a '-' or a number: -X"},
        {"reserved character", Doc("", "", "<constants><double name=\"A+B\" value=\"1\"/></constants>"),
         "Invalid arithmetic constant name \"A+B\": contains reserved characters ( ()*/\\%+-<>=!&|)"},
        {"missing include", Doc("<xmlfile_parameters filename=\"gone.xml\"/>"), "xml file '<folder>/gone.xml' not found."},
        {"if without constant", Doc("<if><param name=\"A\"/></if>"), "if: Attribute (constant) required not defined"},
        {"if of two", Doc("<if constant=\"2\"><param name=\"A\"/></if>"), "<if>: constant must evaluate to 0 or 1."},
        {"negative nbblock", Doc("<block name=\"Osc\" nbblock=\"0 - 1\"><param name=\"F\"/></block>"),
         "Bad nbblock in block Osc: -1"},
        {"empty block name", Doc("<block name=\"Osc\" nbblock=\"2\"><param name=\"F\" display_name=\"IDX_ x\"/></block>"),
         "Empty block name in 'IDX_ x' for parameter Osc1_F"},
        {"unknown block name", Doc("<block name=\"Osc\" nbblock=\"2\"><param name=\"F\" display_name=\"IDX_Env\"/></block>"),
         "Couldn't find idx in block Env for parameter Osc1_F"},
        {"block index too big", Doc("<param name=\"Osc99999999999_F\" display_name=\"IDX_Osc\"/>"),
         "Bad block index for parameter Osc99999999999_F: 99999999999"},
        // Value mappings.
        {"linear without min", Doc(p + " mapping=\"linear\"/>"), "P: Attribute (mapping-min) required not defined"},
        {"min without max", Doc(p + " mapping-min=\"0\"/>"), "P: Attribute (mapping-max) required not defined"},
        {"table with range", Doc(p + " mapping-table=\"T\" mapping-max=\"2\"/>", "", "<mapping-table name=\"T\" values=\"0,1\"/>"),
         "mapping-table is not compatible with mapping, mapping-min, and mapping-max."},
        {"unknown table", Doc(p + " mapping-table=\"U\"/>"), "mapping-table 'U' not found."},
        {"unknown mapping", Doc(p + " mapping=\"Wobble\" mapping-min=\"0\" mapping-max=\"1\"/>"),
         "Potard Mapping not found Wobble"},
        {"versions out of order",
         Doc(p + "><mapping version=\"1.2\" mapping-min=\"0\" mapping-max=\"1\"/><mapping version=\"1.1.9\" "
                 "mapping-min=\"0\" mapping-max=\"2\"/></param>"),
         "Versionned mappings must be ordered by version number"},
        {"mapping without version", Doc(p + "><mapping mapping-min=\"0\" mapping-max=\"1\"/></param>"),
         "P: Attribute (version) required not defined"},
        {"mapping child without mapping", Doc(p + "><mapping version=\"1\"/></param>"),
         "P: missing mapping info in <mapping> child node."},
        {"attributes and child", Doc(p + " mapping-min=\"0\" mapping-max=\"1\"><mapping version=\"1\" mapping-min=\"0\" mapping-max=\"1\"/></param>"),
         "P: can't have <mapping> child node if the param already has mapping attributes"},
        {"role without mappable_param", Doc(p + " is_mapping_amount_param=\"0\"/>"),
         "P: Attribute (mappable_param) required not defined"},
        {"role without mapping_index", Doc(p + " is_mapping_amount_param=\"0\" mappable_param=\"X\"/>"),
         "P: Attribute (mapping_index) required not defined"},
        {"role and mapping param", Doc("", p + " datasize=\"4\" is_mapping_param=\"1\" mappable_param=\"X\" is_mapping_amount_param=\"1\"/>"),
         "Param P can't have is_mapping_param and is_mapping_amount_param at the same time."},
        // Item lists and from/to lists.
        {"from alone", Doc(p + "><item from=\"1\"/></param>"), "P: 'from' requires 'to' or 'nb'."},
        {"to and nb", Doc(p + "><item from=\"1\" to=\"3\" nb=\"3\"/></param>"), "P: 'to' and 'nb' are mutually exclusive."},
        {"to and step", Doc(p + "><item from=\"1\" to=\"3\" step=\"1\"/></param>"),
         "P: 'to' and 'step' can't be used together. Use 'step' and 'nb' instead."},
        {"huge series", Doc(p + "><item from=\"0\" nb=\"2000000\"/></param>"),
         "P: a generated item list holds 0 to 1000000 items, not 2000000"},
        {"negative series", Doc(p + "><item from=\"0\" nb=\"0 - 1\"/></param>"),
         "P: a generated item list holds 0 to 1000000 items, not -1"},
        {"item without text", Doc(p + "><item/><item text=\"b\"/></param>"), "Attribute (text) required not defined"},
        {"non int value", Doc(p + "><item text=\"a\"/><item text=\"b\" processorvalue=\"1.5\"/></param>"),
         "P uses a non int discrete value, the items should be mapped to int values for the processor"},
        {"value missing when sent", Doc(p + "><item text=\"A\" processorvalue=\"5\"/><item text=\"B\"/></param>"),
         "Attribute (processorvalue) required not defined"},
        {"unknown list", Doc(p + "><item_list name=\"L\"/></param>"), "Item List L not existing"},
        {"default item out of range", Doc(p + " default_item=\"4\"><item text=\"a\"/><item text=\"b\"/><item text=\"c\"/><item text=\"d\"/></param>"),
         "P: default_item 4 invalid. Parameter has 4 discrete values."},
        {"item too long", Doc(p + "><item text=\"" + std::string(257, 'x') + "\"/></param>"),
         "Item too long " + std::string(257, 'x')},
        {"versioned and plain",
         Doc(p + "><item_list name=\"L\" version=\"1\"/><item text=\"a\"/></param>", "", "<item_list name=\"L\"><item text=\"x\"/></item_list>"),
         "P: can't have versionned item_list and normal items in the same param."},
        {"versioned order",
         Doc(p + "><item_list name=\"L\" version=\"1.1\"/><item_list name=\"L\" version=\"1.0\"/></param>", "",
             "<item_list name=\"L\"><item text=\"x\"/></item_list>"),
         "Versionned item lists must be ordered by version number"},
        {"versioned inside list",
         Doc(p + "><item text=\"a\"/><if constant=\"1\"><item_list name=\"L\" version=\"1\"/></if></param>", "",
             "<item_list name=\"L\"><item text=\"x\"/></item_list>"),
         "P: can't have versionned item_list inside another item_list."},
        {"append explicit values",
         Doc(p + " transmittedtoprocessor=\"0\"><item text=\"a\"/><item_list name=\"L\"/></param>", "",
             "<item_list name=\"L\"><item text=\"x\" processorvalue=\"4\"/></item_list>"),
         "Can't use item_list with processor_value attributes when it's not the only node."},
        // Lists and blocks.
        {"name list size",
         Doc("<block name=\"Osc\" nbblock=\"2\" name_list=\"N\"><param name=\"F\"/></block>", "",
             "<item_list name=\"N\"><item text=\"a\"/><item text=\"b\"/><item text=\"c\"/></item_list>"),
         "item_list N has 3 values but block Osc expects 2"},
        {"unknown name list", Doc("<block name=\"Osc\" name_list=\"N\"><param name=\"F\"/></block>"),
         "can't find item_list N for block Osc"},
        {"block without name", Doc("<block><param name=\"F\"/></block>"), "Attribute (name) required not defined"},
        {"other node under vst", Doc("<parameter name=\"F\"/>"), "Node not enabled parameter under parent vst"},
        // Reserved parameters.
        {"no main processor for MPE",
         "<rootnode version=\"1.0.0\"><processor instance=\"Ghost\" libname=\"a\" libpath=\".\" libpath64=\".\"/>"
         "<vst><param name=\"P\" processor_instance=\"Engine\"/></vst><internal/></rootnode>",
         "No main processor !"},
    };
    for (const FailureCase& c : cases) {
        const int32_t result = Read(c.text, c.main);
        std::string expected = c.message;
        const size_t folder = expected.find("<folder>");
        if (folder != std::string::npos)
            expected.replace(folder, 8, mFolder.String());
        EXPECT_EQ(result, 2) << c.rule;
        EXPECT_EQ(Failure(), expected) << c.rule;
    }
}

TEST_F(DescriptionReading, ProcessorsAndVersion)
{
    ASSERT_EQ(Read(Doc(kMandatory), true), 1);
    EXPECT_EQ(mTable->mVersionMajor, 1);
    EXPECT_EQ(mMainName, "Engine");
    ASSERT_EQ(mMainProcessors.GetCount(), 1u);
    const ProcessorDescriptor& engine = mMainProcessors.GetDescriptor("Engine");
    EXPECT_EQ(engine.mType, "libengine.so");
    EXPECT_EQ(engine.mIsMain, 1);
    EXPECT_EQ(Host("VST3_CtrlAllSoundsOff").mProcessorId, 0u);

    ASSERT_EQ(Read("<rootnode version=\"1.0.127\" instrument_version_generated=\"gen-7\"><processor instance=\"E\" "
                   "libname=\"halvernvProcessor\" libpath=\"x\" libpath64=\"x86_64-linux\"/><vst>" +
                       std::string(kMandatory) + "</vst><internal/></rootnode>",
                   true),
              1);
    EXPECT_EQ(mTable->mVersionBugfix, 127);
    EXPECT_EQ(mTable->mVersionGenerated, "gen-7");
    EXPECT_EQ(mMainProcessors.GetDescriptor("E").mType, "x86_64-linux/libhalvernvProcessor.so");
}

TEST_F(DescriptionReading, TwoProcessorsWithoutMainNeedTheirInstanceNamed)
{
    const std::string text =
        "<rootnode version=\"1.0.0\"><processor instance=\"A\" libname=\"a\" libpath=\".\" libpath64=\".\"/>"
        "<processor instance=\"B\" libname=\"b\" libpath=\".\" libpath64=\".\"/><vst>"
        "<param name=\"VST3_CtrlAllSoundsOff\" processor_instance=\"B\"/>"
        "<param name=\"VST3_CtrlAllNotesOff\" processor_instance=\"A\"/></vst><internal/></rootnode>";
    // The reserved parameters are sent to the main engine: without one the reading fails.
    EXPECT_EQ(Read(text, true), 2);
    EXPECT_EQ(mLog.With("ProcessorDescriptors: main processor not found.").size(), 1u);
    EXPECT_EQ(mMainName, "");
    EXPECT_EQ(mMainProcessors.GetCount(), 2u);
    EXPECT_EQ(mMainProcessors.GetDescriptor("B").mIsMain, 0);
    EXPECT_EQ(Host("VST3_CtrlAllSoundsOff").mProcessorId, 1u);
}

TEST_F(DescriptionReading, ASecondReadingOfAPathAnswersTheFirstResult)
{
    ASSERT_EQ(Read(Doc("<param name=\"A\"/>")), 1);
    const std::string path = mPath;
    mFolder.Write(std::filesystem::path(path).filename(), "broken");
    EXPECT_EQ(ReadPath(path), 1);
    EXPECT_EQ(Read("broken"), 2);
    EXPECT_EQ(ReadPath(mPath), 2);
}

TEST_F(DescriptionReading, MappingTables)
{
    ASSERT_EQ(Read(Doc("<param name=\"P\" mapping-table=\"T\" mapping-precision=\"2\"/>", "",
                       "<mapping-table name=\"T\" values=\"0, 0.5f, 1\"/>")),
              1);
    const ParamDescriptor& d = Host("P");
    EXPECT_TRUE(d.mMapping.IsAbsolute());
    EXPECT_EQ(d.mMapping.mMin, 0.f);
    EXPECT_EQ(d.mMapping.mMax, 1.f);
    EXPECT_EQ(d.mMapping.NormalizedToValue(0.25f), 0.25f);
    EXPECT_EQ(d.mMapping.mPrecision, 2);
    EXPECT_EQ(&d.mMapping.GetActiveMapping(), mTable->FindCustomMapping("T"));
}

TEST_F(DescriptionReading, ParameterAttributes)
{
    const std::string vst =
        "<param name=\"A\" display_name=\"Alpha\" short_display_name=\"Al\" unit=\"Hz\" text_desc=\"first\" "
        "group_name=\"G\" parent_group_name=\"PG\" midiprefixname=\"m\" processor_paramname=\"EngineA\" "
        "defaultvalmapped=\"50\" mapping-min=\"0\" mapping-max=\"200\" resetable=\"1\" midiassignable=\"0\" "
        "savedinpreffile=\"1\" savedinstate=\"1\" singleid=\"4\" stream=\"3\" rpnscalefactor=\"2.5\" "
        "misspelt=\"x\" sendatendloading=\"1\"/>"
        "<param name=\"Bypass\" bypass=\"1\"/>"
        "<param name=\"Meter\" ismetervalue=\"1\"/>"
        "<param name=\"Silent\" notsetmodified=\"1\" automatable=\"0\"/>"
        "<param name=\"Back\" notsetmodified=\"1\" savedinstate=\"1\" automatable=\"0\"/>"
        "<param name=\"Tone\" unit=\"noUnit\" transmittedtoprocessor=\"0\" automatable=\"0\"/>";
    const std::string internal =
        "<param name=\"Bytes\" datasize=\"3\" datainittype=\"bytes\" datainitval=\"1,2,3\"/>"
        "<param name=\"Floats\" datasize=\"8\" datainitval=\"0.25\" variablesize=\"0\"/>"
        "<param name=\"Byte\" datasize=\"2\" datainittype=\"byte\" datainitval=\"7\"/>"
        "<param name=\"Zeroes\" datasize=\"5\" datainittype=\"nonsense\"/>"
        "<param name=\"Text\" datainittype=\"string\" datainitval=\"hello\" transmittedtoprocessor=\"0\" variablesize=\"1\"/>"
        "<param name=\"Pre\" preprocessor=\"1\" send_to_prepro_during_transition=\"0\" trigger_transition=\"0\"/>"
        "<param name=\"Shared\" shared_by_pre_and_processor=\"1\"/>"
        "<param name=\"Mapping\" datasize=\"4\" is_mapping_param=\"1\" mappable_param=\"A\"/>"
        "<param name=\"Amount\" is_mapping_amount_param=\"1\" mappable_param=\"A\" mapping_index=\"2.9\" "
        "is_mapping_basevalue_param=\"0\"/>"
        "<param name=\"Listener\" enginelistener=\"1\" can-lose-message-from-processor=\"1\" ignoreonload=\"1\" "
        "optimizesave=\"1\" hide-on-mono=\"1\" realtimemidi=\"ON\" param-transfer-target=\"1\"/>";
    ASSERT_EQ(Read(Doc(vst, internal, "<constants><double name=\"ON\" value=\"1\"/></constants>")), 1);

    const ParamDescriptor& a = Host("A");
    EXPECT_EQ(a.mDisplayName, "Alpha");
    EXPECT_EQ(a.mShortDisplayName, "Al");
    EXPECT_EQ(a.mUnit, "Hz");
    EXPECT_EQ(a.mTextDesc, "first");
    EXPECT_EQ(a.mGroupName, "G");
    EXPECT_EQ(a.mParentGroupName, "PG");
    EXPECT_EQ(a.mMidiPrefixName, "m");
    EXPECT_EQ(a.mProcessorParamName, "EngineA");
    EXPECT_FLOAT_EQ(a.mDefaultValue.GetFloat(), 0.25f); // 50 on a 0..200 mapping
    EXPECT_FLOAT_EQ(a.mResetValue, 0.25f);
    EXPECT_TRUE(a.mResetable);
    // savedinpreffile cleared state and preset; the explicit savedinstate puts the state back.
    EXPECT_EQ(a.mFlags, eParamSavedInPrefFile | eParamNotSetModified | eParamSavedInState);
    EXPECT_EQ(a.mSingleId, 4);
    EXPECT_TRUE(a.mIsStream);
    EXPECT_EQ(a.mStreamId, 3);
    EXPECT_EQ(a.mRpnScaleFactor, 2.5f);
    EXPECT_EQ(a.mVstFlags, eVstCanAutomate);

    EXPECT_EQ(Host("Meter").mVstFlags, eVstMeter | eVstReadOnly);
    EXPECT_EQ(Host("Meter").mFlags, eParamNotSetModified | eParamMidiAssignable);
    EXPECT_EQ(Host("Silent").mFlags, eParamNotSetModified | eParamMidiAssignable);
    EXPECT_EQ(Host("Silent").mVstFlags, eVstReadOnly);
    EXPECT_EQ(Host("Back").mFlags, eParamNotSetModified | eParamMidiAssignable | eParamSavedInState);
    EXPECT_EQ(Host("Tone").mUnit, "");
    EXPECT_EQ(Host("Tone").mTransmission, eNotTransmitted);
    EXPECT_EQ(Host("Tone").mProcessorParamName, "");
    EXPECT_EQ(Host("Bypass").mVstFlags, eVstBypass | eVstCanAutomate);
    EXPECT_EQ(Host("A").mProcessorId, 0u);

    auto bytesOf = [](const ParamValue& inValue) {
        return std::vector<uint8_t>(inValue.GetData(), inValue.GetData() + inValue.GetSize());
    };
    EXPECT_THAT(bytesOf(Internal("Bytes").mDefaultValue), ElementsAre(1, 2, 3));
    const ParamValue& floats = Internal("Floats").mDefaultValue;
    ASSERT_EQ(floats.GetSize(), 8u);
    float second = 0.f;
    std::memcpy(&second, floats.GetData() + 4, 4);
    EXPECT_EQ(second, 0.25f);
    EXPECT_THAT(bytesOf(Internal("Byte").mDefaultValue), ElementsAre(7, 7));
    EXPECT_THAT(bytesOf(Internal("Zeroes").mDefaultValue), ElementsAre(0, 0, 0, 0, 0));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Internal("Text").mDefaultValue.GetData()), 5), "hello");
    EXPECT_TRUE(Internal("Text").HasFlag(eParamVariableSize));
    EXPECT_EQ(Internal("Text").mVstFlags, eVstNoFlag);
    EXPECT_EQ(Internal("Bytes").mFlags & eParamMidiAssignable, 0u);
    EXPECT_EQ(Internal("Pre").mTransmission, eSentToPreProcessor);
    EXPECT_TRUE(Internal("Pre").mSendToPreProcessorDuringTransition);
    EXPECT_TRUE(Internal("Pre").mTriggerTransition);
    EXPECT_EQ(Internal("Shared").mTransmission, eSharedByPreAndProcessor);
    const ParamDescriptor& mapping = Internal("Mapping");
    EXPECT_EQ(mapping.mMappingFlags, eMappingIsMappingParam);
    EXPECT_THAT(bytesOf(mapping.mDefaultValue), ElementsAre(0xFF, 0xFF, 0xFF, 0xFF));
    EXPECT_EQ(mapping.mMappableParam, "A");
    const ParamDescriptor& amount = Internal("Amount");
    EXPECT_EQ(amount.mMappingFlags, eMappingAmount);
    EXPECT_EQ(amount.mMappingIndex, 2);
    const ParamDescriptor& listener = Internal("Listener");
    EXPECT_TRUE(listener.mEngineListener);
    EXPECT_TRUE(listener.mCanLoseMessageFromProcessor);
    EXPECT_EQ(listener.mFlags, kDefaultParamFlags - eParamMidiAssignable + eParamIgnoreOnLoad + eParamOptimizeSave +
                                   eParamHideOnMono + eParamRealtimeMidi + eParamTransferTarget);
}

TEST_F(DescriptionReading, MidiAssignmentDefaultsFromTheRoot)
{
    ASSERT_EQ(Read(Doc("<param name=\"A\"/><param name=\"B\" midiassignable=\"1\"/>", "<param name=\"C\" midiassignable=\"1\"/>",
                       "", "version=\"1.0.0\" midi-assignable-by-default=\"0\" allow-assignable-internal-param=\"true\"")),
              1);
    EXPECT_FALSE(Host("A").HasFlag(eParamMidiAssignable));
    EXPECT_TRUE(Host("B").HasFlag(eParamMidiAssignable));
    EXPECT_TRUE(Internal("C").HasFlag(eParamMidiAssignable));
}

TEST_F(DescriptionReading, AutomatableZeroInStudioOneOnlyLosesAutomation)
{
    mHostName = "Studio One";
    ASSERT_EQ(Read(Doc("<param name=\"A\" automatable=\"0\"/><param name=\"B\" automatable=\"1\" vstnoflag=\"1\" "
                       "automatable_typo=\"1\"/>")),
              2);
    EXPECT_EQ(Read(Doc("<param name=\"A\" automatable=\"1\"/><param name=\"B\" automatable=\"0\"/>")), 1);
    EXPECT_EQ(Host("B").mVstFlags, eVstNoFlag);
    EXPECT_EQ(mLog.With("Useless parameters CanAutomate for param A").size(), 1u);
}

TEST_F(DescriptionReading, ConstantsIncludesAndConditions)
{
    mFolder.Write("sub/more.xml",
                  "<rootnode><constants><double name=\"EXTRA\" value=\"3\"/><string name=\"WORD\" value=\"Low\"/>"
                  "</constants><item_list name=\"Included\"><item text=\"i\"/></item_list>"
                  "<param name=\"FromFile\" display_name=\"WORD\"/><xmlfile_parameters filename=\"deeper.xml\"/></rootnode>");
    mFolder.Write("sub/deeper.xml", "<rootnode><param name=\"Deeper\"/></rootnode>");
    mFolder.Write("sub/consts.xml", "<rootnode><constants><double name=\"FOUR\" value=\"TWO * 2\"/><bogus name=\"x\"/>"
                                    "<double name=\"NEVER\" value=\"1\"/></constants></rootnode>");
    const std::string top = "<constants><double name=\"TWO\" value=\"2\"/><double name=\"TWO\" value=\"5\" "
                            "ignore-if-exists=\"1\"/><string name=\"ON\" value=\"1\"/><string name=\"ALIAS\" "
                            "value=\"ON\"/><string name=\"TARGET\" value=\"LABEL\"/><string name=\"LABEL\" value=\"Lbl\"/>"
                            "<string name=\"A+B\" value=\"plus\"/><xmlfile filename=\"sub/consts.xml\"/></constants>";
    const std::string vst = "<if constant=\"TWO - 1\"><param name=\"Shown\" datainitval=\"\"/></if>"
                            "<if constant=\"0\"><param name=\"Hidden\"/></if>"
                            "<if constant=\"1.7\"><param name=\"Truncated\"/></if>"
                            "<if constant=\"ALIAS\"><param name=\"ByString\" mapping-min=\"0\" mapping-max=\"FOUR\"/></if>"
                            "<xmlfile_parameters filename=\"sub/more.xml\"/>"
                            "<param name=\"UsesIncluded\"><item_list name=\"Included\"/></param>"
                            "<param name=\"X\" mapping-min=\"0\" mapping-max=\"EXTRA\"/>";
    ASSERT_EQ(Read(Doc(vst, "", top)), 1);
    EXPECT_EQ(mTable->FindParamIdByName("Hidden"), std::nullopt);
    EXPECT_EQ(mTable->FindParamIdByName("Shown"), 0u);
    EXPECT_EQ(mTable->FindParamIdByName("Truncated"), 1u);
    EXPECT_EQ(Host("ByString").mMapping.mMax, 4.f);
    EXPECT_EQ(Host("FromFile").mDisplayName, "WORD"); // display names are not constant-substituted
    EXPECT_TRUE(mTable->FindParamIdByName("Deeper").has_value());
    EXPECT_EQ(Host("UsesIncluded").GetItemList().mItems, std::vector<std::string>{"i"});
    EXPECT_EQ(Host("X").mMapping.mMax, 3.f); // constants of an included file are seen afterwards
    EXPECT_EQ(mLog.With("[XML] Constants Node not supported in param xml: bogus title = x").size(), 1u);
}

TEST_F(DescriptionReading, StringConstantsResolveAgainstEarlierOnes)
{
    const std::string top = "<constants><string name=\"BASE\" value=\"Osc\"/><string name=\"FULL\" value=\"BASE\"/>"
                            "<string name=\"SEL\" value=\"FULL\"/></constants>";
    ASSERT_EQ(Read(Doc("<if constant=\"SEL\"><param name=\"A\"/></if>", "", top)), 2);
    // FULL took the text of BASE: the condition reads Osc, which is not a number.
    EXPECT_THAT(Failure(), HasSubstr("Unknown constant: Osc"));
}

TEST_F(DescriptionReading, IncludedFileIsParsedOncePerReading)
{
    mFolder.Write("shared.xml", "<rootnode><param name=\"One\"/></rootnode>");
    mFolder.Write("nested/twice.xml", "<rootnode><xmlfile_parameters filename=\"../shared.xml\"/></rootnode>");
    // Included twice: the second time the same parameters are read again and refused as
    // duplicates, which shows the include was found from the including file's folder.
    EXPECT_EQ(Read(Doc("<xmlfile_parameters filename=\"shared.xml\"/><xmlfile_parameters filename=\"nested/twice.xml\"/>")), 2);
    EXPECT_EQ(Failure(), "One: duplicate parameter name.");
    mFolder.Write("empty.xml", "");
    EXPECT_EQ(Read(Doc("<xmlfile_parameters filename=\"empty.xml\"/>")), 2);
    EXPECT_EQ(Failure(), "Failed to parse xml file '" + (mFolder.Path() / "empty.xml").string() + "'");
}

TEST_F(DescriptionReading, BlockIndicesInAttributes)
{
    ASSERT_EQ(Read(Doc("<block name=\"Osc\" nbblock=\"3\"><param name=\"Tune\" display_name=\"Osc IDX_Osc Tune\" "
                       "singleid=\"IDX_Osc\" short_display_name=\"T IDX_Osc\"/></block>")),
              1);
    EXPECT_EQ(Host("Osc3_Tune").mDisplayName, "Osc3 Osc 3 Tune");
    EXPECT_EQ(Host("Osc3_Tune").mSingleId, 2);
    EXPECT_EQ(Host("Osc3_Tune").mShortDisplayName, "T 3");
    EXPECT_EQ(ContentLoader::SubstituteBlockIndex("IDX_Env IDX_Osc", "Osc12_Env3_Level", 0), "3 12");
    EXPECT_EQ(ContentLoader::SubstituteBlockIndex("IDX_Osc", "Oscar_Osc4", 0), "4");
}

TEST_F(DescriptionReading, ValueMappings)
{
    const std::string vst =
        "<param name=\"Freq\" mapping=\"StToFreq\"/>"
        "<param name=\"Lin\" mapping-min=\"0\" mapping-max=\"100\"/>"
        "<param name=\"Prec\" mapping-min=\"0\" mapping-max=\"1\" mapping-precision=\"2\"/>"
        "<param name=\"Fine\" mapping-min=\"0\" mapping-max=\"1\" mapping-precision-finetune=\"3\" mapping-flipped=\"1\"/>"
        "<param name=\"Exp\" mapping=\"Exp(5)\" mapping-min=\"0.002\" mapping-max=\"1\"/>"
        "<param name=\"Versions\"><mapping version=\"1.0.0\" mapping-min=\"0\" mapping-max=\"1\"/>"
        "<mapping version=\"1.0.0\" mapping-min=\"0\" mapping-max=\"2\"/><mapping version=\"V\" mapping-min=\"0\" "
        "mapping-max=\"3\"/></param>"
        "<param name=\"Idx\" is_mapping_amount_param=\"1\" mappable_param=\"Lin\" mapping_index=\"0 - 2.9\"/>";
    ASSERT_EQ(Read(Doc(vst, "", "<constants><string name=\"V\" value=\"2\"/></constants>")), 1);
    EXPECT_TRUE(Host("Freq").mMapping.IsAbsolute());
    EXPECT_EQ(Host("Lin").mMapping.NormalizedToValue(0.25f), 25.f);
    EXPECT_EQ(Host("Prec").mMapping.mPrecision, 2);
    EXPECT_EQ(Host("Prec").mMapping.mPrecisionFinetune, 2);
    EXPECT_EQ(Host("Fine").mMapping.mPrecision, -1);
    EXPECT_EQ(Host("Fine").mMapping.mPrecisionFinetune, -1);
    EXPECT_TRUE(Host("Fine").mMapping.mReversed);
    EXPECT_NEAR(Host("Exp").mMapping.NormalizedToValue(1.f), 1.f, 1e-6);
    const ParamDescriptor& versions = Host("Versions");
    ASSERT_EQ(versions.mVersionedEntries.size(), 3u);
    EXPECT_EQ(versions.mVersionedEntries[2].mVersion, (std::array<int32_t, 3>{2, 0, 0}));
    EXPECT_EQ(versions.mMapping.mMax, 3.f);
    EXPECT_EQ(Host("Idx").mMappingIndex, -2);
}

TEST_F(DescriptionReading, ItemListsAndGeneratedSeries)
{
    const std::string top =
        "<item_list name=\"Waves\"><item text=\"Sine\"/><item text=\"Saw\"/></item_list>";
    const std::string vst =
        "<param name=\"Osc\"><item from=\"1\" to=\"3\" text=\"Osc\"/></param>"
        "<param name=\"Osc2\"><item from=\"1\" to=\"3\" text=\"Osc\"/></param>"
        "<param name=\"Down\"><item from=\"3\" to=\"1\"/></param>"
        "<param name=\"Halves\"><item from=\"0\" nb=\"3\" step=\"0.5\"/></param>"
        "<param name=\"Ints\"><item from=\"1\" nb=\"3\"/></param>"
        "<param name=\"Big\"><item from=\"1000000\" nb=\"2\"/></param>"
        "<param name=\"First\"><item from=\"1\" to=\"2\" first-processor-value=\"10\"/></param>"
        "<param name=\"Plain\"><item from=\"1\" to=\"2\"/></param>"
        "<param name=\"Three\" default_item=\"2\"><item text=\"a\"/><item text=\"b\"/><item text=\"c\"/>"
        "<item text=\"d\"/></param>"
        "<param name=\"Shared\"><item_list name=\"Waves\"/></param>"
        "<param name=\"Mixed\"><item text=\"Off\"/><item_list name=\"Waves\"/><item from=\"5\" to=\"6\"/></param>"
        "<param name=\"Cond\"><item text=\"a\"/><if constant=\"0\"><item text=\"b\"/></if><if constant=\"1\">"
        "<item text=\"c\"/></if></param>"
        "<param name=\"Long\"><item text=\"" + std::string(256, 'y') + "\"/></param>"
        "<param name=\"Versioned\"><item_list name=\"Waves\" version=\"1.0.0\"/><item_list name=\"Two\" "
        "version=\"1.1.0\"/></param>"
        "<param name=\"Loose\" transmittedtoprocessor=\"0\"><item text=\"A\" processorvalue=\"5\"/><item text=\"B\"/>"
        "</param>";
    ASSERT_EQ(Read(Doc(vst, "", top + "<item_list name=\"Two\"><item text=\"x\"/><item text=\"y\"/></item_list>")), 1);
    const ItemList& osc = Host("Osc").GetItemList();
    EXPECT_THAT(osc.mItems, ElementsAre("Osc1", "Osc2", "Osc3"));
    EXPECT_THAT(osc.mValues, ElementsAre(0, 1, 2));
    EXPECT_EQ(&Host("Osc2").GetItemList(), &osc);
    EXPECT_THAT(Host("Down").GetItemList().mItems, ElementsAre("3", "2", "1"));
    EXPECT_THAT(Host("Down").GetItemList().mValues, ElementsAre(0, 1, 2));
    EXPECT_THAT(Host("Halves").GetItemList().mItems, ElementsAre("0", "0.5", "1"));
    EXPECT_THAT(Host("Ints").GetItemList().mItems, ElementsAre("1", "2", "3"));
    EXPECT_THAT(Host("Big").GetItemList().mItems, ElementsAre("1e+06", "1e+06"));
    const ItemList& first = Host("First").GetItemList();
    EXPECT_THAT(first.mValues, ElementsAre(10, 11));
    EXPECT_FALSE(first.mAutoValues); // the engine gets 10 and 11, not the positions
    // The same series without a first value is its own list.
    EXPECT_NE(&Host("Plain").GetItemList(), &first);
    EXPECT_THAT(Host("Plain").GetItemList().mValues, ElementsAre(0, 1));
    EXPECT_FLOAT_EQ(Host("Three").mDefaultValue.GetFloat(), 2.f / 3.f);
    EXPECT_FLOAT_EQ(Host("Three").mResetValue, 2.f / 3.f);
    EXPECT_EQ(Host("Osc").mDefaultValue.GetFloat(), 0.f);
    EXPECT_TRUE(Host("Shared").mHasItemList);
    EXPECT_EQ(Host("Shared").mItemList, Host("Versioned").mVersionedEntries[0].mItemList);
    const ItemList& mixed = Host("Mixed").GetItemList();
    EXPECT_THAT(mixed.mItems, ElementsAre("Off", "Sine", "Saw", "5", "6"));
    EXPECT_THAT(mixed.mValues, ElementsAre(0, 1, 2, 3, 4));
    EXPECT_THAT(Host("Cond").GetItemList().mItems, ElementsAre("a", "c"));
    EXPECT_EQ(Host("Long").GetItemList().mItems[0].size(), 256u);
    EXPECT_THAT(Host("Versioned").GetItemList().mItems, ElementsAre("x", "y"));
    EXPECT_EQ(Host("Versioned").mVersionedEntries.size(), 2u);
    EXPECT_EQ(mTable->GetVersionedItemListParams().size(), 1u);
    EXPECT_THAT(Host("Loose").GetItemList().mValues, ElementsAre(5, 1));
    EXPECT_EQ(mLog.With("Node item in Loose uses item without specifying the value for the processor").size(), 1u);
}

TEST_F(DescriptionReading, GeneratedItemTextsIgnoreTheProcessLocale)
{
    testsupport::CommaLocale locale;
    if (!locale.IsActive())
        GTEST_SKIP() << "no comma locale could be built on this machine";
    ASSERT_EQ(Read(Doc("<param name=\"Halves\"><item from=\"0\" nb=\"2\" step=\"0.5\"/></param>"
                       "<param name=\"Again\"><item from=\"0.0\" nb=\"2\" step=\"1 / 2\"/></param>"
                       "<param name=\"M\" mapping-min=\"0.5\" mapping-max=\"2.5\" defaultvalnorm=\"0.25\"/>")),
              1);
    EXPECT_THAT(Host("Halves").GetItemList().mItems, ElementsAre("0", "0.5"));
    EXPECT_EQ(&Host("Again").GetItemList(), &Host("Halves").GetItemList()); // key "__From0_Step0.500000_Nb2"
    EXPECT_EQ(Host("M").mMapping.mMax, 2.5f);
    EXPECT_EQ(Host("M").mDefaultValue.GetFloat(), 0.25f);
}

TEST_F(DescriptionReading, Blocks)
{
    const std::string top =
        "<item_list name=\"Names\"><item text=\"Left\"/><item text=\"Right\"/></item_list>";
    const std::string vst =
        "<block name=\"Osc\" nbblock=\"2\" block_procname=\"OSC\"><param name=\"Freq\"/>"
        "<block name=\"Env\"><param name=\"Attack\" processor_paramname=\"Atk\"/></block></block>"
        "<block name=\"Zero\" nbblock=\"2\" firstblock=\"0\"><param name=\"Freq\"/></block>"
        "<block name=\"Single\"><param name=\"Freq\"/></block>"
        "<block name=\"Per\" nbblock=\"2\" block1_name=\"Main\" block2_name=\"Sub\" display_name=\"Oscillator \">"
        "<param name=\"Freq\"/></block>"
        "<block name=\"Glue\" nbblock=\"2\" underscore=\"0\"><block name=\"In\"><param name=\"X\"/></block></block>"
        "<block name=\"None\" nbblock=\"0\"><param name=\"Freq\"/></block>"
        "<block name=\"Listed\" nbblock=\"2\" name_list=\"Names\" display_name_list=\"Names\"><param name=\"G\"/></block>"
        "<block name=\"\" group_name=\"Looks\"><param name=\"Colour\"/></block>"
        "<block name=\"NoPrefix\" block_procname_no_prefix=\"1\"><param name=\"Y\" processor_paramname=\"Raw\"/></block>"
        "<param name=\"PluginEnabled\"/>";
    ASSERT_EQ(Read(Doc(vst, "", top)), 1);
    EXPECT_EQ(Host("Osc2_Freq").mDisplayName, "Osc2 Freq");
    EXPECT_EQ(Host("Osc2_Freq").mProcessorParamName, "Osc2_Freq");
    EXPECT_EQ(Host("Osc2_Freq").mParentGroupName, "Osc2");
    EXPECT_EQ(Host("Osc2_Freq").mGroupName, "");
    const ParamDescriptor& attack = Host("Osc1_Env_Attack");
    EXPECT_EQ(attack.mDisplayName, "Osc1 Env Attack");
    EXPECT_EQ(attack.mProcessorParamName, "OSC1__Atk"); // the inner block keeps the separator
    EXPECT_EQ(attack.mParentGroupName, "Osc1");
    EXPECT_EQ(attack.mGroupName, "Env");
    EXPECT_TRUE(mTable->FindParamIdByName("Zero0_Freq").has_value());
    EXPECT_TRUE(mTable->FindParamIdByName("Zero1_Freq").has_value());
    EXPECT_TRUE(mTable->FindParamIdByName("Single_Freq").has_value());
    EXPECT_EQ(Host("Main_Freq").mDisplayName, "Oscillator 1 Freq");
    EXPECT_EQ(Host("Sub_Freq").mParentGroupName, "Oscillator 2");
    EXPECT_EQ(Host("Glue1In_X").mDisplayName, "Glue1In X");
    EXPECT_EQ(mTable->FindParamIdByName("None_Freq"), std::nullopt);
    EXPECT_EQ(Host("Right_G").mDisplayName, "Right G");
    EXPECT_EQ(Host("Colour").mParentGroupName, "Looks");
    EXPECT_EQ(Host("Colour").mName, "Colour");
    EXPECT_EQ(Host("NoPrefix_Y").mProcessorParamName, "Raw");
    EXPECT_EQ(mLog.With("Deprecated mandatory parameter PluginEnabled found in xml parameters file").size(), 1u);

    ASSERT_EQ(Read(Doc("<block name=\"Osc\" nbblock=\"2\" display_name=\"Oscillator \"><param name=\"Freq\"/></block>")), 1);
    EXPECT_EQ(Host("Osc1_Freq").mDisplayName, "Oscillator 1 Freq");
    EXPECT_EQ(Host("Osc2_Freq").mParentGroupName, "Oscillator 2");
}

TEST_F(DescriptionReading, ReservedParametersInOrder)
{
    ASSERT_EQ(Read(Doc("<param name=\"A\"/>", "<param name=\"Mine\"/>")), 1);
    const std::vector<ParamDescriptor>& host = mTable->GetVstParamDescriptors();
    ASSERT_EQ(host.size(), 1u + ContentLoader::kReservedHostParams);
    EXPECT_EQ(host[1].mName, "VST_ProgramChange_0");
    EXPECT_EQ(host[1].mVstFlags, eVstProgramChange);
    EXPECT_EQ(host[1].GetItemCount(), 128u);
    EXPECT_EQ(host[17].mName, "Select Preset Timeout");
    EXPECT_EQ(host[18].mDisplayName, "Navigate through presets");
    EXPECT_TRUE(host[18].HasFlag(eParamMidiAssignable));
    EXPECT_EQ(host[27].mDefaultValue.GetFloat(), 0.5f); // the eleventh
    EXPECT_EQ(host[28].mDefaultValue.GetFloat(), 0.f);
    EXPECT_EQ(host[46].mName, "MPE_PitchBend_0");
    EXPECT_EQ(host[46].mMapping.mMin, -1.f);
    EXPECT_EQ(host[46].mTransmission, eSentToProcessor);
    EXPECT_EQ(host[46].mProcessorParamName, "MPE_PitchBend_0");
    EXPECT_EQ(host.back().mName, "MPE_GlobalBrightness");
    EXPECT_EQ(mTable->FindMidiControllerParam(3, 129), 49u);
    EXPECT_EQ(mTable->FindMidiControllerParam(-1, 74), 94u);

    const std::vector<ParamDescriptor>& internal = mTable->GetInternalParamDescriptors();
    ASSERT_EQ(internal.size(), 1u + ContentLoader::kReservedInternalParams);
    EXPECT_EQ(internal[1].mName, "CPU");
    EXPECT_EQ(internal[6].mName, "__Mapped__0");
    EXPECT_EQ(internal[7].mName, "__HW_Mapped__0");
    EXPECT_EQ(internal[46].mName, "MIDI Controller");
    EXPECT_THAT(internal[46].GetItemList().mItems, ElementsAre("None"));
    EXPECT_EQ(internal[49].mName, "Preview Mode");
    EXPECT_EQ(internal.back().mName, "GlobalInputMidiChannel");
    EXPECT_EQ(Internal("PolyLimiter").GetItemCount(), 513u);
    EXPECT_EQ(Internal("PolyLimiter").GetItemList().mValues.back(), 512);
    EXPECT_EQ(Internal("PluginHostType").GetItemList().mItems[38], "Studio One");
    EXPECT_EQ(Internal("MIDITakeOverMode").mDisplayName, "Fader Pick-Up Mode");
    EXPECT_EQ(Internal("ParamIdMidiAssignmentChanged").mDefaultValue.GetSize(), 24u);
    EXPECT_EQ(Internal("GUI Visible").mTransmission, eSentToProcessor);
    for (std::string_view name : kReservedInternalParamNames)
        EXPECT_TRUE(mTable->FindParamIdByName(name).has_value()) << name;
    for (std::string_view name : kReservedVstParamNames)
        EXPECT_TRUE(mTable->FindParamIdByName(name).has_value()) << name;
}

TEST_F(DescriptionReading, MainDescriptionAddsTheMidiHelpersAndNeedsItsMandatoryParameters)
{
    ASSERT_EQ(Read(Doc(kMandatory, "", "", "version=\"1.0.0\" sonderhall_params=\"0\""), true, {"Tessel 49", "Tessel 61"}),
              1);
    const std::vector<ParamDescriptor>& host = mTable->GetVstParamDescriptors();
    ASSERT_EQ(host.size(), 2u + ContentLoader::kReservedHostParamsWithHelpers);
    EXPECT_EQ(mTable->GetFirstMIDICCHelperVstIndex(), 2u + 94u);
    EXPECT_EQ(host[96].mName, "MIDI CC helper 0 [1]");
    EXPECT_EQ(host[95].mName, "MPE_GlobalBrightness");
    EXPECT_EQ(host.back().mName, "MIDI CC helper 129 [16]");
    EXPECT_EQ(host.back().mDefaultValue.GetFloat(), -1.f);
    EXPECT_EQ(host.back().mFlags, 0u);
    // Sent neither with states nor with presets: the mandatory ones are ignored on load.
    EXPECT_EQ(Host("VST3_CtrlAllSoundsOff").mFlags, eParamMidiAssignable | eParamIgnoreOnLoad);
    EXPECT_EQ(mTable->GetSendList(InstrumentParamDesc::eSendHostFloat, InstrumentParamDesc::eSendState).size(), 0u);
    // Without the mapping parameters.
    const std::vector<ParamDescriptor>& internal = mTable->GetInternalParamDescriptors();
    ASSERT_EQ(internal.size(), 23u);
    EXPECT_EQ(internal[5].mName, "MIDI Controller");
    EXPECT_THAT(internal[5].GetItemList().mItems, ElementsAre("Tessel 49", "Tessel 61"));

    EXPECT_EQ(Read("<rootnode version=\"1.0.0\"><processor instance=\"Other\" libname=\"o\" libpath=\".\" "
                   "libpath64=\".\"/><vst><param name=\"VST3_CtrlAllNotesOff\"/></vst><internal/></rootnode>",
                   true),
              2);
    EXPECT_EQ(mLog.With("[XML] Cannot find mandatory parameter VST3_CtrlAllSoundsOff").size(), 1u);
    EXPECT_EQ(mLog.With("[XML] CheckVolmaneMandatoryParameterDescriptors failed, exit." + mPath).size(), 1u);
    // A description read for another slot does not need them.
    EXPECT_EQ(Read(Doc("<param name=\"VST3_CtrlAllNotesOff\"/>"), false), 1);
}

TEST_F(DescriptionReading, DeclaredMandatoryInternalParametersStay)
{
    ASSERT_EQ(Read(Doc("", "<param name=\"CPU\" display_name=\"Load\"/><param name=\"PresetLoading\"/>")), 1);
    EXPECT_EQ(Internal("CPU").mDisplayName, "Load");
    EXPECT_EQ(mLog.With("Internal parameter CPU is automatically added on the ContentLoader - please remove it from "
                        "the param xml file")
                  .size(),
              1u);
    EXPECT_EQ(Internal("PresetLoading").mFlags, eParamIgnoreOnLoad);
    EXPECT_EQ(mTable->GetInternalParamDescriptors().size(), 2u + 62u);
    // The unconditional ones are refused when declared.
    EXPECT_EQ(Read(Doc("", "<param name=\"Preview Mode\"/>")), 2);
    EXPECT_EQ(Failure(), "Preview Mode: duplicate parameter name.");
}

TEST_F(DescriptionReading, KeyboardNotesComeAsAWholeRun)
{
    std::string notes;
    for (int n = 1; n <= 128; ++n)
        notes += "<param name=\"KeyboardNote" + std::to_string(n) + "\"/>";
    EXPECT_EQ(Read(Doc(notes)), 1);
    std::string missing;
    for (int n = 1; n <= 127; ++n)
        missing += "<param name=\"KeyboardNote" + std::to_string(n) + "\"/>";
    EXPECT_EQ(Read(Doc(missing)), 2);
    EXPECT_EQ(mLog.With("[XML] One parameter KeyboardNote is defined - 128 need to be defined").size(), 1u);
}

TEST_F(DescriptionReading, TooManyParametersForOneSlot)
{
    EXPECT_EQ(Read(Doc("<block name=\"B\" nbblock=\"1000000\"><param name=\"P\"/></block>")), 2);
    EXPECT_EQ(Failure(), "Too many parameters: 1000094 (a slot holds at most 999999)");
}
