#pragma once
// What application hosts the plug-in: a host code found from the host executable's name and
// path (a fixed table of rules, first match wins, case ignored), the coarser host family other
// code consults, and the wrappers recognised by the exact name a host context reports.
#include <cstdint>
#include <string>

namespace Volmane::WrapperLib {

// Host codes (display names in GetHostApplicationName).
enum HostCode : int32_t {
    eHostUnknown = 0,
    eHostLive6 = 1,
    eHostLive7 = 2,
    eHostLive8 = 3,
    eHostLive = 4,
    eHostAudition = 5,
    eHostPremiere = 6,
    eHostLogic = 7,
    eHostStandalone = 9,
    eHostBitwig = 10,
    eHostSonar8 = 11,
    eHostSonar = 12,
    eHostProTools = 13,
    eHostDigitalPerformer = 14,
    eHostFruityLoops = 15,
    eHostSamplitude = 17,
    eHostPyramix = 19,
    eHostReceptor = 20,
    eHostReaper = 21,
    eHostCubase4 = 22,
    eHostCubase5 = 23,
    eHostCubase5Bridged = 24,
    eHostCubase6 = 25,
    eHostCubase7 = 26,
    eHostCubase = 27,
    eHostNuendo = 31,
    eHostWavelab5 = 32,
    eHostWavelab6 = 33,
    eHostWavelab7 = 34,
    eHostWavelab8 = 35,
    eHostWavelab = 36,
    eHostSteinbergTestHost = 37,
    eHostStudioOne = 38,
    eHostTracktion3 = 39,
    eHostTracktion = 40,
    eHostVBVSTScanner = 42,
    eHostMixbus = 43,
    eHostReason = 44,
    eHostKompleteKontrol = 45,
    eHostMaschine = 46,
    eHostWaveform = 47,
};
inline constexpr int32_t kHostCodeCount = 48;

// The names wrappers report through the host context (compared whole, bytes and length).
inline constexpr const char* kAuWrapperHostName = "VST3-AU Wrapper";
inline constexpr const char* kVst2WrapperHostName = "VST2 Wrapper";
inline constexpr const char* kStandaloneHostName = "Standalone Volmane";
inline constexpr const char* kAaxModuleHostName = "Volmane AAX Wrapper";

// The rules applied to a given executable (file name and full path).
int32_t DetectHostApplication(const std::string& inFileName, const std::string& inFullPath);
// The rules applied to this process's executable.
int32_t DetectHostApplication();
// The file name of a path: the text after its last "/" (the whole path without one).
std::string HostFileNameOf(const std::string& inPath);

// The display name of a code; for code 0 the executable's file name.
std::string GetHostApplicationName(int32_t inHostCode);
std::string GetHostApplicationName(int32_t inHostCode, const std::string& inExecutableFileName);
// Codes 1 to 4.
bool IsKnownLiveHost(int32_t inHostCode);
// The family of a host code (0 for codes outside the table's groups).
int32_t GetHostFamily(int32_t inHostCode);

// The wrapper tests on a host name.
bool IsAuWrapperName(const std::string& inHostName);
bool IsVst2WrapperName(const std::string& inHostName);
bool IsStandaloneHostName(const std::string& inHostName);
bool IsAaxModuleHostName(const std::string& inHostName);
// None of the four.
bool IsDirectHostName(const std::string& inHostName);

} // namespace Volmane::WrapperLib
