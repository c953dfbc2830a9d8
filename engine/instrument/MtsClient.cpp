#include "engine/instrument/MtsClient.h"

#include <cmath>
#include <dlfcn.h>

namespace Volmane::HalvernEngine {

namespace {

template <typename Function>
Function LookUp(void* inLibrary, const char* inName) noexcept
{
    dlerror(); // clear a previous error so that a null symbol is told from a failure
    void* symbol = dlsym(inLibrary, inName);
    return dlerror() == nullptr ? reinterpret_cast<Function>(symbol) : nullptr;
}

bool IsKey(int32_t inKey) noexcept
{
    return inKey >= 0 && inKey <= 127;
}

bool IsChannel(int32_t inChannel) noexcept
{
    return inChannel >= 0 && inChannel <= 15;
}

} // namespace

MtsClient::MtsClient(const char* inLibraryPath)
{
    if (inLibraryPath == nullptr || *inLibraryPath == '\0') {
        return;
    }
    mLibrary = dlopen(inLibraryPath, RTLD_NOW | RTLD_LOCAL);
    if (mLibrary == nullptr) {
        return;
    }
    mRegisterClient = LookUp<VoidFunction>(mLibrary, "MTS_RegisterClient");
    mDeregisterClient = LookUp<VoidFunction>(mLibrary, "MTS_DeregisterClient");
    if (mRegisterClient == nullptr || mDeregisterClient == nullptr) {
        // Not a usable tuning library: behave as if there were none.
        dlclose(mLibrary);
        mLibrary = nullptr;
        mRegisterClient = nullptr;
        mDeregisterClient = nullptr;
        return;
    }
    mHasMaster = LookUp<BoolFunction>(mLibrary, "MTS_HasMaster");
    mShouldFilterNote = LookUp<NoteQueryFunction>(mLibrary, "MTS_ShouldFilterNote");
    mShouldFilterNoteMultiChannel = LookUp<NoteQueryFunction>(mLibrary, "MTS_ShouldFilterNoteMultiChannel");
    mGetTuning = LookUp<TableFunction>(mLibrary, "MTS_GetTuning");
    mGetMultiChannelTuning = LookUp<ChannelTableFunction>(mLibrary, "MTS_GetMultiChannelTuning");
    mUseMultiChannelTuning = LookUp<ChannelQueryFunction>(mLibrary, "MTS_UseMultiChannelTuning");
    mRegisterClient();
}

MtsClient::~MtsClient()
{
    if (mLibrary == nullptr) {
        return;
    }
    mDeregisterClient();
    dlclose(mLibrary);
}

bool MtsClient::HasMaster() const noexcept
{
    return mLibrary != nullptr && mHasMaster != nullptr && mHasMaster();
}

double MtsClient::RetuningInSemitones(int32_t inKey, int32_t inChannel) const noexcept
{
    if (!IsKey(inKey) || !HasMaster()) {
        return 0.0;
    }
    const double* table = nullptr;
    if (IsChannel(inChannel) && mUseMultiChannelTuning != nullptr && mGetMultiChannelTuning != nullptr &&
        mUseMultiChannelTuning(static_cast<char>(inChannel))) {
        table = mGetMultiChannelTuning(static_cast<char>(inChannel));
    }
    if (table == nullptr && mGetTuning != nullptr) {
        table = mGetTuning();
    }
    if (table == nullptr) {
        return 0.0;
    }
    const double frequency = table[inKey];
    if (!std::isfinite(frequency) || frequency <= 0.0) {
        return 0.0;
    }
    // Equal temperament at A4 = 440 Hz is the reference the retuning is measured from.
    const double reference = 440.0 * std::exp2((inKey - 69) / 12.0);
    const double semitones = 12.0 * std::log2(frequency / reference);
    return std::isfinite(semitones) ? semitones : 0.0;
}

bool MtsClient::ShouldFilterNote(int32_t inKey, int32_t inChannel) const noexcept
{
    if (!IsKey(inKey) || !HasMaster()) {
        return false;
    }
    if (IsChannel(inChannel) && mShouldFilterNoteMultiChannel != nullptr) {
        return mShouldFilterNoteMultiChannel(static_cast<char>(inKey), static_cast<char>(inChannel));
    }
    if (mShouldFilterNote != nullptr) {
        return mShouldFilterNote(static_cast<char>(inKey), static_cast<char>(inChannel));
    }
    return false;
}

} // namespace Volmane::HalvernEngine
