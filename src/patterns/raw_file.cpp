// The file layer of the 1-D formats.
#include "patterns/raw_file.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "os/clock.h"
#include "os/file_replace.h"
#include "os/fs.h"
#include "os/oserror.h"
#include "os/path.h"
#include "shell/audit.h"
#include "support/blkio.h"
#include "support/console_sink.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/iopen.h"

namespace drav {

namespace {

// The most bytes a magic test reads.
constexpr std::size_t kHeadBytes = 8;
// Names longer than this are refused rather than opened cut (as BIN_OPEN).
constexpr std::size_t kNameLimit = 256;

// The system may report no error number even though a call has failed. The fallback then keeps the
// result nonzero, so callers that test for 0 cannot take the failure for success. Call it directly
// after the failing call, before another system call can replace the number.
StatusCode last_error_or(StatusCode fallback) {
    StatusCode status = 0;
    OS_LAST_ERROR(status);
    return status != 0 ? status : fallback;
}

// Any mode other than create and append falls through to "OLD", so an unexpected number opens the
// file as reading does.
TextIn status_word(std::int32_t mode) {
    if (mode == kRawModeCreate) return "NEW";
    if (mode == kRawModeAppend) return "UPDATE";
    return "OLD";
}

// Copy the whole of one open file to another, from their positions on.
StatusCode copy_file(FileHandle from, FileHandle to) {
    std::vector<std::byte> buffer(65536);
    for (;;) {
        // A read may give fewer bytes than the buffer holds, so only 0 ends the loop and only the
        // bytes received are written. A file of 70000 bytes goes over as 65536, then 4464, then
        // ends at the 0. The local count is dropped: copied bytes are not part of what the caller
        // transferred.
        const std::int32_t got = OS_READ_FILE(from, buffer);
        if (got < 0) return last_error_or(kWinReadFault);
        if (got == 0) return 0;
        std::int64_t count = 0;
        if (const StatusCode st =
                raw_write_bytes(to, std::span(buffer).first(static_cast<std::size_t>(got)), count);
            st != 0)
            return st;
    }
}

// Two tests, because a device can show in the form of the whole name or only in its last part. For
// the second, name and extension are joined again without the directory.
bool names_device(TextIn full) {
    if (!os_spec_is_plain_file(full)) return true;
    FixedText<80> name, extension;
    FSPEC_COMPONENT(full, kFspecName, name.span());
    FSPEC_COMPONENT(full, kFspecExtension, extension.span());
    return os_is_device_name(name.str() + extension.str());
}

}  // namespace

StatusCode raw_status(int code) { return ERR_STATUS(code, kFacRaw); }

// The words are noted beside the status, whose value is the same as raw_status(2), so callers that
// compare codes see no difference.
StatusCode raw_damaged(std::string_view words) {
    const StatusCode status = raw_status(kRawInvalidFormat);
    err_note_status_words(status, words);
    return status;
}

bool raw_has_magic(std::span<const std::byte> head, RawMagics magics) {
    for (std::string_view magic : magics) {
        // The head is shorter than a magic when the file is. Skipping such a magic keeps
        // std::equal inside the head: a three-byte file "RAW" matches none of the RAW layouts,
        // while "!@!" could still match in three bytes.
        if (magic.size() > head.size()) continue;
        if (std::equal(magic.begin(), magic.end(), head.begin(),
                       [](char c, std::byte b) { return static_cast<std::byte>(c) == b; }))
            return true;
    }
    return false;
}

FileHandle raw_open_file(TextIn name, std::int32_t mode, RawMagics magics, StatusCode& status) {
    status = 0;
    const FileHandle handle = BIN_OPEN(text_trim(name), " ", status_word(mode), 0, status);
    if (handle < 0) {
        // A negative handle must come with a nonzero status, since callers pass the status on as
        // their result.
        if (status == 0) status = kWinGenFailure;
        return -1;
    }
    // A file just created is empty and has no magic to test.
    if (mode == kRawModeCreate) return handle;
    std::array<std::byte, kHeadBytes> head{};
    const std::int32_t got = OS_READ_FILE(handle, head);
    StatusCode st = 0;
    if (got < 0) {
        st = last_error_or(kWinReadFault);
    } else if (!raw_has_magic(std::span(head).first(static_cast<std::size_t>(got)), magics)) {
        st = raw_status(kRawInvalidFormat);
    } else {
        // The magic test has moved the position, and the header readers start from wherever the
        // file stands.
        st = raw_seek(handle, 0);
    }
    // The result of this close is dropped, so the reason for the refusal is what the caller gets.
    if (st != 0) {
        raw_close(handle);
        status = st;
        return -1;
    }
    return handle;
}

StatusCode raw_close(FileHandle handle) {
    StatusCode status = 0;
    BIN_CLOSE(handle, status);
    return status;
}

StatusCode raw_read_bytes(FileHandle handle, std::span<std::byte> buffer, std::int64_t& count) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        // The system call returns its byte count as an int32, so a larger buffer is read in parts
        // that fit one.
        const std::size_t part = std::min<std::size_t>(buffer.size() - done, INT32_MAX);
        const std::int32_t got = OS_READ_FILE(handle, buffer.subspan(done, part));
        if (got < 0) return last_error_or(kWinReadFault);
        count += got;
        done += static_cast<std::size_t>(got);
        // No bytes while some are still wanted means the end of the file. Bytes received before
        // that stay in count and in the buffer, so a caller must not use the buffer after a
        // failure.
        if (got == 0) {
            std::int64_t end = 0;
            if (raw_position(handle, end) != 0) return raw_status(kRawInvalidFormat);
            return raw_damaged("truncated at byte " + std::to_string(end));
        }
    }
    return 0;
}

