#pragma once
// The product's plug-in object: the framework's BaseController with the product's own
// user-interface builder for each processor slot.
#include "wrapperlib/src/VST3/BaseController.h"

namespace Volmane::HalvernV {

class HalvernVController : public WrapperLib::BaseController {
public:
    HalvernVController() = default;

protected:
    // The instrument's views (patch cables, gravity modulator) join the plug-in layer's in the
    // product's builder; the builder comes with the editor.
    void CreateSlotUIBuilder(int32_t inSlot, const std::string& inInstrumentName) override;
};

} // namespace Volmane::HalvernV
