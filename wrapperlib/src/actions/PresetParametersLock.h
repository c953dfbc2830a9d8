#pragma once
// "preset_parameters_lock": keeps chosen parameters out of preset changes. While its lock
// parameter is on (above 0.5), the listed parameters keep, after every preset load into their
// slot, the values the user last gave them: the lock remembers their values as they change
// outside preset loading, takes a fresh snapshot whenever the lock parameter changes, and
// when a preset load completes writes the remembered values back (RestoreLockedValues) and
// tells the preset manager, which then marks the preset modified.
//
//   <preset_parameters_lock lock="KeepArp"><param name="ArpRate"/><param name="Pattern"/></preset_parameters_lock>
//
// Notifications may come on any thread; the remembered values are guarded by the lock's own
// mutex.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <tsl/robin_map.h>

#include "wrapperlib/src/actions/IParamAction.h"

namespace Volmane::WrapperLib {

class IActionHost;
class IParamManager;
struct ActionCreateArgs;

class PresetParametersLock : public IParamAction {
public:
    using LockedFloats = tsl::robin_map<uint32_t, float>;
    using LockedData = tsl::robin_map<uint32_t, std::vector<uint8_t>>;

    // Throws CException: "[PresetParametersLock] Lock parameter not found", "[PresetParametersLock]
    // Lockable parameter not found: " + name, "Attribute (lock) required not defined",
    // "Attribute (name) required not defined".
    static std::unique_ptr<PresetParametersLock> Create(const ActionCreateArgs& inArgs);

    // Registers on every locked parameter, floats first, then the lock parameter.
    PresetParametersLock(uint32_t inLockParamId, LockedFloats inFloats, LockedData inData, IParamManager* inController,
                         IActionHost* inHost);
    ~PresetParametersLock() override;

    void ParamChangedNotification(uint32_t inParamId, const ParamValue& inValue, int32_t inOrigin) override;
    // With the lock on, writes back every remembered value that differs from the current one
    // (change source 4) and reports each as an edit to the preset manager; true when something
    // was written.
    bool RestoreLockedValues();

    uint32_t GetLockParamId() const { return mLockParamId; }
    LockedFloats GetLockedFloats() const;
    LockedData GetLockedData() const;

private:
    uint32_t mLockParamId;
    LockedFloats mLockedFloats;
    LockedData mLockedData;
    IParamManager* mController;
    IActionHost* mHost;
    mutable std::mutex mMutex;
};

} // namespace Volmane::WrapperLib