StatusCode raw_write_bytes(FileHandle handle, std::span<const std::byte> buffer,
                           std::int64_t& count) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::size_t part = std::min<std::size_t>(buffer.size() - done, INT32_MAX);
        const std::int32_t put = OS_WRITE_FILE(handle, buffer.subspan(done, part));
        if (put > 0) count += put;
        // A short write is a failure and is not retried, though its bytes have been counted. A
        // result below 0 takes the same way out.
        if (put < static_cast<std::int32_t>(part)) return last_error_or(kWinWriteFault);
        done += part;
    }
    return 0;
}

StatusCode raw_seek(FileHandle handle, std::int64_t offset) {
    if (offset < 0) return kWinNegativeSeek;
    // The cast below would turn an offset such as 2147483648 into a negative one.
    if (offset > INT32_MAX) return kWinInvalidParameter;
    if (OS_SEEK_FILE(handle, static_cast<std::int32_t>(offset), kOsSeekStart) < 0)
        return last_error_or(kWinGenFailure);
    return 0;
}

StatusCode raw_position(FileHandle handle, std::int64_t& position) {
    position = OS_SEEK_FILE(handle, 0, kOsSeekCurrent);
    return position < 0 ? last_error_or(kWinGenFailure) : 0;
}

StatusCode raw_file_size(FileHandle handle, std::int64_t& size) {
    std::int64_t here = 0;
    if (const StatusCode st = raw_position(handle, here); st != 0) return st;
    // The size is the position of the end, so the file is moved there and then put back to where
    // it stood.
    size = OS_SEEK_FILE(handle, 0, kOsSeekEnd);
    if (size < 0) return last_error_or(kWinGenFailure);
    return raw_seek(handle, here);
}

namespace {

// A file's own failure (disk full, read-only, a folder for a file...) names
// the file.
void note_file_failure(const RawFileWrite& write, StatusCode status) {
    if (const std::string words = err_file_words(status); !words.empty())
        err_note_file_failure(write.target.view(), words);
}

}  // namespace

StatusCode raw_write_begin(TextIn name, bool append, RawMagics magics, StatusCode refused,
                           RawFileWrite& write) {
    // A reused record would otherwise carry over the handle and flags of an earlier write.
    write = RawFileWrite{};
    std::string full;
    detail::iopen_full_name(text_trim(name), " ", full);
    if (full.size() > kNameLimit) return kWinFilenameExcedRange;
    write.target.set(full);
    write.direct = names_device(write.target.view());
    // Asking to append to a missing file leaves this false and makes a new file. Writers must
    // therefore test write.appending, not their own append argument, to decide whether there is an
    // old header to read.
    write.appending = append && !write.direct && os_entry_exists(write.target.view());

    StatusCode status = 0;
    if (write.direct) {
        write.handle = raw_open_file(write.target.view(), kRawModeCreate, magics, status);
        return status;
    }
    if (const int err = os_temp_spec_beside(write.target.view(), write.temporary.span()); err != 0) {
        note_file_failure(write, err);
        return err;
    }
    FileHandle old = -1;
    if (write.appending) {
        // The old file is opened and its magic tested before the temporary is opened, so a refusal
        // here has nothing open to undo.
        old = raw_open_file(write.target.view(), kRawModeRead, magics, status);
        if (old < 0) return refused;
    }
    write.handle = raw_open_file(write.temporary.view(), kRawModeCreate, magics, status);
    if (write.handle >= 0 && old >= 0) {
        raw_keep(status, copy_file(old, write.handle));
        // The copy leaves the temporary at its end, but an appending writer begins by reading the
        // file header.
        raw_keep(status, raw_seek(write.handle, 0));
    }
    // The old file is closed here so that this code holds no handle on it when raw_write_end
    // renames the temporary over it.
    if (old >= 0) raw_keep(status, raw_close(old));
    if (status != 0) {
        if (write.handle >= 0) raw_close(write.handle);
        write.handle = -1;
        os_delete_file(write.temporary.view());
        note_file_failure(write, status);
    }
    return status;
}

