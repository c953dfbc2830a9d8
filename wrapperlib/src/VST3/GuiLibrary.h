#pragma once
// The GUI framework (JUCE) inside the plug-in module: one copy per module, shared by every
// plug-in object of the module, whatever the host does with its own threads.
//
// The first user (a plug-in object, later an editor view) initialises the framework and starts
// the module's private message thread; the last one stops that thread, makes its own thread the
// message thread and shuts the framework down. The private thread runs the framework's
// message loop: it polls the descriptors the framework registered (its message queue, the X
// connection once windows exist) and dispatches them. A host that offers its own run loop to an
// editor will later take the loop over; until then, and in hosts without one, everything the
// system runs "on the message thread" runs on the private thread.
//
// Host calls arrive on the host's threads. The plug-in object runs the controller's part of a
// host call on the message thread with CallOnMessageThread, which waits for it: the controller's
// objects are then only ever touched by one thread.
#include <cstdint>
#include <functional>
#include <string>

namespace Volmane::WrapperLib {

class GuiLibrary {
public:
    // Holds the framework while it lives (a plug-in object's first base, a view).
    class User {
    public:
        User() { Acquire(); }
        ~User() { Release(); }
        User(const User&) = delete;
        User& operator=(const User&) = delete;
    };

    // Counted under a process-wide lock; the first initialises, the last shuts down.
    static void Acquire();
    static void Release();
    static int32_t GetUserCount();

    // Whether the calling thread is the framework's message thread; true when the framework
    // is not running (nothing else could run the work).
    static bool IsMessageThread();
    // Whether the private message thread runs the loop now.
    static bool HasPrivateThread();

    // Runs the function on the message thread and waits until it returned: at once when the
    // caller is the message thread or the framework is not running. The function must not
    // throw (its exceptions are caught, logged under "internal" and dropped) and must not wait
    // for the calling thread.
    static void CallOnMessageThread(const std::function<void()>& inFunction);

    // The list of plug-in objects that registered as running instances of the GUI (its
    // initialize); logs the framework's start and stop as the system always has, and destroys
    // the look-and-feel and image singletons when the last instance leaves.
    static void RegisterRunningInstance(const void* inInstance);
    static void ReleaseRunningInstance(const void* inInstance);
    static int32_t GetRunningInstanceCount();
};

} // namespace Volmane::WrapperLib
