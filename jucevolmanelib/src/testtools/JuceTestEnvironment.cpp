#include "jucevolmanelib/src/testtools/JuceTestEnvironment.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace juce {
// JUCE's Linux dispatch of one message of the message thread's queue (what its dispatch loop
// runs); false when none was waiting and inReturnIfNoPendingMessages is set.
bool dispatchNextMessageOnSystemQueue(bool inReturnIfNoPendingMessages);
} // namespace juce

namespace Volmane::JuceVolmaneLib::TestTools {

namespace {

class JuceGuiEnvironment : public testing::Environment {
public:
    void TearDown() override { juce::shutdownJuce_GUI(); }
};

} // namespace

void EnsureJuceGui()
{
    static const bool initialised = [] {
        juce::initialiseJuce_GUI();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        testing::AddGlobalTestEnvironment(new JuceGuiEnvironment());
        return true;
    }();
    (void) initialised;
}

bool PumpMessagesUntil(const std::function<bool()>& inCondition, int inTimeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(inTimeoutMs);
    while (!inCondition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Nothing waiting yet (a timer has not fired): poll again shortly.
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void PumpPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue(true)) {
    }
}

AssertionLog::AssertionLog() : mPrevious(juce::Logger::getCurrentLogger())
{
    juce::Logger::setCurrentLogger(this);
}

AssertionLog::~AssertionLog()
{
    juce::Logger::setCurrentLogger(mPrevious);
}

std::vector<std::string> AssertionLog::Failures() const
{
    std::vector<std::string> found;
    for (const std::string& line : mLines)
        if (line.find("JUCE Assertion failure") != std::string::npos)
            found.push_back(line);
    return found;
}

std::vector<std::string> AssertionLog::Lines() const
{
    return mLines;
}

void AssertionLog::logMessage(const juce::String& inMessage)
{
    mLines.push_back(inMessage.toStdString());
}

} // namespace Volmane::JuceVolmaneLib::TestTools
