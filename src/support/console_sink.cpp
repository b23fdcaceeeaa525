// The byte sink behind the program's console traces.
#include "support/console_sink.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace drav {

namespace {

struct SinkState {
    // Recursive, so that a sink that itself writes a console line does not
    // block its own thread.
    std::recursive_mutex mutex;
    ConsoleSink sink;
};

SinkState& state() {
    static SinkState s;
    return s;
}

void write_stdout(std::string_view bytes) {
    if (bytes.empty()) return;
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

void console_write(std::string_view bytes) {
    SinkState& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (s.sink) {
        s.sink(bytes);
    } else {
        write_stdout(bytes);
    }
}

ConsoleSink console_set_sink(ConsoleSink sink) {
    SinkState& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return std::exchange(s.sink, std::move(sink));
}

void console_reset_sink() { console_set_sink(ConsoleSink{}); }

}  // namespace drav
