#include "basictools/MultiThreadLoader.h"

#include <atomic>
#include <exception>
#include <map>
#include <mutex>

#include "basictools/CLog.h"

namespace Volmane {

namespace {

struct LoaderEntry {
    std::mutex mutex;
    // Written under the entry's mutex, read by status queries without it, so a query
    // never waits for a reading (a reading that itself queries or loads would otherwise
    // deadlock against a query holding the registry lock).
    std::atomic<int32_t> state{MultiThreadLoader::NOT_LOADED};
};

// Entries live until the module unloads; a path that failed stays failed. Node-based, so
// an entry's address stays valid while other paths are added. Lock order: the registry
// lock first, an entry's mutex second.
std::map<std::string, LoaderEntry, std::less<>> LOADER_REGISTRY;
std::mutex LOADER_REGISTRY_LOCK;

} // namespace

MultiThreadLoader::~MultiThreadLoader() = default;

int32_t MultiThreadLoader::Load(const std::string& inPath, void* inContext)
{
    std::unique_lock<std::mutex> registryLock(LOADER_REGISTRY_LOCK);
    LoaderEntry& entry = LOADER_REGISTRY.try_emplace(inPath).first->second;
    std::lock_guard<std::mutex> entryLock(entry.mutex);
    registryLock.unlock();

    if (entry.state.load(std::memory_order_relaxed) == NOT_LOADED) {
        mPath = inPath;
        int32_t state = LOAD_FAILED;
        try {
            state = ReadContent(inContext);
        } catch (const std::exception& e) {
            VLOG("description", LOG_ERROR, "[XML] Error on parse file " << inPath << " : " << e.what());
            state = LOAD_FAILED;
        } catch (...) {
            VLOG("description", LOG_ERROR, "[XML] Error on parse file " << inPath);
            state = LOAD_FAILED;
        }
        entry.state.store(state, std::memory_order_release);
    }
    return entry.state.load(std::memory_order_relaxed);
}

int32_t MultiThreadLoader::GetLoadState(const std::string& inPath)
{
    std::lock_guard<std::mutex> registryLock(LOADER_REGISTRY_LOCK);
    const auto it = LOADER_REGISTRY.find(inPath);
    return it == LOADER_REGISTRY.end() ? NOT_LOADED : it->second.state.load(std::memory_order_acquire);
}

} // namespace Volmane