StatusCode raw_write_end(RawFileWrite& write, StatusCode status, bool audit) {
    // Closing comes before the rename, and its failure counts like a failed write: bytes may not
    // have reached the file, so the old one is kept.
    if (write.handle >= 0) raw_keep(status, raw_close(write.handle));
    write.handle = -1;
    if (!write.direct) {
        if (status == 0) raw_keep(status, os_replace_file(write.temporary.view(), write.target.view()));
        if (status != 0) os_delete_file(write.temporary.view());
    }
    note_file_failure(write, status);
    if (status == 0 && audit) AUDIT_FILE(write.target.view());
    return status;
}

StatusCode raw_write_after_last_line(RawFileWrite& write) {
    if (!write.appending) return 0;
    StatusCode status = 0;
    std::int64_t size = 0, count = 0;
    raw_keep(status, raw_file_size(write.handle, size));
    if (status != 0 || size <= 0) return status;
    std::array<std::byte, 1> last{};
    // Reading the last byte also brings the position to the end of the file, where the line feed
    // or the caller's next line belongs. An empty file returned above already stands at its end.
    raw_keep(status, raw_seek(write.handle, size - 1));
    if (status == 0) raw_keep(status, raw_read_bytes(write.handle, last, count));
    if (status == 0 && last[0] != std::byte{'\n'}) {
        const std::array<std::byte, 1> lf{std::byte{'\n'}};
        raw_keep(status, raw_write_bytes(write.handle, lf, count));
    }
    return status;
}

StatusCode raw_append_position(FileHandle handle, std::int32_t existing, RawWalk walk,
                               std::int32_t& range_count, std::int64_t& count) {
    // INT32_MAX is refused because the new count, existing + 1, would overflow.
    if (existing < 0 || existing == INT32_MAX) return raw_status(kRawInvalidFormat);
    std::int64_t position = 0, size = 0;
    if (const StatusCode st = walk(handle, existing, position, count); st != 0) return st;
    if (const StatusCode st = raw_file_size(handle, size); st != 0) return st;
    // The walk follows the count in the header, so with 2 counted ranges in a file that holds 3 it
    // stops before the third. The sizes then differ and the append is refused.
    if (position != size) return raw_status(kRawInvalidFormat);
    range_count = existing + 1;
    return raw_seek(handle, position);
}

void raw_set_file_date(FileHandle handle, RawFileHeader& header) {
    std::int64_t us = 0;
    if (!os_file_modified_us(handle, us)) return;
    const CivilTime t = civil_time_local(us);
    char date[16], time[16];
    // Each part is reduced to two digits, so the year 2024 gives "24" and the text keeps its fixed
    // width of eight characters.
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", t.month % 100, t.day % 100, t.year % 100);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
    header.set_text(raw_file::kDate, raw_file::kDateSize, date);
    header.set_text(raw_file::kTime, raw_file::kTimeSize, time);
}

std::int32_t RAW_FILE_TYPE(TextIn name) {
    struct Test {
        std::string_view trace;
        RawMagics magics;
        std::int32_t type;
    };
    static const std::array<Test, 4> tests = {{
        {"\nCheck for VESTRAL-PLUS file format\n", kRawPlusMagic, 3},
        {"\nCheck for VESTRAL-AT V2 file format\n", kRawAtV2Magic, 2},
        {"\nCheck for VESTRAL-AT V1 file format\n", kRawAtV1Magic, 1},
        {"\nCheck for TRACEO file format\n", kRawPlotTextMagic, 4},
    }};
    // Each test opens the file anew and closes it again. No file can begin with the magics of two
    // layouts, so the order decides only which console lines appear before the answer.
    for (const Test& test : tests) {
        if (DBG_LEVEL() >= 4) console_write(test.trace);
        StatusCode status = 0;
        const FileHandle handle = raw_open_file(name, kRawModeRead, test.magics, status);
        if (handle >= 0) {
            raw_close(handle);
            return test.type;
        }
    }
    return -1;
}

}  // namespace drav
