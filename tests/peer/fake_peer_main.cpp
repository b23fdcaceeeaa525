// drav_fake_peer ROLE SOCKET LOG SECONDS STEP...
//
// The fake companion program of the end-to-end tests (peer/companion_peer.h).
// ROLE is video, radial or notice; SOCKET the socket file; LOG the file that
// receives one line per message; SECONDS bounds the whole run.  Each STEP is
// one exchange: for video and radial "reply:<code>", "short", "long", "none"
// or "close"; for notice "n17", "n18:<x>,<y>,<seconds>,<frame>",
// "n20:<job>,<title>,<sample>,<number>" or "nshort".
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "peer/companion_peer.h"

using namespace drav::testing::peer;

namespace {

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(item);
    return out;
}

bool parse_step(const std::string& word, Step& step) {
    if (word.rfind("reply:", 0) == 0) {
        step.kind = Step::kReply;
        step.code = std::atoi(word.c_str() + 6);
    } else if (word == "short") {
        step.kind = Step::kShort;
    } else if (word == "long") {
        step.kind = Step::kLong;
    } else if (word == "none") {
        step.kind = Step::kNone;
    } else if (word == "close") {
        step.kind = Step::kClose;
    } else if (word == "n17") {
        step.notice.assign(kRadSize, '\0');
        put_i32(step.notice, 0, 17);
    } else if (word.rfind("n18:", 0) == 0) {
        const std::vector<std::string> v = split(word.substr(4));
        if (v.size() != 4) return false;
        step.notice = notice_18(std::strtof(v[0].c_str(), nullptr), std::strtof(v[1].c_str(), nullptr),
                                std::strtof(v[2].c_str(), nullptr), std::atoi(v[3].c_str()));
    } else if (word.rfind("n20:", 0) == 0) {
        const std::vector<std::string> v = split(word.substr(4));
        if (v.size() != 4) return false;
        step.notice = notice_20(v[0], v[1], v[2], std::atoi(v[3].c_str()));
    } else if (word == "nshort") {
        step.notice = std::string(100, '\0');
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: drav_fake_peer ROLE SOCKET LOG SECONDS STEP...\n");
        return 2;
    }
    const std::string role_name = argv[1];
    Role role = Role::kVideo;
    if (role_name == "radial") role = Role::kRadial;
    else if (role_name == "notice") role = Role::kNotice;
    else if (role_name != "video") return 2;

    std::vector<Step> steps;
    for (int i = 5; i < argc; ++i) {
        Step step;
        if (!parse_step(argv[i], step)) {
            std::fprintf(stderr, "drav_fake_peer: bad step %s\n", argv[i]);
            return 2;
        }
        steps.push_back(step);
    }
    std::ofstream log(argv[3], std::ios::app);
    CompanionPeer peer(role, argv[2], steps, std::atoi(argv[4]) * 1000);
    peer.on_line = [&log](const std::string& line) { log << line << std::endl; };
    peer.run();
    return 0;
}
