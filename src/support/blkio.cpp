// Block and byte-stream file I/O.
#include "os/path.h"
#include "support/blkio.h"

#include <array>
#include <climits>
#include <map>
#include <cstdlib>
#include <string>

#include "os/file.h"
#include "os/fs.h"
#include "os/oserror.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/str.h"

namespace drav {

namespace {

constexpr std::size_t kNameLimit = 256;  // longest translated name

// The full names of the open files, so that the report of a failed write
// or close names the file.
std::map<FileHandle, std::string>& open_names() {
    static std::map<FileHandle, std::string> names;
    return names;
}

// A write or close of handle failed with status: noted for the report.
void note_failure(FileHandle handle, StatusCode status) {
    const auto it = open_names().find(handle);
    if (it != open_names().end()) err_note_file_failure(it->second, err_file_words(status));
}

// Close handle; a failure is noted for the report.
void close_file(FileHandle handle, StatusCode& status) {
    OS_CLOSE_HANDLE(handle, status);
    if (status != 0) note_failure(handle, status);
    open_names().erase(handle);
}

}  // namespace

std::string blk_file_name(FileHandle handle) {
    const auto it = open_names().find(handle);
    return it == open_names().end() ? std::string() : it->second;
}

namespace {

// The last transfer count of BLK_READ and BLK_WRITE.
std::int32_t g_last_count = 0;

const std::array<std::byte, kBlkSize> kZeros{};

// The failure of the last wrapper call; never 0.
StatusCode last_error_or(StatusCode fallback) {
    StatusCode status = 0;
    OS_LAST_ERROR(status);
    return status != 0 ? status : fallback;
}

void choose_mode(TextIn word, std::int32_t& creation, std::uint32_t& access) {
    const int n = std::min(3, STR_LEN_NONBLANK(word));
    const TextIn w = word.substr(0, static_cast<std::size_t>(n));
    access = kOsGenericRead | kOsGenericWrite;
    if (STR_COMPARE_NOCASE(w, "OLD", n) == 0) {
        access = kOsGenericRead;
        creation = kOsOpenExisting;
    } else if (STR_COMPARE_NOCASE(w, "NEW", n) == 0) {
        creation = kOsCreateAlways;
    } else if (STR_COMPARE_NOCASE(w, "UNKNOWN", n) == 0) {
        creation = kOsOpenAlways;
    } else if (STR_COMPARE_NOCASE(w, "UPDATE", n) == 0) {
        creation = kOsOpenExisting;
    } else {
        creation = kOsCreateAlways;
    }
}

std::int64_t magnitude(std::int32_t count) { return std::llabs(static_cast<long long>(count)); }

// Move to the start of block n (n != 0); false with status set on failure.
bool seek_block(FileHandle handle, std::int32_t block, StatusCode& status) {
    const std::int64_t pos = (static_cast<std::int64_t>(block) - 1) * kBlkSize;
    if (pos > INT32_MAX) {
        status = kWinInvalidParameter;
        return false;
    }
    if (pos < 0) {
        status = kWinNegativeSeek;
        return false;
    }
    if (OS_SEEK_FILE(handle, static_cast<std::int32_t>(pos), kOsSeekStart) < 0) {
        status = last_error_or(kWinGenFailure);
        return false;
    }
    return true;
}

// Move forward by skip bytes from the current position; 0 or the error.
StatusCode skip_forward(FileHandle handle, std::int64_t skip) {
    while (skip > 0) {
        const auto step = static_cast<std::int32_t>(std::min<std::int64_t>(skip, INT32_MAX));
        if (OS_SEEK_FILE(handle, step, kOsSeekCurrent) < 0) return last_error_or(kWinGenFailure);
        skip -= step;
    }
    return 0;
}

FileHandle open_file(TextIn file, TextIn dflt, TextIn status_word, StatusCode& status) {
    status = 0;
    std::int32_t creation = kOsCreateAlways;
    std::uint32_t access = 0;
    choose_mode(status_word, creation, access);
    const bool traced = DBG_LEVEL() >= 4;
    if (traced) ERR_CONSOLE_LINE("iopentranslate");
    std::string full;
    detail::iopen_full_name(file, dflt, full);
    if (full.size() > kNameLimit) {
        status = kWinFilenameExcedRange;
        err_note_open_failure(full);
        return -1;
    }
    // A folder is no file to write: refused before anything is made.
    if ((access & kOsGenericWrite) != 0 && os_spec_names_no_file(full)) {
        status = kWinInvalidName;
        err_note_open_failure(full, kFileNameNeededWords);
        return -1;
    }
    if (traced) ERR_CONSOLE_LINE("translated");
    const FileHandle handle = OS_CREATE_FILE(full.c_str(), creation, access);
    if (traced) ERR_CONSOLE_LINE("opened");
    if (handle < 0) {
        status = last_error_or(kWinGenFailure);
        // The report of the failure names the file, and says when it is no
        // regular file.
        // A directory is named as one; a pipe or device says only that.
        const bool not_regular = os_take_not_regular();
        if (not_regular && !os_path_is_directory(full)) err_note_status_words(status, kOsNotRegularWords);
        // A folder given for a file to read ("odd/" completed with an
        // extension) is said as such, not as a file not found.
        const bool no_file = !not_regular && (status == 2 || status == 3) && os_spec_names_no_file(full);
        if (no_file) err_note_status_words(status, kFileNameNeededWords);
        err_note_open_failure(full, no_file       ? std::string(kFileNameNeededWords)
                                    : not_regular ? std::string()
                                                  : err_file_words(status));
    } else {
        err_note_open_success();
        open_names()[handle] = full;
    }
    return handle;
}

}  // namespace

// ---- Block I/O ------------------------------------------------------------------------

FileHandle BLK_OPEN(TextIn file, TextIn dflt, TextIn status_word, std::int32_t /*size*/,
                    StatusCode& status) {
    return open_file(file, dflt, status_word, status);
}

void BLK_CLOSE(FileHandle handle, StatusCode& status) { close_file(handle, status); }

std::int32_t BLK_SIZE(std::int32_t /*unused*/) { return kBlkSize; }

std::int32_t BLK_READ(FileHandle handle, std::span<std::byte> buffer, std::int32_t block,
                      std::int32_t count, StatusCode& status) {
    status = 0;
    const std::int64_t c = magnitude(count);
    if (c > static_cast<std::int64_t>(buffer.size())) {
        status = kWinInvalidParameter;
        return -1;
    }
    if (block != 0 && !seek_block(handle, block, status)) return 0;
    const std::int32_t got = OS_READ_FILE(handle, buffer.first(static_cast<std::size_t>(c)));
    if (got < 0) {
        status = last_error_or(kWinReadFault);
    } else if (got < c) {
        status = -1;
    }
    if (const std::int64_t r = c % kBlkSize; r != 0) {
        // On to the boundary after the bytes asked for, also after a short
        // read, so that the next transfer starts where its block starts.
        const std::int64_t skip = (c - std::max<std::int32_t>(got, 0)) + (kBlkSize - r);
        const StatusCode moved = skip_forward(handle, skip);
        if (moved != 0 && status == 0) status = moved;
    }
    g_last_count = count;
    return got;
}

std::int32_t BLK_READ(FileHandle handle, std::span<char> buffer, std::int32_t block,
                      std::int32_t count, StatusCode& status) {
    return BLK_READ(handle, std::as_writable_bytes(buffer), block, count, status);
}

std::int32_t BLK_WRITE(FileHandle handle, std::span<const std::byte> buffer, std::int32_t block,
                       std::int32_t count, StatusCode& status) {
    status = 0;
    const std::int64_t c = magnitude(count);
    if (c > static_cast<std::int64_t>(buffer.size())) {
        status = kWinInvalidParameter;
        return 0;
    }
    if (block != 0 && !seek_block(handle, block, status)) return 0;
    const std::int32_t put = OS_WRITE_FILE(handle, buffer.first(static_cast<std::size_t>(c)));
    if (put < c) {
        status = last_error_or(kWinWriteFault);
    } else if (const std::int64_t r = c % kBlkSize; r != 0) {
        const auto fill = static_cast<std::size_t>(kBlkSize - r);
        if (OS_WRITE_FILE(handle, std::span(kZeros).first(fill)) < static_cast<std::int32_t>(fill))
            status = last_error_or(kWinWriteFault);
    }
    if (status != 0) note_failure(handle, status);
    g_last_count = count;
    return put;
}

std::int32_t BLK_WRITE(FileHandle handle, std::span<const char> buffer, std::int32_t block,
                       std::int32_t count, StatusCode& status) {
    return BLK_WRITE(handle, std::as_bytes(buffer), block, count, status);
}

void BLK_LAST_COUNT(FileHandle /*handle*/, std::int32_t& count, StatusCode& status) {
    count = g_last_count;
    status = 0;
}

// ---- Byte-stream I/O ----------------------------------------------------------------

FileHandle BIN_OPEN(TextIn file, TextIn dflt, TextIn status_word, std::int32_t /*size*/,
                    StatusCode& status) {
    return open_file(file, dflt, status_word, status);
}

void BIN_CLOSE(FileHandle handle, StatusCode& status) { close_file(handle, status); }

std::int32_t BIN_READ(FileHandle handle, std::span<std::byte> buffer, std::int32_t count,
                      StatusCode& status) {
    status = 0;
    const std::int64_t c = magnitude(count);
    if (c > static_cast<std::int64_t>(buffer.size())) {
        status = kWinInvalidParameter;
        return -1;
    }
    const std::int32_t got = OS_READ_FILE(handle, buffer.first(static_cast<std::size_t>(c)));
    if (got < 0) {
        status = last_error_or(-1);
    } else if (got < c) {
        status = -1;
    }
    return got;
}

std::int32_t BIN_READ(FileHandle handle, std::span<char> buffer, std::int32_t count,
                      StatusCode& status) {
    return BIN_READ(handle, std::as_writable_bytes(buffer), count, status);
}

std::int32_t BIN_WRITE(FileHandle handle, std::span<const std::byte> buffer, std::int32_t count,
                       StatusCode& status) {
    status = 0;
    const std::int64_t c = magnitude(count);
    if (c > static_cast<std::int64_t>(buffer.size())) {
        status = kWinInvalidParameter;
        return 0;
    }
    const std::int32_t put = OS_WRITE_FILE(handle, buffer.first(static_cast<std::size_t>(c)));
    if (put < c) {
        // A part written still says why the rest was not.
        const StatusCode why = last_error_or(-1);
        status = put > 0 ? -1 : why;
        note_failure(handle, why);
    }
    return put;
}

std::int32_t BIN_WRITE(FileHandle handle, std::span<const char> buffer, std::int32_t count,
                       StatusCode& status) {
    return BIN_WRITE(handle, std::as_bytes(buffer), count, status);
}

void BIN_WRITE_FORMFEED(FileHandle handle, StatusCode& status) {
    const std::array<std::byte, 1> form_feed{std::byte{12}};
    status = OS_WRITE_FILE(handle, form_feed) == 1 ? 0 : last_error_or(-1);
    if (status != 0) note_failure(handle, status);
}

void BIN_SEEK(FileHandle handle, std::int32_t offset, StatusCode& status) {
    status = OS_SEEK_FILE(handle, offset, kOsSeekStart) < 0 ? last_error_or(-1) : 0;
}

void blk_reset() { g_last_count = 0; }

}  // namespace drav
