// MIDI configurations: assignments and their exclusivity, and reading configuration files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basictools/xml/xml_tools.h"
#include "jucevolmanelib/src/Midi/MidiConfigManager.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempFolder.h"

using namespace Volmane::JuceVolmaneLib;

TEST(MidiConfig, AssignmentsAndExclusivity)
{
    MidiConfig config("User", false);
    config.AssignCC(7, 0, 100, false, false);
    config.AssignCC(8, 0, 100, false, false);
    EXPECT_FALSE(config.HasCCAssignment(7, 0));
    EXPECT_EQ(config.FindAssignmentIndex(8, 0), 100);
    // A non-exclusive control keeps its parameter.
    config.AssignCC(9, 0, 200, false, false);
    config.SetCCNonExclusive(9, 0, true);
    config.AssignCC(10, 0, 200, false, false);
    EXPECT_EQ(config.FindAssignmentIndex(9, 0), 200);
    // Unassigning an editable controller keeps its entry without a parameter; an ignored one
    // stays assigned.
    config.SetCCEditable(8, 0, true);
    config.UnassignCC(8, 0);
    EXPECT_TRUE(config.HasCCAssignment(8, 0));
    EXPECT_EQ(config.FindAssignmentIndex(8, 0), -1);
    config.AssignCC(11, 2, 300, true, false);
    config.UnassignCC(11, 2);
    EXPECT_EQ(config.FindAssignmentIndex(11, 2), 300);
    // Ranges are kept in steps of 1/127.
    config.SetCCRange(10, 0, 0.5f, 1.f);
    EXPECT_NEAR(config.GetCCAssignment(10, 0).mMin, 0.503937f, 1e-6f);
    EXPECT_EQ(config.GetCCAssignment(10, 0).mMax, 1.f);
    EXPECT_FALSE(config.GetCCAssignment(12, 0).mFound);
}

TEST(MidiConfig, ReadingAssignments)
{
    testsupport::LogCapture log("LogInRelease 1\nmidi error\n");
    const std::string text =
        "<rootnode><midiconfig name=\"Generic\">"
        "<assignment controller=\"7\" channel=\"0\" param=\"Cutoff\" min=\"-0.5\" max=\"3\"/>"
        "<assignment controller=\"9\" channel=\"0\" param=\"Unknown\"/>"
        "<assignment controller=\"10\" channel=\"0\" param=\"Cutoff\" paramid=\"4\"/>"
        "<assignment controller=\"32\" channel=\"0\" paramid=\"5\"/>"
        "<assignment controller=\"11\" channel=\"0\" paramid=\"6\" takeover=\"sideways\"/>"
        "<assignment controller=\"12\" rpn=\"3\" channel=\"0\" paramid=\"7\"/>"
        "<assignment rpn=\"3\" nrpn=\"300\" channel=\"1\" paramid=\"8\"/>"
        "<assignment controller=\"13\" paramid=\"9\" isrelative=\"1\" takeover=\"hook\"/>"
        "</midiconfig><midiconfig><assignment controller=\"1\"/></midiconfig></rootnode>";
    const auto document = xml_tools::ParseString(text, false);
    std::vector<MidiConfig> configs;
    GetMidiConfigsFromXmlDocument(configs, document->GetFirstNode(),
                                  [](const std::string& inName) { return inName == "Cutoff" ? 42 : -1; });
    ASSERT_EQ(configs.size(), 1u); // a configuration without a name is skipped
    const MidiConfig& config = configs[0];
    EXPECT_EQ(config.FindAssignmentIndex(7, 0), 42);
    EXPECT_EQ(config.GetCCAssignment(7, 0).mMin, 0.f);
    EXPECT_EQ(config.GetCCAssignment(7, 0).mMax, 1.f);
    EXPECT_EQ(config.FindAssignmentIndex(9, 0), -1);
    EXPECT_EQ(config.FindAssignmentIndex(10, 0), -1);
    EXPECT_EQ(config.FindAssignmentIndex(32, 0), 5); // reported, still assigned
    EXPECT_EQ(config.FindAssignmentIndex(11, 0), -1);
    EXPECT_EQ(config.FindAssignmentIndex(12, 0), -1);
    EXPECT_EQ(config.FindNRPNAssignment(300, 1), std::make_pair(true, 8));
    EXPECT_FALSE(config.FindRPNAssignment(3, 1).first);
    // Without a channel the assignment lands on channel -1, never matched.
    EXPECT_EQ(config.FindAssignmentIndex(13, 0), -1);
    const std::string messages = log.Text();
    EXPECT_THAT(messages, testing::HasSubstr("Can't load param name Unknown"));
    EXPECT_THAT(messages, testing::HasSubstr(" Can't have both 'param' and 'paramid' attributes."));
    EXPECT_THAT(messages, testing::HasSubstr(" Error : CC 32 is used internally for playlist/song selection."));
    EXPECT_THAT(messages, testing::HasSubstr(" Unknown takeover mode : sideways"));
    EXPECT_THAT(messages, testing::HasSubstr(" Error : We cannot have CC and RPN/NRPN assigned to the same param"));

    // Without a resolver names are refused.
    configs.clear();
    GetMidiConfigsFromXmlDocument(configs, document->GetFirstNode(), {});
    EXPECT_EQ(configs[0].FindAssignmentIndex(7, 0), -1);
    EXPECT_THAT(log.Text(), testing::HasSubstr("Can't use a param name in that context. Please use paramid instead."));
}

