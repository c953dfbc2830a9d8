#pragma once
// The MIDI-output helper library "Sendrel": nine C entry points that let several clients share
// the system's MIDI output ports, one of them at a time speaking when a client locks a port.
//
// Ports 0 to n-1 are the system's MIDI outputs, as JUCE lists them. When the environment variable
// VOLMANE_SENDREL_RECORD names a file at the library's first use, port SENDREL_RECORDING_PORT is
// a recording port that appends every message sent to it to that file, one line of hexadecimal
// bytes per message (tests read what was sent there).
//
// A client opens a port with a callback and gets a handle; the callback is told, with true or
// false, whether the client may speak whenever that changes (the port was locked by another
// client, or unlocked). Every entry point is thread-safe; callbacks run on the calling thread,
// outside the library's lock.
#include <cstdint>

#define SENDREL_EXPORT extern "C" __attribute__((visibility("default")))

#define SENDREL_RECORDING_PORT 255

typedef void (*SendrelNotificationCallback)(void* inUserData, bool inFlag);

// A handle of 0 or more for the client, or -1 when the port does not exist or cannot be opened.
SENDREL_EXPORT int SendrelOutput_OpenPort(int inPort, SendrelNotificationCallback inCallback, void* inUserData);
SENDREL_EXPORT bool SendrelOutput_ClosePort(int inPort, int inHandle);
// True while any client has the port open.
SENDREL_EXPORT bool SendrelOutput_IsPortOpened(int inPort);
// Sends one message (a channel message or a system-exclusive block) when the client may speak.
SENDREL_EXPORT bool SendrelOutput_SendDataNowToPort(int inPort, int inHandle, const unsigned char* inData, int inSize);
// The client stops speaking: a lock it holds is released and the other clients are told.
SENDREL_EXPORT bool SendrelOutput_SendSoftDisconnect(int inPort, int inHandle);
// The port is open for the client and not locked by another one.
SENDREL_EXPORT bool SendrelOutput_CanSpeak(int inPort, int inHandle);
// 0 unlocked, 1 locked by this client, 2 locked by another client, -1 unknown port or client.
SENDREL_EXPORT int SendrelOutput_GetLockState(int inPort, int inHandle);
SENDREL_EXPORT bool SendrelOutput_LockPort(int inPort, int inHandle);
SENDREL_EXPORT bool SendrelOutput_UnlockPort(int inPort, int inHandle);
