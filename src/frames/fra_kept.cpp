// Frame files read again and again: the kept images.
#include "frames/fra_kept.h"

#include <algorithm>
#include <cstring>

#include "frames/fra_layout.h"
#include "frames/fra_read.h"
#include "os/file.h"
#include "support/scratch_buffer.h"

namespace drav {

namespace {

constexpr std::size_t kKeptImages = 2;

struct Kept {
    OsFileStamp stamp;
    HeaderBuffer opened{};  // the header as the open read it
    bool settled = false;   // may stand for its file at a later read
    std::shared_ptr<FraKeptImage> image;
};

struct Store {
    std::vector<Kept> kept;  // the one used last first
    FraKeptCounts counts;
    std::int64_t settle_ns = kFraKeptSettleNs;
};

Store& store() {
    static Store s;
    return s;
}

bool same_file(const OsFileStamp& a, const OsFileStamp& b) {
    return a.device == b.device && a.inode == b.inode;
}

// The bytes the reads of FRA_READ_IMAGE need for the image a header
// describes, native or old layout, bounded by the work area such reads
// have had; 0 when the header has no image (the read then says why).
std::size_t bytes_to_read(HeaderIn header) {
    FrameGeometry g;
    if (fra_get_geometry(header, g) != 0) return 0;
    const std::int64_t table = 16 * std::int64_t{g.noverfl};
    const std::int64_t need = g.pixel_bytes() + std::max(fra_native_overflow_bytes(g.noverfl, false),
                                                         table + fra_old_table_bytes(g.noverfl));
    return static_cast<std::size_t>(std::min<std::int64_t>(need, kScratchBufferBytes));
}

}  // namespace

std::shared_ptr<const FraKeptImage> fra_read_image_kept(std::int32_t handle, HeaderOut header,
                                                        StatusCode& status) {
    status = 0;
    Store& s = store();
    OsFileStamp stamp;
    const bool stamped = os_file_stamp(handle, stamp);
    std::shared_ptr<FraKeptImage> image;
    if (stamped) {
        const auto same =
            std::find_if(s.kept.begin(), s.kept.end(), [&](const Kept& k) { return same_file(k.stamp, stamp); });
        if (same != s.kept.end()) {
            if (same->settled && same->stamp == stamp &&
                std::memcmp(same->opened.data(), header.data(), kHdrBytes) == 0) {
                std::rotate(s.kept.begin(), same, same + 1);
                ++s.counts.reuses;
                std::memcpy(header.data(), s.kept.front().image->header.data(), kHdrBytes);
                return s.kept.front().image;
            }
            // The file has changed, or had not settled: its array is used
            // again when nobody holds it.
            if (same->image.use_count() == 1) image = std::move(same->image);
            s.kept.erase(same);
        }
    }

    Kept entry;
    std::memcpy(entry.opened.data(), header.data(), kHdrBytes);
    if (!image) image = std::make_shared<FraKeptImage>();
    image->image.resize(bytes_to_read(header));
    ++s.counts.reads;
    std::int32_t size = 0;
    FRA_READ_IMAGE(handle, image->image, header, size, status);
    if (status != 0) return nullptr;
    std::memcpy(image->header.data(), header.data(), kHdrBytes);
    if (stamped) {
        entry.stamp = stamp;
        entry.settled = std::max(stamp.modified_ns, stamp.changed_ns) < os_file_system_now_ns() - s.settle_ns;
        entry.image = image;
        s.kept.insert(s.kept.begin(), std::move(entry));
        if (s.kept.size() > kKeptImages) s.kept.resize(kKeptImages);
    }
    return image;
}

FraKeptCounts fra_kept_counts() { return store().counts; }

void fra_kept_reset(std::int64_t settle_ns) {
    Store& s = store();
    s.kept.clear();
    s.counts = FraKeptCounts{};
    s.settle_ns = settle_ns;
}

}  // namespace drav
