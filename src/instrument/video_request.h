// The video program's request message (VideoRequest): 276 bytes,
// little-endian, written field by field; every byte a code does not use is 0.
//
//   offset   0  request code, signed 32-bit
//   offset   4  image file path: its bytes and a NUL (codes 1 and 6), 256 bytes
//   offset 260  image format, signed 32-bit: 0 TIFF, 1 BMP, 2 TGA (codes 1 and 6)
//   offset 264  12 bytes of 0
//
// The reply has the same length; only its length is looked at.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace drav {

constexpr std::size_t kVideoMessageSize = 276;
constexpr std::size_t kVideoPathOffset = 4;
constexpr std::size_t kVideoPathRoom = 256;  // the path and its NUL
constexpr std::size_t kVideoFormatOffset = 260;

using VideoMessage = std::array<char, kVideoMessageSize>;

// Request codes.
constexpr std::int32_t kVideoSaveImageR1 = 1;  // save to the path (second form)
constexpr std::int32_t kVideoRequest2 = 2;     // sent before a code 1 save
constexpr std::int32_t kVideoLive = 3;
constexpr std::int32_t kVideoFreeze = 4;
constexpr std::int32_t kVideoSaveImage = 6;

// The image format of a save path: 0, then 1 when it contains ".bmp", then
// 2 when it contains ".tga" (case counts; both give 2).
std::int32_t video_image_format(std::string_view path);

// A request of code without a path (all other bytes 0).
VideoMessage video_request(std::int32_t code);

// A save request of code with path and its image format.  False (out all
// 0) when the path with its NUL does not fit 256 bytes or holds a NUL.
bool video_save_request(std::int32_t code, std::string_view path, std::int32_t format,
                        VideoMessage& out);

}  // namespace drav
