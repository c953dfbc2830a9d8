#include "jucevolmanelib/src/testtools/JuceTestEnvironment.h"

#include <gtest/gtest.h>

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
