// The remote-control and audit links against fake services: every link
// record, the remote queue and the service logical names are reset before
// and after each test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "os/fake_service.h"
#include "os/oserror.h"
#include "os/socket.h"
#include "shell/audit.h"
#include "shell/net.h"
#include "shell/net_link.h"
#include "support/err.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "ui/events.h"
#include "ui/remote.h"
#include "ui/test_host.h"
#include "ui/vlib.h"

namespace drav::test {

using drav::testing::FakeService;

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"DRAV$INSTRUMENT_SERVICE", "DRAV_INSTRUMENT_SERVICE",
                                 "DRAV$AUDIT_SERVICE", "DRAV_AUDIT_SERVICE", "DRAV$AUDIT_DIR",
                                 "DRAV_AUDIT_DIR", "TEKO$USERNAME", "TEKO_USERNAME"})
            env.unset(name);
        reset_all();
        EV_SET_ONLINE(1);
        // The link's failures are console traces, written from level 1 on
        // (the logical name read first, so that it does not override the level).
        DBG_LEVEL();
        traces_before_ = DBG_SET_LEVEL(1);
    }
    void TearDown() override {
        DBG_SET_LEVEL(traces_before_);
        reset_all();
    }
    int traces_before_ = 0;

    static void reset_all() {
        net_reset();
        audit_reset();
        ui_input_reset();
        os_socket_reset();
        vlib_reset();
    }

    // Pump until done() holds (at most two seconds of real time).
    template <class Done>
    static bool pump_until(Done done) {
        for (int i = 0; i < 2000; ++i) {
            EV_PUMP_MESSAGES();
            if (done()) return true;
            ::usleep(1000);
        }
        return false;
    }

    drav::testing::EnvGuard env;
    drav::testing::TempDir dir;
    ScopedTestHost host;
};

// A link connected to a fake instrument service: control connection index
// 0, data connection index 1 on the service.
class ConnectedLinkTest : public LinkTest {
protected:
    void connect(FakeService& s) {
        env.set("DRAV$INSTRUMENT_SERVICE", s.address());
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(net_connect(1), 0);
        console = ::testing::internal::GetCapturedStdout();
        control = s.accept_one();
        data = s.accept_one();
        ASSERT_EQ(control, 0);
        ASSERT_EQ(data, 1);
        ASSERT_EQ(s.read(control, 4), std::string(kLinkGreeting));
        ASSERT_EQ(NET_IS_CONNECTED(), 1);
    }

    int control = -1;
    int data = -1;
    std::string console;
};

}  // namespace drav::test
