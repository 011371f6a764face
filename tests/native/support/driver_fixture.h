// A fresh driver on the fake platform with the IDE (the recorder over the
// IDE's side) attached to its windows, and no probe: the starting point of
// the driver tests that bring their own HID devices or none.
#pragma once

#include <gtest/gtest.h>

#include "driver/host/driver.h"
#include "tests/common/fake_host.h"
#include "tests/common/instance_calls.h"
#include "platform/fake/fake_platform.h"

namespace zelkar::testing {

class DriverFixture : public ::testing::Test {
protected:
    DriverFixture() : driver(platform), calls(driver), host(calls) { platform.windows().SetHooks(&host.WindowHooks()); }

    FakePlatform platform;
    Driver driver;
    host::InstanceCalls calls;
    host::FakeHost host;
};

}  // namespace zelkar::testing
