#include "basictools/platform/Platform.h"

#include <dlfcn.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <x86intrin.h>

namespace Volmane::platform {

namespace {

std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* v = getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

std::string Home()
{
    return EnvOr("HOME", "");
}

std::string StripTrailingSlashes(std::string s)
{
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// $XDG_DESKTOP_DIR from the environment, else from ~/.config/user-dirs.dirs.
std::string DesktopFolder()
{
    const std::string home = Home();
    std::string v = EnvOr("XDG_DESKTOP_DIR", "");
    if (v.empty()) {
        std::ifstream dirs(EnvOr("XDG_CONFIG_HOME", home + "/.config") + "/user-dirs.dirs");
        std::string line;
        while (std::getline(dirs, line)) {
            const std::string key = "XDG_DESKTOP_DIR=";
            if (line.rfind(key, 0) != 0)
                continue;
            v = line.substr(key.size());
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                v = v.substr(1, v.size() - 2);
            const std::string homeVar = "$HOME";
            if (v.rfind(homeVar, 0) == 0)
                v = home + v.substr(homeVar.size());
        }
    }
    if (v.empty() && !home.empty())
        v = home + "/Desktop";
    return v;
}

} // namespace

bool GetKnownFolder(KnownFolder folder, std::string& out)
{
    const std::string home = Home();
    std::string result;
    switch (folder) {
    case KnownFolder::Desktop:
        result = DesktopFolder();
        break;
    case KnownFolder::Documents:
        result = home.empty() ? "" : home + "/Documents";
        break;
    case KnownFolder::RoamingAppData:
        result = EnvOr("XDG_CONFIG_HOME", home.empty() ? "" : home + "/.config");
        break;
    case KnownFolder::LocalAppData:
    case KnownFolder::ProgramData:
        result = EnvOr("XDG_DATA_HOME", home.empty() ? "" : home + "/.local/share");
        break;
    }
    if (result.empty())
        return false;
    out = StripTrailingSlashes(result);
    return true;
}

std::string GetDataDirs()
{
    return EnvOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
}

std::string GetModulePathOf(const void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || !*info.dli_fname)
        return GetExecutablePath();
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) == nullptr)
        return info.dli_fname;
    return resolved;
}

std::string GetExecutablePath()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return {};
    return std::string(buf, static_cast<size_t>(n));
}

void* LibraryOpen(const char* path, std::string& error)
{
    dlerror();
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = dlerror();
        error = e ? e : "unknown error";
    }
    return handle;
}

void* LibrarySymbol(void* handle, const char* name, std::string& error)
{
    dlerror();
    void* sym = dlsym(handle, name);
    if (const char* e = dlerror()) {
        error = e;
        return nullptr;
    }
    return sym;
}

void LibraryClose(void* handle)
{
    if (handle)
        dlclose(handle);
}

std::string SharedLibraryFileName(std::string_view name)
{
    std::string n(name);
    const auto slash = n.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : n.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? n : n.substr(slash + 1);
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".dll") == 0)
        base.resize(base.size() - 4);
    if (base == "libsndfile-2" || base == "libsndfile-1" || base == "libsndfile" || base == "sndfile")
        return folder + "libsndfile.so.1";
    if (base == "sqlite" || base == "sqlite3" || base == "libsqlite3")
        return folder + "libsqlite3.so.0";
    if (base.rfind("lib", 0) == 0 && base.find(".so") != std::string::npos)
        return folder + base;
    return folder + "lib" + base + ".so";
}

void SetThreadName(std::string_view name)
{
    // The kernel keeps at most 15 bytes; cut without splitting a UTF-8 sequence.
    size_t len = name.size() < 15 ? name.size() : 15;
    if (len < name.size())
        while (len > 0 && (static_cast<unsigned char>(name[len]) & 0xC0) == 0x80)
            --len;
    char buf[16];
    std::memcpy(buf, name.data(), len);
    buf[len] = 0;
    pthread_setname_np(pthread_self(), buf);
}

std::string GetThreadName()
{
    char buf[16] = {};
    pthread_getname_np(pthread_self(), buf, sizeof(buf));
    return buf;
}

int32_t CurrentThreadId()
{
    return static_cast<int32_t>(syscall(SYS_gettid));
}

int64_t SystemTimeTicks()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100;
}

int64_t MonotonicNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

uint64_t ReadTickCounter()
{
    return __rdtsc();
}

bool ConsoleIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

void ConsoleWrite(std::string_view text)
{
    fwrite(text.data(), 1, text.size(), stderr);
    fflush(stderr);
}

} // namespace Volmane::platform
