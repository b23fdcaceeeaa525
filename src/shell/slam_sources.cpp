/*
 * Plays the command reader's input from queues held in memory and records the prompts, window
 * calls and echoed lines it produces. Each read that finds an entry takes it off the front of its
 * queue, so entries are served in the order they were added. Nothing here blocks: an empty queue
 * is answered at once with a blank line or -1.
 */
#include "shell/slam_sources.h"

#include "shell/slam.h"
#include "support/str.h"

namespace drav {

bool MemorySlamSources::remote_pending() { return !remote.empty(); }

void MemorySlamSources::next_remote_command(StatusCode& status, TextOut line) {
    status = 0;
    if (remote.empty()) {
        text_blank(line);
        return;
    }
    text_set(line, remote.front());
    remote.pop_front();
}

bool MemorySlamSources::window_open() { return window; }

void MemorySlamSources::console_write(TextIn text) {
    prompts.emplace_back(text.substr(0, static_cast<std::size_t>(STR_LEN_NONBLANK(text))));
}

int MemorySlamSources::console_read_line(TextOut text, int n) {
    ++console_reads;
    if (console_lines.empty()) {
        // Set only by a read that finds no line, so the end is not yet reported after the last
        // line is taken, and lines added later do not clear it.
        console_ended_ = true;
        return -1;
    }
    // A zero or negative n gives limit 0 instead of a huge unsigned value; n = 80 with a
    // 60-character field gives 60.
    std::size_t limit = n > 0 ? std::min(static_cast<std::size_t>(n), text.size()) : 0;
    // As the console: a line that does not fit is refused, never cut.
    const bool fits = text_trim(console_lines.front()).size() <= limit;
    text_set(text.first(limit), fits ? std::string_view(console_lines.front()) : std::string_view());
    // A refused line is dropped too, so the next read moves on to the following one.
    console_lines.pop_front();
    return fits ? kSlamKindLine : kSlamKindRefused;
}

bool MemorySlamSources::console_at_end() { return console_ended_; }

int MemorySlamSources::wait_for_input() {
    ++waits;
    return (!remote.empty() || slam_queue_pending()) ? 0 : -1;
}

void MemorySlamSources::draw_prompt(TextIn text) { console_write(text); }

int MemorySlamSources::char_width() { return char_px; }

int MemorySlamSources::viewport_width() { return viewport_px; }

void MemorySlamSources::set_plain_keys(int /*flag*/) { ++plain_keys_calls; }

int MemorySlamSources::read_line_window(int x, int /*y*/, int /*vjust*/, TextOut text,
                                        int max_chars, int flags, int& cursor, int& changed) {
    // Recorded before the edit, so cursor and text are still the caller's.
    window_calls.push_back({x, max_chars, flags, cursor, std::string(text_trim({text.data(), text.size()}))});
    changed = 0;
    if (window_edits.empty()) return -1;  // ESC: nothing more to type
    WindowEdit e = window_edits.front();
    window_edits.pop_front();
    std::size_t limit = max_chars > 0 ? std::min(static_cast<std::size_t>(max_chars), text.size()) : 0;
    text_set(text.first(limit), e.text);
    cursor = e.cursor;
    changed = 1;
    return e.key;
}

void MemorySlamSources::write_unit(int unit, TextIn line) {
    unit_lines.emplace_back(unit, std::string(line));
}

}  // namespace drav
