// Frame files read again and again (the air frame of a BACKGROUND batch):
// the packed images of the last files read this way are kept, and a file
// that has not changed since is not read again.
//
// A kept image stands for its file while the file's stamp (os/file.h: the
// same file by device and inode, its size, its last write and its last
// change to the nanosecond) and the header its open read are those the
// image was read with.  A file rewritten in place changes its times, one
// renamed over the name is another inode, so either is read again.  A time
// stamp is as fine as the file system's clock: a file changed so recently
// (within kFraKeptSettleNs of the read) that a further change could carry
// the same stamp is read each time until it has settled.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "frames/hdr.h"

namespace drav {

// How long a file's last change must lie behind its read for the image to
// be kept: more than any file system's time step.
constexpr std::int64_t kFraKeptSettleNs = 2'000'000'000;

// A frame file's packed image (pixels, then the overflow table) and its
// header as FRA_READ_IMAGE leaves them.
struct FraKeptImage {
    HeaderBuffer header{};
    std::vector<std::byte> image;
};

// FRA_READ_IMAGE of a file FRA_OPEN opened (header: as the open returned
// it) into an array of its own, as large as the header asks (at most
// kScratchBufferBytes, the work area such reads have used: a larger image
// gives FRA_READ_IMAGE's status), or the kept image of an unchanged file.
// header receives the header after the read.  Returns the image, or null
// with status set (the statuses and error details of FRA_READ_IMAGE).  The
// two images used last are kept.
std::shared_ptr<const FraKeptImage> fra_read_image_kept(std::int32_t handle, HeaderOut header,
                                                        StatusCode& status);

// Files read, and reads saved by a kept image, since the last reset.
struct FraKeptCounts {
    std::int64_t reads = 0;
    std::int64_t reuses = 0;
};
FraKeptCounts fra_kept_counts();

// Forget every kept image and the counts; settle_ns: the time a change must
// lie behind a read (tests make it 0 to keep a file just written).
void fra_kept_reset(std::int64_t settle_ns = kFraKeptSettleNs);

}  // namespace drav
