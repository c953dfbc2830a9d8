#pragma once
// The framework's GUI side for tests, without any X server: EnsureJuceGui makes the calling
// thread the message thread once per test process (fonts, images, components, look-and-feels
// all need it) and shuts the framework down when the tests end. AssertionLog collects the
// framework's assertion failures while it lives (they are logged only in builds with
// JUCE_LOG_ASSERTIONS, the test builds).
#include <functional>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Volmane::JuceVolmaneLib::TestTools {

void EnsureJuceGui();

// Runs the messages waiting on the message thread (the calling thread, after EnsureJuceGui)
// until the condition holds; false when it still does not after inTimeoutMs (a hang guard, not
// a wait). JUCE's own dispatch of one system message at a time, as its dispatch loop does.
bool PumpMessagesUntil(const std::function<bool()>& inCondition, int inTimeoutMs = 10000);
// Runs every message already waiting, then returns.
void PumpPendingMessages();

class AssertionLog : public juce::Logger {
public:
    AssertionLog();
    ~AssertionLog() override;
    AssertionLog(const AssertionLog&) = delete;
    AssertionLog& operator=(const AssertionLog&) = delete;

    // "JUCE Assertion failure in <file>:<line>" lines seen so far.
    std::vector<std::string> Failures() const;
    // Every line the framework logged meanwhile.
    std::vector<std::string> Lines() const;

protected:
    void logMessage(const juce::String& inMessage) override;

private:
    juce::Logger* mPrevious;
    std::vector<std::string> mLines;
};

} // namespace Volmane::JuceVolmaneLib::TestTools
