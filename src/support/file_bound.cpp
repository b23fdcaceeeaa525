/*
 * Measures a file that is already open and refuses it when it is longer than its format allows.
 * Handles and numbered units differ only in how the size is found; both then go through one
 * comparison and one refusal, which leaves the file's name and the reason for the error report. A
 * size of -1, for anything that is not a measurable ordinary file, is never above a limit of 0 or
 * more and so passes.
 */
#include "support/file_bound.h"

#include <sys/stat.h>

#include <string>

#include "support/recio.h"
#include "support/text.h"

namespace drav {

namespace {

std::int64_t regular_size(int stat_result, const struct stat& st) {
    return stat_result == 0 && S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : -1;
}

}  // namespace

std::int64_t file_handle_size(FileHandle handle) {
    struct stat st {};
    return regular_size(::fstat(handle, &st), st);
}

std::int64_t file_unit_size(std::int32_t unit) {
    RioInquiry info;
    if (rio_inquire(unit, info) != 0 || !info.opened || info.path.empty()) return -1;
    struct stat st {};
    return regular_size(::stat(info.path.c_str(), &st), st);
}

StatusCode file_refuse_longer(std::string_view name, std::int64_t size, std::int64_t limit,
                              std::string_view what) {
    if (size <= limit) return 0;
    const StatusCode status = ERR_IOSTAT(kIoFileTooLong);
    // The detail goes first: setting a blank one, as an empty name would, drops words already
    // noted.
    err_set_pending_detail(text_trim(name));
    err_note_status_words(status, "is not " + std::string(what) + ": longer than " +
                                      std::to_string(limit) + " bytes");
    return status;
}

StatusCode file_unit_refuse_longer(std::int32_t unit, std::string_view name, std::int64_t limit,
                                   std::string_view what) {
    return file_refuse_longer(name, file_unit_size(unit), limit, what);
}

StatusCode file_handle_refuse_longer(FileHandle handle, std::string_view name, std::int64_t limit,
                                     std::string_view what) {
    return file_refuse_longer(name, file_handle_size(handle), limit, what);
}

}  // namespace drav
