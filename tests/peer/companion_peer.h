// Test helper: a fake companion program on the program's message sockets.
//
// It plays the video program and the radial-integration program's request
// side (the program is the server: the fake connects, reads one request,
// checks it and replies as told) and its notice side (the fake is the
// server: it accepts the program, sends a scripted message and checks the
// program's answer).  Every message the program sends is checked on its
// own terms, written here apart from the program's code: the exact size, a
// known code, every byte a code does not use 0, texts NUL-terminated inside
// their slots with zeros after them, finite reals, the image format agreeing
// with the path, and 288 zero bytes as the answer to a notice.  Each
// message gives one log line with its decoded fields, or a line starting
// with "BAD" for any fault.
//
// Used in-process by the unit tests (a thread) and by the small program
// drav_fake_peer of the end-to-end tests.  Every wait is bounded.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace drav::testing::peer {

constexpr std::size_t kVideoSize = 276;
constexpr std::size_t kRadSize = 288;

inline std::int32_t get_i32(const std::string& m, std::size_t at) {
    std::uint32_t u = 0;
    for (std::size_t i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(static_cast<unsigned char>(m[at + i])) << (8 * i);
    return static_cast<std::int32_t>(u);
}
inline float get_f32(const std::string& m, std::size_t at) {
    const std::uint32_t u = static_cast<std::uint32_t>(get_i32(m, at));
    float f = 0.0F;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
inline void put_i32(std::string& m, std::size_t at, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (std::size_t i = 0; i < 4; ++i) m[at + i] = static_cast<char>((u >> (8 * i)) & 0xFFU);
}
inline void put_f32(std::string& m, std::size_t at, float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    put_i32(m, at, static_cast<std::int32_t>(u));
}

inline bool all_zero(const std::string& m, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (m[i] != '\0') return false;
    return true;
}

// The text of the slot [from, to): empty and ok false when it has no NUL
// inside the slot or anything but zeros after its NUL.
inline std::string slot_text(const std::string& m, std::size_t from, std::size_t to, bool& ok) {
    const std::size_t nul = m.find('\0', from);
    ok = nul < to && all_zero(m, nul, to);
    return ok ? m.substr(from, nul - from) : std::string();
}

inline std::string number(float f) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", static_cast<double>(f));
    return b;
}

// ---- Checks of what the program sends ------------------------------------------------------

// A video request: "VIDEO <code>" and, for codes 1 and 6, " format=<f> path=<p>".
inline std::string check_video_request(const std::string& m) {
    if (m.size() != kVideoSize) return "BAD video request of " + std::to_string(m.size()) + " bytes";
    const std::int32_t code = get_i32(m, 0);
    std::string line = "VIDEO " + std::to_string(code);
    if (code == 2 || code == 3 || code == 4) {
        return all_zero(m, 4, kVideoSize) ? line : "BAD " + line + ": unused bytes not 0";
    }
    if (code != 1 && code != 6) return "BAD video request code " + std::to_string(code);
    bool ok = false;
    const std::string path = slot_text(m, 4, 260, ok);
    if (!ok) return "BAD " + line + ": path not NUL-terminated with zeros after it";
    const std::int32_t format = get_i32(m, 260);
    std::int32_t expected = 0;
    if (path.find(".bmp") != std::string::npos) expected = 1;
    if (path.find(".tga") != std::string::npos) expected = 2;
    line += " format=" + std::to_string(format) + " path=" + path;
    if (path.empty()) return "BAD " + line + ": empty path";
    if (format != expected) return "BAD " + line + ": format does not agree with the path";
    if (!all_zero(m, 264, kVideoSize)) return "BAD " + line + ": bytes 264-275 not 0";
    return line;
}

// A request on the radial-integration request channel: "RAD <code>" and
// its used fields.
inline std::string check_rad_request(const std::string& m) {
    if (m.size() != kRadSize) return "BAD radial request of " + std::to_string(m.size()) + " bytes";
    const std::int32_t code = get_i32(m, 0);
    int reals = 0;  // a1 .. a<reals> used
    bool extra = false;
    bool text = false;
    switch (code) {
        case 1: reals = 6; break;
        case 3: text = true; break;
        case 4: reals = 2; extra = true; break;
        case 5: case 7: break;
        case 6: reals = 2; break;
        case 8: reals = 6; extra = true; break;
        case 9: reals = 5; text = true; break;
        default: return "BAD radial request code " + std::to_string(code);
    }
    std::string line = "RAD " + std::to_string(code);
    for (int i = 0; i < reals; ++i) {
        const float a = get_f32(m, 4 + 4 * static_cast<std::size_t>(i));
        line += " a" + std::to_string(i + 1) + "=" + number(a);
        if (!std::isfinite(a)) return "BAD " + line + ": not a finite real";
    }
    if (!all_zero(m, 4 + 4 * static_cast<std::size_t>(reals), 28)) return "BAD " + line + ": unused reals not 0";
    if (extra) line += " extra=" + std::to_string(get_i32(m, 28));
    else if (!all_zero(m, 28, 32)) return "BAD " + line + ": unused extra not 0";
    if (text) {
        bool ok = false;
        const std::string t = slot_text(m, 32, kRadSize, ok);
        if (!ok) return "BAD " + line + ": text not NUL-terminated with zeros after it";
        line += " text=" + t;
    } else if (!all_zero(m, 32, kRadSize)) {
        return "BAD " + line + ": unused text not 0";
    }
    return line;
}

// The program's answer to a notice: 288 zero bytes.
inline std::string check_notice_answer(const std::string& m) {
    if (m.size() != kRadSize) return "BAD notice answer of " + std::to_string(m.size()) + " bytes";
    return all_zero(m, 0, kRadSize) ? "ANSWER" : "BAD notice answer not all 0";
}

// ---- Notices the fake sends --------------------------------------------------------------

inline std::string notice_18(float x, float y, float seconds, std::int32_t frame) {
    std::string m(kRadSize, '\0');
    put_i32(m, 0, 18);
    put_f32(m, 4, x);
    put_f32(m, 8, y);
    put_f32(m, 12, seconds);
    put_i32(m, 28, frame);
    return m;
}

inline std::string notice_20(const std::string& job, const std::string& title, const std::string& sample,
                             std::int32_t number) {
    std::string m(kRadSize, '\0');
    put_i32(m, 0, 20);
    put_i32(m, 28, number);
    job.substr(0, 79).copy(m.data() + 32, std::min<std::size_t>(job.size(), 79));
    title.substr(0, 79).copy(m.data() + 112, std::min<std::size_t>(title.size(), 79));
    sample.substr(0, 95).copy(m.data() + 192, std::min<std::size_t>(sample.size(), 95));
    return m;
}

// ---- The fake ----------------------------------------------------------------------------

enum class Role { kVideo, kRadial, kNotice };

// How one exchange is answered (server roles) or what is sent (notice role).
struct Step {
    enum Kind { kReply, kShort, kLong, kNone, kClose } kind = kReply;
    std::int32_t code = 0;     // kReply: the reply's code (offset 0)
    std::string notice;        // kNotice role: the message sent
};

class CompanionPeer {
public:
    using Clock = std::chrono::steady_clock;

    CompanionPeer(Role role, std::string socket_path, std::vector<Step> steps, int total_ms = 5000)
        : role_(role), path_(std::move(socket_path)), steps_(std::move(steps)),
          deadline_(Clock::now() + std::chrono::milliseconds(total_ms)) {}
    CompanionPeer(const CompanionPeer&) = delete;
    CompanionPeer& operator=(const CompanionPeer&) = delete;
    ~CompanionPeer() { join(); }

    // Run the steps on a thread of their own.
    void start() {
        if (role_ == Role::kNotice) listen_now();
        thread_ = std::thread([this] { run(); });
    }
    void join() {
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
    }

    // Run the steps on the calling thread (the program form).
    void run() {
        for (const Step& step : steps_) {
            if (role_ == Role::kNotice ? !serve_notice(step) : !serve_request(step)) break;
        }
    }

    std::vector<std::string> log() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }
    // The messages the program sent, as received.
    std::vector<std::string> messages() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    // Called with each line as it is logged (the program writes its file).
    std::function<void(const std::string&)> on_line;

private:
    void add(const std::string& message, const std::string& line) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.push_back(message);
            log_.push_back(line);
        }
        if (on_line) on_line(line);
    }

    int left_ms() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    }

    sockaddr_un address() const {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, path_.data(), std::min(path_.size(), sizeof a.sun_path - 1));
        return a;
    }

    // Receive one message (up to 4096 bytes, its true length kept): false
    // when the peer closed or nothing came in time.
    bool receive(int fd, std::string& m) const {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, left_ms()) <= 0) return false;
        std::string buffer(4096, '\0');
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_TRUNC);
        if (n <= 0) return false;
        buffer.resize(static_cast<std::size_t>(n));
        m = buffer;
        return true;
    }

    // Wait until the peer closes (or the time runs out).
    void wait_closed(int fd) const {
        std::string ignored;
        while (left_ms() > 0 && receive(fd, ignored)) {
        }
    }

    void send_reply(int fd, const Step& step, std::size_t size) const {
        std::string reply;
        switch (step.kind) {
            case Step::kReply: reply.assign(size, '\0'); put_i32(reply, 0, step.code); break;
            case Step::kShort: reply.assign(100, '\0'); break;
            case Step::kLong: reply.assign(size + 100, '\0'); break;
            case Step::kNone: wait_closed(fd); return;
            case Step::kClose: return;
        }
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }

    // Connect (retrying until the program listens), read its request,
    // check it and reply.  False when the time ran out.
    bool serve_request(const Step& step) {
        const sockaddr_un a = address();
        while (left_ms() > 0) {
            const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
            if (fd < 0) return false;
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
                ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            std::string m;
            if (!receive(fd, m)) {  // a listener that went away: try again
                ::close(fd);
                continue;
            }
            add(m, role_ == Role::kVideo ? check_video_request(m) : check_rad_request(m));
            send_reply(fd, step, role_ == Role::kVideo ? kVideoSize : kRadSize);
            ::close(fd);
            return true;
        }
        return false;
    }

    void listen_now() {
        ::unlink(path_.c_str());
        listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        const sockaddr_un a = address();
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 1) != 0) {
            ::close(listener_);
            listener_ = -1;
        }
    }

    // Accept the program, send the step's notice, check the answer.
    bool serve_notice(const Step& step) {
        if (listener_ < 0) listen_now();
        if (listener_ < 0) return false;
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, left_ms()) <= 0) return false;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return false;
        ::send(fd, step.notice.data(), step.notice.size(), MSG_NOSIGNAL);
        std::string m;
        if (receive(fd, m)) add(m, check_notice_answer(m));
        else add("", "NO ANSWER");
        ::close(fd);
        return true;
    }

    Role role_;
    std::string path_;
    std::vector<Step> steps_;
    Clock::time_point deadline_;
    int listener_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> log_;
    std::vector<std::string> messages_;
};

}  // namespace drav::testing::peer
