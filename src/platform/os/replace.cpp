/*
 * Resolves both names, refuses anything but plain files, then renames, so that the target is
 * replaced in one step.
 */
#include "platform/os/replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/os/oserror.h"
#include "platform/os/path.h"

namespace drav {

int os_replace_file(TextIn from, TextIn to) {
    OsPath source;
    if (int err = os_path_find_existing(from, source); err != 0) return err;
    OsPath target;
    if (int err = os_path_from_spec(to, target); err != 0) return err;
    if (source.kind != OsPathKind::file || target.kind != OsPathKind::file) return kWinAccessDenied;
    // Looked up before the rename, while the entry under the old spelling can still be found.
    OsPath existing;
    const bool other_case = os_path_find_existing(to, existing) == 0 &&
                            existing.kind == OsPathKind::file && existing.path != target.path;
    struct stat st{};
    // stat follows links, so a link to a directory is refused too.
    if (::stat(target.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kWinAccessDenied;
    if (std::rename(source.path.c_str(), target.path.c_str()) != 0)
        return os_error(errno, OsOp::Rename, target.path);
    // If the source was itself that entry, the rename has moved it and lstat fails.
    if (other_case && ::lstat(existing.path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        ::unlink(existing.path.c_str());
    return 0;
}

}  // namespace drav
