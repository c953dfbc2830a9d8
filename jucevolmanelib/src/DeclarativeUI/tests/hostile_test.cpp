// Descriptions that ask for unbounded work: each build ends in an error that names the file and
// the node, instead of running out of time, memory or stack. A watchdog ends the process if a
// case ever hangs; the tests assert on the errors only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "jucevolmanelib/src/DeclarativeUI/tests/BuilderTestKit.h"
#include "jucevolmanelib/src/DeclarativeUI/tests/DescriptionFiles.h"
#include "testsupport/ThrownMessage.h"

using namespace builder_test;
using testing::HasSubstr;

namespace {

// Ends the process when it is not dismissed within a generous time: a hang guard only.
class Watchdog {
public:
    explicit Watchdog(std::string inWhat) : mWhat(std::move(inWhat)), mThread([this] { Watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mDone = true;
        }
        mCondition.notify_one();
        mThread.join();
    }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mCondition.wait_for(lock, std::chrono::seconds(120), [this] { return mDone; })) {
            std::fprintf(stderr, "hostile description hangs: %s\n", mWhat.c_str());
            std::abort();
        }
    }

    std::string mWhat;
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mDone = false;
    std::thread mThread;
};

std::string Repeat(const std::string& inText, int inCount)
{
    std::string text;
    for (int i = 0; i < inCount; ++i)
        text += inText;
    return text;
}

// String constants that double at every definition: V0 = x, Vn = V(n-1) twice.
std::string DoublingConstants()
{
    std::string constants = R"(<string name="V0" value="x"/>)";
    for (int i = 1; i <= 40; ++i)
        constants += "<string name=\"V" + std::to_string(i) + "\" value=\"${V" + std::to_string(i - 1) + "}${V" +
                     std::to_string(i - 1) + "}\"/>";
    return constants;
}

// Plain-syntax constants whose values name the next constant twice, substituted all at once.
std::string PlainChain()
{
    std::string constants;
    for (char c = 'a'; c < 'z'; ++c)
        constants += std::string("<string name=\"Q") + c + "\" value=\"Q" + static_cast<char>(c + 1) + "Q" +
                     static_cast<char>(c + 1) + "\"/>";
    return constants + R"(<string name="Qz" value="z"/>)";
}

struct HostileCase {
    const char* what;
    std::string description; // the whole file
    const char* message;     // part of the error
    const char* node;        // how the error names the node
};

class HostileDescriptions : public DescriptionFiles {};

} // namespace

TEST_F(HostileDescriptions, EveryCaseEndsInAClearError)
{
    const HostileCase cases[] = {
        {"a template that instantiates itself",
         R"(<rootnode><templates><template id="T"><knob/><template:T/></template></templates>
            <components><template:T/></components></rootnode>)",
         "Template instances nested deeper than 64 levels", "<template:T>"},
        {"two templates that instantiate each other",
         R"(<rootnode><templates><template id="A"><template:B/></template><template id="B"><template:A/></template>
            </templates><components><panel title="P"><template:A/></panel></components></rootnode>)",
         "Template instances nested deeper than 64 levels", "<template:"},
        {"a template whose body nests deeply, instantiating itself",
         "<rootnode><templates><template id=\"D\">" + Repeat("<if constant=\"1\">", 200) + "<template:D/>" +
             Repeat("</if>", 200) + "</template></templates><components><template:D/></components></rootnode>",
         "Description nested deeper than 512 levels", "<if>"},
        {"a billion passes",
         R"(<rootnode><components><for title="Huge" src="I" from="0" to="1000000000"><knob/></for></components></rootnode>)",
         "<for>: src makes 1000000001 passes", "<for title=\"Huge\">"},
        {"nested loops of a million passes",
         R"(<rootnode><components><for src="I" from="1" to="1000"><for title="Inner" src="J" from="1" to="1000"><knob/></for></for></components></rootnode>)",
         "The description expands to more than 100000 nodes", "<"},
        {"an array of a billion duplicates",
         R"(<rootnode><constants><string name="NUM" value=""/></constants>
            <components><array><replace src="NUM" from="0" to="1000000000"/><knob/></array></components></rootnode>)",
         "The array makes 1000000001 duplicates", "<replace>"},
        {"a loop of styles without end",
         R"(<rootnode><predefined-styles><for src="I" from="0" to="10" inc="4"><predefined-style title="s I"/></for>
            </predefined-styles><components/></rootnode>)",
         "<for>: src never reaches 10 from 0 by steps of 4", "<for>"},
        {"a loop that never moves",
         R"(<rootnode><components><for src="I" from="0" to="10" inc="0"><knob/></for></components></rootnode>)",
         "<for>: inc of src must be above 0, not 0", "<for>"},
        {"constants that double at every definition",
         R"(<rootnode syntax_version="2"><constants>)" + DoublingConstants() + "</constants><components/></rootnode>",
         "Constant substitution makes a text longer than 1048576 bytes", "<string name=\"V"},
        {"plain constants that double within one substitution",
         "<rootnode><constants>" + PlainChain() + R"(</constants><components><knob title="Qa!"/></components></rootnode>)",
         "Constant substitution makes a text longer than 1048576 bytes: \"Qa!\"", "<knob title=\"Qa!\">"},
        {"a deeply nested expression",
         R"(<rootnode><constants><double name="E" value=")" + std::string(200000, '(') + "1" + std::string(200000, ')') +
             R"("/></constants><components/></rootnode>)",
         "Expression nested deeper than 256 levels", "<double name=\"E\">"},
        {"elements nested a hundred thousand deep",
         "<rootnode><components>" + Repeat("<panel>", 100000) + Repeat("</panel>", 100000) + "</components></rootnode>",
         "nests its elements deeper than 256 levels", "hostile.xml"},
        {"a loop over an empty list", R"(<rootnode><components><for src="W" in=",,,"><knob/></for></components></rootnode>)",
         "<for>: in of src gives no value", "<for>"},
    };
    for (const HostileCase& c : cases) {
        Write("hostile.xml", c.description);
        RecordingBuilder builder;
        bool result = true;
        {
            const Watchdog watchdog(c.what);
            result = builder.BuildUIFromXML(Resource("hostile.xml"), nullptr);
        }
        EXPECT_FALSE(result) << c.what;
        const std::string& error = builder.GetLastError();
        EXPECT_THAT(error, HasSubstr("[XML] Error on parse file hostile.xml : ")) << c.what;
        EXPECT_THAT(error, HasSubstr(c.message)) << c.what;
        EXPECT_THAT(error, HasSubstr(c.node)) << c.what;
        // Nothing was built past the limits.
        EXPECT_LE(builder.components.size(), Volmane::JuceVolmaneLib::BasicShared::kMaxExpandedNodes) << c.what;
    }
}

TEST_F(HostileDescriptions, TheLimitsLeaveRoomForLargeEditors)
{
    // 3,000 components from nested loops, templates and styles build below every limit.
    Write("large.xml", R"(<rootnode syntax_version="2">
        <predefined-styles><predefined-style title="cell" width="10"/></predefined-styles>
        <templates><template id="Cell"><attribute type="index" name="n"/>
            <cell title="c${n}" predefined-style="cell"/></template></templates>
        <components><for src="R" from="1" to="30"><panel title="row ${R}">
            <for src="C" from="1" to="99"><template:Cell n="C"/></for></panel></for></components></rootnode>)");
    RecordingBuilder builder;
    EXPECT_TRUE(builder.BuildUIFromXML(Resource("large.xml"), nullptr)) << builder.GetLastError();
    EXPECT_EQ(builder.components.size(), 30u * 100u);
}
