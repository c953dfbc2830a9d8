#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

// Process-wide (per module) singleton: created on first use under a mutex, never locks after.
template <class T>
class CSingleton {
public:
    virtual ~CSingleton() = default;

    static T* GetInstance()
    {
        if (!s_created.load(std::memory_order_acquire)) {
            std::lock_guard<std::mutex> lock(s_mutex);
            if (!s_created.load(std::memory_order_relaxed)) {
                T* fresh = new T();
                T* old = s_instance;
                s_instance = fresh;
                delete old;
                s_created.store(true, std::memory_order_release);
            }
        }
        return s_instance;
    }

    static void DestroyInstance()
    {
        if (s_created.load(std::memory_order_acquire)) {
            std::lock_guard<std::mutex> lock(s_mutex);
            if (s_created.load(std::memory_order_relaxed)) {
                T* old = s_instance;
                s_instance = nullptr;
                delete old;
                s_created.store(false, std::memory_order_release);
            }
        }
    }

    static bool IsCreated() { return s_created.load(std::memory_order_acquire); }

private:
    static inline T* s_instance = nullptr;
    static inline std::mutex s_mutex;
    static inline std::atomic<bool> s_created{false};
};

// Singleton whose life follows the Ref objects that hold it: the first Ref creates it,
// the last one destroys it.
template <class T>
class CRefCountedSingleton : public CSingleton<T> {
public:
    class Ref {
    public:
        Ref()
        {
            std::lock_guard<std::mutex> lock(s_refMutex);
            if (s_refCount++ == 0)
                CSingleton<T>::GetInstance();
        }
        virtual ~Ref()
        {
            std::lock_guard<std::mutex> lock(s_refMutex);
            if (s_refCount-- == 1 && CSingleton<T>::IsCreated())
                CSingleton<T>::DestroyInstance();
        }
        Ref(const Ref&) : Ref() {}
        Ref& operator=(const Ref&) { return *this; }
    };

    static int64_t GetRefCount()
    {
        std::lock_guard<std::mutex> lock(s_refMutex);
        return s_refCount;
    }

private:
    static inline int64_t s_refCount = 0;
    static inline std::mutex s_refMutex;
};
