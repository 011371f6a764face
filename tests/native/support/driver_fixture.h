// A fresh driver on the fake platform with the host stand-in attached to its
// windows: the starting point of most driver tests.
#pragma once

#include <gtest/gtest.h>

#include "driver/host/driver.h"
#include "hoststandin/fake_host.h"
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
