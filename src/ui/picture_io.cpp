/*
 * Opens, writes and closes the outputs of the picture writers, and supplies small helpers for
 * headers and array bounds. open_output chooses between a device opened in place, a temporary
 * beside a plain file, and a direct open. A temporary is remembered by handle in one shared map,
 * which abandon marks and close consumes. An output from open_output therefore has to end in this
 * close: a bare BIN_CLOSE would leave the temporary unrenamed and its map entry behind.
 */
#include "ui/picture_io.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "os/file_replace.h"
#include "os/path.h"
#include "support/blkio.h"
#include "support/err.h"
#include "support/iopen.h"
#include "support/lnm.h"

namespace drav::picture {

namespace {

// The last component of a name: what follows its last "\", "/" or "]".
std::string_view last_component(std::string_view name) {
    const std::size_t cut = name.find_last_of("\\/]");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

std::string_view significant(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text_trim(text);
}

// Only the last component counts, so "C:\OUT\LPT1" is tested as "LPT1".
bool is_device_text(std::string_view text) {
    return !text.empty() && os_is_device_name(last_component(text));
}

// Bounds a chain that loops, such as A -> B -> A; the equality test in any_form stops only a name
// that translates to itself.
constexpr int kTranslationLevels = 16;

// Outputs written to a temporary beside their file: handle -> (temporary,
// file).  close() renames the temporary over the file.
struct Replacing {
    std::string temporary;
    std::string target;
    bool abandoned = false;
};
// The map has no lock, so open_output, abandon and close must not run concurrently.
std::map<FileHandle, Replacing>& replacing() {
    static std::map<FileHandle, Replacing> outputs;
    return outputs;
}

}  // namespace

bool any_form(TextIn name, bool (*test)(std::string_view text)) {
    FixedText<256> level(significant(name));
    if (test(level.str())) return true;
    for (int i = 0; i < kTranslationLevels; ++i) {
        FixedText<256> next;
        LNM_TRANSLATE_ONE(level.view(), next.span());
        const std::string text(significant(next.view()));
        if (text.empty() || text == level.str()) break;
        if (test(text)) return true;
        level.set(text);
    }
    FixedText<256> completed;
    // Completion starts again from the name as typed, not from the last level reached above.
    IOPEN_TRANSLATE(name, " ", completed.span());
    return test(significant(completed.view()));
}

bool names_device(TextIn name) { return any_form(name, is_device_text); }

FileHandle open_output(TextIn name, bool then_existing, StatusCode& status) {
    // Tested before anything is created: a port must get neither a temporary nor a rename over it.
    if (names_device(name)) return BIN_OPEN(name, " ", "UPDATE", 0, status);
    FixedText<256> target;
    IOPEN_TRANSLATE(name, " ", target.span());
    if (os_spec_is_plain_file(target.view())) {
        FixedText<256> temporary;
        if (const int err = os_temp_spec_beside(target.view(), temporary.span()); err != 0) {
            status = err;
            return -1;
        }
        const FileHandle handle = BIN_OPEN(temporary.view(), " ", "NEW", 0, status);
        // Only a successful open is recorded, so close has nothing to rename or delete after a
        // failed one.
        if (handle >= 0)
            replacing()[handle] = {std::string(text_trim(temporary.view())),
                                   std::string(text_trim(target.view()))};
        return handle;
    }
    FileHandle handle = BIN_OPEN(name, " ", "NEW", 0, status);
    if (handle < 0 && then_existing) handle = BIN_OPEN(name, " ", "UNKNOWN", 0, status);
    return handle;
}

void abandon(FileHandle handle) {
    // A handle without a temporary is ignored; the mark, once set, is not cleared and outweighs
    // keep in close.
    if (const auto it = replacing().find(handle); it != replacing().end()) it->second.abandoned = true;
}

void close(FileHandle handle, StatusCode& status, bool keep) {
    BIN_CLOSE(handle, status);
    const auto it = replacing().find(handle);
    if (it == replacing().end()) return;
    // Copied because the erase destroys the entry, while both names are still needed below.
    const Replacing r = it->second;
    replacing().erase(it);
    const bool replace = keep && !r.abandoned && status == 0;
    if (replace) {
        status = os_replace_file(r.temporary, r.target);
        if (status != 0) err_note_file_failure(r.target, err_file_words(status));
    }
    // Also reached when the rename failed, so that no temporary stays behind.
    if (!replace || status != 0) os_delete_file(r.temporary);
}

StatusCode write(FileHandle handle, std::span<const std::uint8_t> bytes) {
    StatusCode status = 0;
    BIN_WRITE(handle, std::as_bytes(bytes), static_cast<std::int32_t>(bytes.size()), status);
    return status;
}

StatusCode write(FileHandle handle, std::string_view text) {
    StatusCode status = 0;
    BIN_WRITE(handle, std::span<const char>(text.data(), text.size()),
              static_cast<std::int32_t>(text.size()), status);
    return status;
}

StatusCode write_at(FileHandle handle, std::int32_t offset, std::span<const std::uint8_t> bytes) {
    StatusCode status = 0;
    BIN_SEEK(handle, offset, status);
    // After a failed seek nothing is written, as the bytes would land at the wrong offset.
    return status != 0 ? status : write(handle, bytes);
}

std::span<const std::uint8_t> first(std::span<const std::uint8_t> bytes, std::int32_t count) {
    // The sign is tested before the cast, since -1 as size_t would be huge and select the whole
    // buffer.
    const std::size_t n = count <= 0 ? 0 : std::min(bytes.size(), static_cast<std::size_t>(count));
    return bytes.first(n);
}

std::int32_t entry(std::span<const std::int32_t> values, std::int32_t i) {
    return i >= 0 && static_cast<std::size_t>(i) < values.size() ? values[static_cast<std::size_t>(i)]
                                                                 : 0;
}

// Bits above the low 16 are dropped; 0x1234 is appended as 0x34, 0x12.
void put_u16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFFu));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFFu));
}

// Low half first: 0x00010002 becomes 02 00 01 00.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put_u16(out, value & 0xFFFFu);
    put_u16(out, value >> 16);
}

}  // namespace drav::picture