TEST(MidiConfig, FactoryFilesAndTheDefaultConfiguration)
{
    testsupport::LogCapture log("LogInRelease 1\nmidi error\n");
    testsupport::TempFolder folder("midiconfig");
    const std::string factory =
        folder.Write("factory.xml", "<rootnode><midiconfig name=\"Default\"><assignment controller=\"1\" channel=\"0\" "
                                    "paramid=\"17\"/></midiconfig><include controllers=\"more.xml\"/></rootnode>")
            .string();
    folder.Write("more.xml", "<rootnode><midiconfig name=\"Tessel\"/></rootnode>");
    MidiConfigManager manager;
    ASSERT_TRUE(manager.LoadMIDIConfigs(factory, true));
    ASSERT_EQ(manager.GetMidiConfigs().size(), 3u); // "Generic", "Tessel" and "Empty"
    manager.SelectDefaultMIDIConfig(manager.GetCurrentControllerName());
    EXPECT_EQ(manager.GetCurrentMidiConfig().GetName(), "Generic");
    EXPECT_EQ(manager.GetCurrentMidiConfig().FindAssignmentIndex(1, 0), 17);

    const std::string foreign = folder.Write("foreign.xml", "<rootnode><midiconfig name=\"Foo\"/></rootnode>").string();
    MidiConfigManager other;
    EXPECT_FALSE(other.LoadMIDIConfigs(foreign, true));
    EXPECT_THAT(log.Text(), testing::HasSubstr("The factory midi config Foo is not recognized as one of the expected layout"));
    EXPECT_THAT(log.Text(), testing::HasSubstr("Failed to load factory MIDI Config on file " + foreign));
    // A user file may name the configuration of a controller; an unknown name takes the first.
    const std::string user =
        folder.Write("user.xml", "<rootnode><midiconfig name=\"Mine\"><assignment controller=\"2\" channel=\"0\" "
                                 "paramid=\"3\"/></midiconfig><defaultconfigcontrollers midicontrollername=\"Generic "
                                 "MIDI Controller\" config=\"Mine\"/></rootnode>")
            .string();
    MidiConfigManager users;
    ASSERT_TRUE(users.LoadMIDIConfigs(user, false));
    users.SelectDefaultMIDIConfig("");
    EXPECT_EQ(users.GetCurrentMidiConfig().FindAssignmentIndex(2, 0), 3);
    EXPECT_FALSE(users.LoadMIDIConfigs((folder / "none.xml").string(), false));
}
