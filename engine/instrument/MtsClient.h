#pragma once
// Client of the MTS-ESP microtuning system. The tuning library is loaded at run time from its
// documented place; without it (or without a connected tuning master) no note is retuned and
// none is filtered.
//
// The instrument creates one client per instance: the client registers with the library when
// it is built and deregisters when it is destroyed. The queries are called from the audio
// thread: they read the library's shared tables and never allocate, lock or throw.

#include <cstdint>

namespace Volmane::HalvernEngine {

class MtsClient {
public:
    static constexpr const char* kLibraryPath = "/usr/local/lib/libMTS.so";

    // Loads the library at inLibraryPath (the documented place unless a caller names another
    // file) and registers this client with it. A missing library, or one without the
    // registration entry points, leaves the client without a library.
    explicit MtsClient(const char* inLibraryPath = kLibraryPath);
    // Deregisters from the library, when one is loaded, and frees it.
    ~MtsClient();
    MtsClient(const MtsClient&) = delete;
    MtsClient& operator=(const MtsClient&) = delete;

    bool IsLibraryLoaded() const noexcept { return mLibrary != nullptr; }
    // True when the library reports a connected tuning master.
    bool HasMaster() const noexcept;
    // Retuning of a MIDI key (0..127) on a MIDI channel (0..15, or -1 for none) in semitones,
    // to be added to the key number; 0 without a master or for keys outside 0..127.
    double RetuningInSemitones(int32_t inKey, int32_t inChannel) const noexcept;
    // True when the tuning master asks to ignore the note; false without a master.
    bool ShouldFilterNote(int32_t inKey, int32_t inChannel) const noexcept;

private:
    using VoidFunction = void (*)();
    using BoolFunction = bool (*)();
    using NoteQueryFunction = bool (*)(char, char);
    using TableFunction = const double* (*)();
    using ChannelTableFunction = const double* (*)(char);
    using ChannelQueryFunction = bool (*)(char);

    void* mLibrary = nullptr;
    VoidFunction mRegisterClient = nullptr;
    VoidFunction mDeregisterClient = nullptr;
    BoolFunction mHasMaster = nullptr;
    NoteQueryFunction mShouldFilterNote = nullptr;
    NoteQueryFunction mShouldFilterNoteMultiChannel = nullptr;
    TableFunction mGetTuning = nullptr;
    ChannelTableFunction mGetMultiChannelTuning = nullptr;
    ChannelQueryFunction mUseMultiChannelTuning = nullptr;
};

} // namespace Volmane::HalvernEngine
