#pragma once
// The Linux layer under the tool library: known folders, module paths, dynamic libraries,
// thread names and ids, console and time.
#include <cstdint>
#include <string>
#include <string_view>

namespace Volmane::platform {

enum class KnownFolder {
    Desktop,        // $XDG_DESKTOP_DIR (xdg-user-dirs), else ~/Desktop
    Documents,      // ~/Documents
    RoamingAppData, // $XDG_CONFIG_HOME, else ~/.config
    LocalAppData,   // $XDG_DATA_HOME, else ~/.local/share
    ProgramData,    // machine-wide data: what the system writes goes to $XDG_DATA_HOME
};

// The folder's path without a trailing slash; false when it cannot be determined.
bool GetKnownFolder(KnownFolder folder, std::string& out);

// Folders of $XDG_DATA_DIRS (default /usr/local/share:/usr/share), in order.
std::string GetDataDirs();

// Absolute, resolved path of the module (executable or shared library) that holds the
// given address; empty when unknown.
std::string GetModulePathOf(const void* address);

// The host process's executable.
std::string GetExecutablePath();

// Dynamic libraries. Open answers null and fills error with the loader's text on failure.
void* LibraryOpen(const char* path, std::string& error);
void* LibrarySymbol(void* handle, const char* name, std::string& error);
void LibraryClose(void* handle);

// Linux library file name for a library the system names like a Windows one:
// "libsndfile-2" -> "libsndfile.so.1", "sqlite" -> "libsqlite3.so.0"; names that already
// look like a Linux library ("lib*.so*") are returned unchanged, others become "lib<name>.so".
std::string SharedLibraryFileName(std::string_view name);

// Names the calling thread; names over 15 bytes are cut (on a UTF-8 character boundary).
void SetThreadName(std::string_view name);
std::string GetThreadName();
// The kernel's id of the calling thread.
int32_t CurrentThreadId();

// Wall clock in 100 ns ticks since 1970-01-01 UTC.
int64_t SystemTimeTicks();
// Monotonic clock in nanoseconds.
int64_t MonotonicNanoseconds();
// Processor tick counter (time-stamp counter where available).
uint64_t ReadTickCounter();

// Console: on Linux the console is the standard error stream of the process.
bool ConsoleIsTerminal();
void ConsoleWrite(std::string_view text);

} // namespace Volmane::platform
