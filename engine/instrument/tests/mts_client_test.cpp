// The tuning client against a missing library and against a stand-in library that plays the
// tuning master.

#include "engine/instrument/MtsClient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>

using Volmane::HalvernEngine::MtsClient;

namespace {

TEST(MtsClient, WithoutLibraryNothingIsRetunedOrFiltered)
{
    for (const char* path : {"/nonexistent/libMTS.so", ""}) {
        MtsClient client(path);
        EXPECT_FALSE(client.IsLibraryLoaded());
        EXPECT_FALSE(client.HasMaster());
        EXPECT_EQ(client.RetuningInSemitones(60, 0), 0.0);
        EXPECT_FALSE(client.ShouldFilterNote(60, 0));
    }
}

TEST(MtsClient, DefaultPlaceIsTheDocumentedOne)
{
    EXPECT_STREQ(MtsClient::kLibraryPath, "/usr/local/lib/libMTS.so");
    MtsClient client; // present or not, it must answer sanely
    if (!client.IsLibraryLoaded()) {
        EXPECT_FALSE(client.HasMaster());
        EXPECT_EQ(client.RetuningInSemitones(69, 0), 0.0);
    }
}

TEST(MtsClient, LibraryWithoutEntryPointsCountsAsAbsent)
{
    // The C library is loadable but has no tuning entry points.
    MtsClient client("libc.so.6");
    EXPECT_FALSE(client.IsLibraryLoaded());
    EXPECT_FALSE(client.HasMaster());
}

class FakeLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        mHandle = dlopen(VOLMANE_FAKE_MTS_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(mHandle, nullptr) << dlerror();
        mRegistered = reinterpret_cast<int (*)()>(dlsym(mHandle, "FakeMts_GetRegisteredCount"));
        mSetMaster = reinterpret_cast<void (*)(bool)>(dlsym(mHandle, "FakeMts_SetMaster"));
        mSetFrequency = reinterpret_cast<void (*)(int, double)>(dlsym(mHandle, "FakeMts_SetFrequency"));
        mSetFiltered = reinterpret_cast<void (*)(int, bool)>(dlsym(mHandle, "FakeMts_SetFiltered"));
        ASSERT_TRUE(mRegistered && mSetMaster && mSetFrequency && mSetFiltered);
        mSetMaster(false);
    }
    void TearDown() override
    {
        if (mHandle) {
            dlclose(mHandle);
        }
    }

    void* mHandle = nullptr;
    int (*mRegistered)() = nullptr;
    void (*mSetMaster)(bool) = nullptr;
    void (*mSetFrequency)(int, double) = nullptr;
    void (*mSetFiltered)(int, bool) = nullptr;
};

TEST_F(FakeLibrary, RegistersForItsLifetime)
{
    const int before = mRegistered();
    {
        MtsClient client(VOLMANE_FAKE_MTS_PATH);
        EXPECT_TRUE(client.IsLibraryLoaded());
        EXPECT_EQ(mRegistered(), before + 1);
    }
    EXPECT_EQ(mRegistered(), before);
}

TEST_F(FakeLibrary, AnswersFollowTheMaster)
{
    MtsClient client(VOLMANE_FAKE_MTS_PATH);
    mSetFrequency(60, 261.6255653005986 * std::exp2(0.5 / 12.0)); // a quarter tone up
    mSetFiltered(61, true);

    // No master connected: nothing is retuned or filtered even though the tables say so.
    EXPECT_FALSE(client.HasMaster());
    EXPECT_EQ(client.RetuningInSemitones(60, 0), 0.0);
    EXPECT_FALSE(client.ShouldFilterNote(61, 0));

    mSetMaster(true);
    EXPECT_TRUE(client.HasMaster());
    EXPECT_NEAR(client.RetuningInSemitones(60, 0), 0.5, 1e-9);
    EXPECT_NEAR(client.RetuningInSemitones(69, 3), 0.0, 1e-9);
    EXPECT_TRUE(client.ShouldFilterNote(61, 0));
    EXPECT_FALSE(client.ShouldFilterNote(62, 0));
    // Keys outside the MIDI range are never looked up.
    EXPECT_EQ(client.RetuningInSemitones(128, 0), 0.0);
    EXPECT_EQ(client.RetuningInSemitones(-1, 0), 0.0);
    EXPECT_FALSE(client.ShouldFilterNote(200, 0));

    // A broken table entry gives no retuning rather than NaN.
    mSetFrequency(64, 0.0);
    EXPECT_EQ(client.RetuningInSemitones(64, 0), 0.0);

    mSetFiltered(61, false);
    mSetFrequency(60, 261.6255653005986);
    mSetMaster(false);
}

} // namespace
