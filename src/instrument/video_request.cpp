/*
 * Builds the messages byte by byte in a zeroed array, so neither host byte order nor struct
 * padding affects them; a save request is a plain request with path and format written in.
 */
#include "instrument/video_request.h"

namespace drav {

namespace {

void put_int32(VideoMessage& m, std::size_t offset, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    // Shifting the unsigned copy puts the low byte first: 260 becomes 04 01 00 00.
    for (std::size_t i = 0; i < 4; ++i) m[offset + i] = static_cast<char>((u >> (8 * i)) & 0xFFU);
}

}  // namespace

std::int32_t video_image_format(std::string_view path) {
    std::int32_t format = 0;
    if (path.find(".bmp") != std::string_view::npos) format = 1;
    if (path.find(".tga") != std::string_view::npos) format = 2;
    return format;
}

VideoMessage video_request(std::int32_t code) {
    VideoMessage m{};
    put_int32(m, 0, code);
    return m;
}

bool video_save_request(std::int32_t code, std::string_view path, std::int32_t format,
                        VideoMessage& out) {
    out.fill(0);
    if (path.size() + 1 > kVideoPathRoom || path.find('\0') != std::string_view::npos) return false;
    out = video_request(code);
    // copy adds no NUL; the zeros left by video_request end the path.
    path.copy(out.data() + kVideoPathOffset, path.size());
    put_int32(out, kVideoFormatOffset, format);
    return true;
}

}  // namespace drav
