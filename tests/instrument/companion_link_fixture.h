// The link tests' fixture: a fake companion program (peer/companion_peer.h)
// on a socket in a temporary directory, with short connect and reply
// bounds; the socket and error records are reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "instrument/companion_link.h"
#include "os/socket.h"
#include "peer/companion_peer.h"
#include "support/err.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace drav {

class CompanionLinkTest : public ::testing::Test {
protected:
    // The fake plays role on the socket socket_name in the temporary directory.
    CompanionLinkTest(testing::peer::Role role, const char* socket_name)
        : peer_path_(dir / socket_name), role_(role) {
        companion_limits().connect_ms = 300;
        companion_limits().reply_ms = 300;
        os_socket_reset();
        err_reset();
    }
    ~CompanionLinkTest() override {
        companion_limits_reset();
        os_socket_reset();
        err_reset();
    }

    // Run call against the fake answering as steps say; its log.  The fake
    // stays in peer for a look at the messages it took.
    std::vector<std::string> with_peer(std::vector<testing::peer::Step> steps,
                                       const std::function<void()>& call, int peer_ms = 3000) {
        peer = std::make_unique<testing::peer::CompanionPeer>(role_, peer_path_, std::move(steps),
                                                              peer_ms);
        peer->start();
        call();
        peer->join();
        return peer->log();
    }
    const std::string& peer_path() const { return peer_path_; }

    testing::EnvGuard env;
    testing::TempDir dir;
    std::unique_ptr<testing::peer::CompanionPeer> peer;

private:
    std::string peer_path_;
    testing::peer::Role role_;
};

}  // namespace drav
