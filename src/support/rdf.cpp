// Line readers (RDF).
#include "support/rdf.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "os/file.h"
#include "support/blkio.h"
#include "support/err.h"
#include "support/str.h"

namespace drav {

namespace {

// Serves text lines from files through a fixed table of buffered channels. Each public call looks
// its channel up in g_table with find and hands the slot's context to the RDF_CTX function that
// does the work. RDF_CTX_READ_LINE copies characters out of the buffer and refills it through
// BIN_READ when it runs dry; position, count and pending carry over from one call to the next, so
// a line may span several fills. A slot is freed only after its file has been closed or its open
// has failed.
constexpr char kLineFeed = 10;
constexpr char kCarriageReturn = 13;
// The position of a channel whose next read is the file's first (after the
// open or a rewind): a byte-order mark there is skipped.
constexpr std::int32_t kAtFileStart = -1;

// One channel's context: 1024 bytes, allocated at open and freed at close.
struct RdfContext {
    FileHandle handle;
    std::int32_t position;  // next unread byte of the buffer (kAtFileStart: none read yet)
    std::int32_t count;     // valid bytes in the buffer (-1 after a failed read)
    StatusCode pending;     // status of the last fill
    std::array<char, kRdfBufferBytes> buffer;
};
// The fields before the buffer take 16 bytes beside its 1008; a changed field type or buffer size
// stops the build here.
static_assert(sizeof(RdfContext) == 1024);

// Channel 0 marks a free slot, and the context is then null; a slot with a nonzero channel owns
// its context.
struct RdfSlot {
    RdfChannel channel = 0;
    RdfContext* context = nullptr;
};

// The channel table and the next channel number.
std::array<RdfSlot, kRdfMaxChannels> g_table{};
RdfChannel g_next_channel = 1;

// Free slots hold channel 0, so without the first test a search for 0 would return one of them
// with its null context.
RdfSlot* find(RdfChannel channel) {
    if (channel == 0) return nullptr;
    for (auto& slot : g_table)
        if (slot.channel == channel) return &slot;
    return nullptr;
}

// After 2147483647 the counter goes back to 1, because adding 1 would overflow. A number still
// held by an open channel is passed over, and since the table is small the loop soon meets a free
// one.
RdfChannel new_channel_number() {
    for (;;) {
        const RdfChannel c = g_next_channel;
        g_next_channel = c == INT32_MAX ? 1 : c + 1;
        if (find(c) == nullptr) return c;
    }
}

// The context was built by placement new in OS_MALLOC memory, so its destructor is called by hand
// before the memory is released. The file is not closed here: RDF_CTX_CLOSE must come first.
void free_slot(RdfSlot& slot) {
    slot.context->~RdfContext();
    OS_FREE(slot.context);
    slot = RdfSlot{};
}

// ---- The work on a context ---------------------------------------------------------

StatusCode RDF_CTX_OPEN(RdfContext& ctx, TextIn file, TextIn dflt) {
    StatusCode status = 0;
    ctx.handle = BIN_OPEN(file, dflt, "OLD", 0, status);
    ctx.position = kAtFileStart;
    ctx.count = 0;
    ctx.pending = 0;
    return status;
}

StatusCode RDF_CTX_CLOSE(RdfContext& ctx) {
    StatusCode status = 0;
    BIN_CLOSE(ctx.handle, status);
    ctx.handle = -1;
    return status;
}

// Clearing pending is what lets a channel that met the end of the file or an error read again.
StatusCode RDF_CTX_REWIND(RdfContext& ctx) {
    StatusCode status = 0;
    BIN_SEEK(ctx.handle, 0, status);
    ctx.position = kAtFileStart;
    ctx.count = 0;
    ctx.pending = 0;
    return status;
}

StatusCode RDF_CTX_READ_LINE(RdfContext& ctx, TextOut line, int limit) {
    // A negative limit becomes 0, and then a line is consumed without storing anything. Capping
    // the size at INT32_MAX keeps the cast in range.
    limit = std::clamp(limit, 0, static_cast<int>(std::min<std::size_t>(line.size(), INT32_MAX)));
    int k = 0;
    for (;;) {
        const bool first = ctx.position == kAtFileStart;
        // Once pending is set the file is not read again; only what is left in the buffer is
        // handed out.
        if (ctx.pending == 0 && (first || ctx.position >= ctx.count)) {
            StatusCode read_status = 0;
            const std::int32_t got =
                BIN_READ(ctx.handle, std::span<char>(ctx.buffer), kRdfBufferBytes, read_status);
            ctx.count = got;
            // The status is kept rather than returned, so that bytes delivered by the same fill
            // are still used first.
            if (read_status != 0) ctx.pending = read_status;
            ctx.position = 0;
            if (first && got > 0)
                ctx.position = static_cast<std::int32_t>(
                    str_byte_order_mark({ctx.buffer.data(), static_cast<std::size_t>(got)}));
        } else if (first) {
            ctx.position = 0;
        }
        if (ctx.position >= ctx.count) return ctx.pending;
        while (ctx.position < ctx.count) {
            if (k == limit) {
                // The rest of the line is dropped: on to its line feed.
                const char* from = ctx.buffer.data() + ctx.position;
                const auto left = static_cast<std::size_t>(ctx.count - ctx.position);
                const void* lf = std::memchr(from, kLineFeed, left);
                if (lf == nullptr) {
                    ctx.position = ctx.count;
                    break;
                }
                ctx.position += static_cast<std::int32_t>(static_cast<const char*>(lf) - from);
            }
            const char c = ctx.buffer[static_cast<std::size_t>(ctx.position++)];
            if (c == kLineFeed) {
                // k counts stored characters only: for "ab", CR, LF it is 2, and blanking starts
                // at the third position.
                if (k < limit) text_blank(line.subspan(static_cast<std::size_t>(k)));
                return 0;
            }
            if (c == kCarriageReturn) continue;
            // Characters beyond the limit are dropped without being counted,
            // so a line of any length (over 2^31 characters too) is cut.
            if (k < limit) line[static_cast<std::size_t>(k++)] = c;
        }
        // The buffer ran out before a line feed. Without a pending status the loop fills it again
        // and k goes on from where it stood.
        if (ctx.pending != 0) return ctx.pending;
    }
}

}  // namespace

RdfChannel RDF_OPEN(TextIn file, TextIn dflt, TextOut message, StatusCode& status) {
    text_set(message, file);
    RdfSlot* slot = nullptr;
    for (auto& s : g_table) {
        if (s.channel == 0) {
            slot = &s;
            break;
        }
    }
    if (slot == nullptr) {
        status = -4;
        text_set(message, "Too many open RDF channels");
        return 0;
    }
    void* memory = OS_MALLOC(sizeof(RdfContext));
    if (memory == nullptr) {
        status = -3;
        text_set(message, "Not enough memory for RDF context");
        return 0;
    }
    slot->context = new (memory) RdfContext{};
    // The slot still has channel 0 during this search, so it cannot clash with the number being
    // chosen.
    slot->channel = new_channel_number();
    status = RDF_CTX_OPEN(*slot->context, file, dflt);
    if (status != 0) {
        free_slot(*slot);
        return 0;
    }
    return slot->channel;
}

void RDF_CLOSE(RdfChannel channel, StatusCode& status) {
    RdfSlot* slot = find(channel);
    if (slot == nullptr) {
        status = 0;
        if (DBG_LEVEL() >= 1) {
            char text[64];
            std::snprintf(text, sizeof text, "Attempt to close unopened RDF %d", channel);
            ERR_CONSOLE_LINE(text);
        }
        return;
    }
    // The slot is freed whatever this status says, so a failed close cannot be repeated on the
    // same channel.
    status = RDF_CTX_CLOSE(*slot->context);
    free_slot(*slot);
}

void RDF_REWIND(RdfChannel channel, StatusCode& status) {
    RdfSlot* slot = find(channel);
    status = slot == nullptr ? -2 : RDF_CTX_REWIND(*slot->context);
}

void RDF_READ_LINE(RdfChannel channel, TextOut line, int limit, StatusCode& status) {
    RdfSlot* slot = find(channel);
    status = slot == nullptr ? -2 : RDF_CTX_READ_LINE(*slot->context, line, limit);
}

int RDF_IS_OPEN(RdfChannel channel) { return find(channel) != nullptr ? 1 : 0; }

void rdf_reset() {
    for (auto& slot : g_table) {
        if (slot.channel == 0) continue;
        RDF_CTX_CLOSE(*slot.context);
        free_slot(slot);
    }
    g_next_channel = 1;
}

}  // namespace drav
