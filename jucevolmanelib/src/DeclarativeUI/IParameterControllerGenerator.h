#pragma once
// The maker of the parameter controllers of views and actions: the GUI builder implements it,
// and the controller layer supplies the controllers it makes. A caller owns every controller it
// is given.
#include <cstdint>

#include "jucevolmanelib/src/DeclarativeUI/IParameterController.h"

namespace Volmane::JuceVolmaneLib {

class IPresetManager;

namespace DeclarativeUI {

class IViewControlled;
class SmartComponent;

class IParameterControllerGenerator {
public:
    virtual ~IParameterControllerGenerator() = default;
    // A new controller bound to the parameter id, for the view of that component (both may be
    // none: actions make controllers only to read a parameter's name or items).
    virtual IParameterController* CreateParameterController(int32_t inParamId, SmartComponent* inComponent,
                                                             IViewControlled* inView) = 0;
    // Re-targets an existing controller to another parameter id (-1 detaches it).
    virtual void ChangeParameterIndex(IParameterController* inController, int32_t inParamId) = 0;
    // A developer dump of the parameter descriptions; nothing by default.
    virtual void DumpParameterInfos(bool /*inFlag*/) {}
    // The preset manager the builder was made with, or none.
    virtual IPresetManager* GetPresetManager() const = 0;
};

} // namespace DeclarativeUI
} // namespace Volmane::JuceVolmaneLib
