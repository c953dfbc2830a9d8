// The processor descriptor list: positions, lookups and its dump.
#include "ManagerTestSupport.h"

#include "testsupport/LogCapture.h"

#include <gtest/gtest.h>

using namespace Volmane::WrapperLib;

namespace {

TEST(ProcessorDescriptors, EntriesTakeConsecutivePositionsAndEmptyTextsAreRefused)
{
    testsupport::LogCapture log;
    FreshDescriptors descriptors;
    EXPECT_EQ(descriptors->ToString(), "");
    EXPECT_TRUE(descriptors->AddDescriptor("libA.so", "A", true));
    EXPECT_FALSE(descriptors->AddDescriptor("", "B", false));
    EXPECT_FALSE(descriptors->AddDescriptor("libB.so", "", false));
    EXPECT_EQ(log.With("empty id or type of descriptor").size(), 2u);
    EXPECT_TRUE(descriptors->AddDescriptor("libB.so", "B", false));
    EXPECT_TRUE(descriptors->AddDescriptor("libC.so", "C", false));
    EXPECT_EQ(descriptors->GetDescriptor("C").mProcessorId, 2);
    EXPECT_EQ(descriptors->GetDescriptor("A").mIsMain, 1);
    EXPECT_EQ(descriptors->ToString(), "ProcessorDescriptor idx0 Type:libA.so Name:A Id:0\n"
                                       "ProcessorDescriptor idx1 Type:libB.so Name:B Id:1\n"
                                       "ProcessorDescriptor idx2 Type:libC.so Name:C Id:2\n");
}

TEST(ProcessorDescriptors, FailedLookupsAnswerTheDefaultEntry)
{
    testsupport::LogCapture log;
    FreshDescriptors descriptors;
    descriptors->AddDescriptor("libA.so", "Engine", false);
    const ProcessorDescriptor& byName = descriptors->GetDescriptor("engine");
    EXPECT_EQ(byName.mProcessorId, -1);
    EXPECT_TRUE(byName.mProcessorInstanceName.empty());
    EXPECT_EQ(log.With("ProcessorDescriptors: processor not found: engine").size(), 1u);
    EXPECT_EQ(descriptors->GetDescriptorByIndex(1).mProcessorId, -1);
    EXPECT_EQ(descriptors->GetDescriptorByIndex(-1).mProcessorId, -1);
    EXPECT_EQ(log.With("parameter not found").size(), 2u);
    EXPECT_EQ(descriptors->FindMainDescriptor(), nullptr);
}

} // namespace
