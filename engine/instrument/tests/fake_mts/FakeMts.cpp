// A stand-in for the MTS-ESP tuning library with the entry points the client binds, plus
// control functions through which a test plays the tuning master.

#include <cmath>

namespace {

int gRegistered = 0;
bool gHasMaster = false;
bool gFiltered[128] = {};
double gTuning[128] = {};
bool gTuningReady = false;

void EnsureTuning()
{
    if (!gTuningReady) {
        for (int key = 0; key < 128; ++key) {
            gTuning[key] = 440.0 * std::exp2((key - 69) / 12.0);
        }
        gTuningReady = true;
    }
}

} // namespace

#define FAKE_MTS_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_MTS_EXPORT void MTS_RegisterClient()
{
    ++gRegistered;
}

FAKE_MTS_EXPORT void MTS_DeregisterClient()
{
    --gRegistered;
}

FAKE_MTS_EXPORT bool MTS_HasMaster()
{
    return gHasMaster;
}

FAKE_MTS_EXPORT bool MTS_ShouldFilterNote(char inNote, char)
{
    const int key = static_cast<unsigned char>(inNote);
    return key < 128 && gFiltered[key];
}

FAKE_MTS_EXPORT const double* MTS_GetTuning()
{
    EnsureTuning();
    return gTuning;
}

FAKE_MTS_EXPORT int FakeMts_GetRegisteredCount()
{
    return gRegistered;
}

FAKE_MTS_EXPORT void FakeMts_SetMaster(bool inHasMaster)
{
    gHasMaster = inHasMaster;
}

FAKE_MTS_EXPORT void FakeMts_SetFrequency(int inKey, double inFrequency)
{
    EnsureTuning();
    gTuning[inKey] = inFrequency;
}

FAKE_MTS_EXPORT void FakeMts_SetFiltered(int inKey, bool inFiltered)
{
    gFiltered[inKey] = inFiltered;
}
