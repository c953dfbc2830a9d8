// The plug-in object follows its program lists through the framework's update handler; it must
// leave no dependency behind when it ends or terminates, or the handler would call the dead
// object for whatever object is made later at a list's address.
#include <gtest/gtest.h>

#include <base/source/updatehandler.h>
#include <public.sdk/source/vst/vsteditcontroller.h>

#include "wrapperlib/src/VST3/BaseController.h"

using namespace Volmane::WrapperLib;
using namespace Steinberg;

namespace {

class Controller : public BaseController {};

size_t Dependencies()
{
    return UpdateHandler::instance()->countDependencies();
}

Vst::ProgramList* NewList(int32 inId)
{
    Vst::String128 name{};
    return new Vst::ProgramList(name, inId, inId);
}

} // namespace

TEST(ProgramLists, TheObjectLeavesNoDependencyBehindWhenItEndsOrTerminates)
{
    const size_t before = Dependencies();
    auto* controller = new Controller();
    controller->addProgramList(NewList(1));
    controller->addProgramList(NewList(2));
    EXPECT_EQ(Dependencies(), before + 2);
    controller->release();
    EXPECT_EQ(Dependencies(), before);

    controller = new Controller();
    controller->addProgramList(NewList(3));
    EXPECT_EQ(controller->terminate(), kResultOk);
    EXPECT_EQ(Dependencies(), before);
    controller->release();
}
