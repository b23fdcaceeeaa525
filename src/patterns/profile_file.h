// The profile calibration file (*.pro): measured instrument lineshapes, one
// block per profile, in ascending order of their peak position.
//
// The file is a series of 4-byte little-endian records (record r at byte
// 4 (r - 1)) without a file header.  Block k starts at record o_k + 1, with
// o_1 = 0 and o_(k+1) = o_k + 39 + n_k.  Records of a block, from its start:
//   1 "PRO "            2 point count n        3 time per step
//   4 step              5-6 integer 0          7 2-theta of the first point
//   8-10 0.0            11-18 title (32 chars) 19 alpha-1   20 alpha-2
//   21-28 integer 0     29 peak position (the sort key)     30 FWHM
//   31 position shift   32-38 reserved (zero)  39 profile count - 1
//   40 .. 39 + n the points.
// Only the first block's record 39 is read.  The oldest RAW layout ("RAW ",
// *.raw) has the same block structure; its ranges are removed by the same
// routine.
//
// Statuses: 0; -1 with the detail text "NAME: Invalid PROFILE file (WHAT)",
// the file named and what is wrong with it said in plain words ("truncated
// at byte N", "item point count unreadable", "item step unreadable"...) (a first
// record that is not "PRO ", or any count, offset or value of the file that
// does not hold: a profile count below 1, a point count outside 1..16384, a
// block that does not begin with "PRO " or does not lie wholly in the file, a
// step of 0 or a value that is not finite; for a change also bytes after
// the last block the count names, which the change would lose); -2 with
// "Requested range not found"; otherwise the Windows error of the failed
// open, read, write or close (the file layer of the 1-D formats,
// patterns/raw_file.h).  Detail texts go to PendingErrorText.  The file is
// always closed.
//
// PROFILE_INSERT and PROFILE_REMOVE write the new file to a temporary beside
// the old one and rename it over it only when everything succeeded: a refused
// or failed change leaves the old file byte for byte.  The new file ends
// after its last block.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "support/err.h"
#include "support/text.h"

namespace drav {

// The most points of one block.
constexpr std::int32_t kProfileMaxPoints = 16384;
// The header records of a block.
constexpr std::int32_t kProfileHeaderRecords = 39;

constexpr StatusCode kProfileInvalid = -1;   // the file (or the profile given) does not hold
constexpr StatusCode kProfileNotFound = -2;  // "Requested range not found"

// What tells one block layout from another: the magic of every block, the
// default file spec and the detail text of an invalid file.
struct ProfileLayout {
    std::string_view magic;
    std::string_view default_spec;
    std::string_view invalid_text;
};
inline constexpr ProfileLayout kProfileLayout{"PRO ", "*.pro", "Invalid PROFILE file"};
inline constexpr ProfileLayout kRawV1Layout{"RAW ", "*.raw", "Invalid RAW V1 file"};

// The mean wavelength of an alpha-1 wavelength: the known tubes' mean when
// alpha-1 lies within 0.01 of theirs, else alpha-1 itself.
float profile_mean_wavelength(float alpha1);

// Read profile n (1 the first, in ascending peak order; 0 or below reads the
// first) of the file (default spec "*.pro").  points holds the caller's
// capacity: a block of more points is refused (-1); the first n_points
// values receive the profile, the rest are left alone.  wavelengths receive
// mean, alpha-1 and alpha-2 (the fourth, beta, is not set); title the 32
// title characters, cut or blank-filled to its length; count the number of
// profiles of the file (also set with -2).  last = first + (n_points - 1) x
// step.  The other outputs are set only on success.
StatusCode PROFILE_READ(TextIn file, std::int32_t n, std::span<float> points, float& first,
                        float& last, float& step, std::span<float, 4> wavelengths,
                        float& time_per_step, TextOut title, std::int32_t& count, float& peak,
                        float& fwhm, float& shift);

// Store a profile of m = nearest integer of (last - first) / step, plus 1,
// points from points.  A name without extension gets ".pro".  add != 0
// extends an existing file (an empty one counts as new): the block goes
// after the last block whose peak position is <= peak, and every block's
// record 39 becomes the new count minus 1; add = 0 replaces the file.
// wavelengths: alpha-1 ([1]) and alpha-2 ([2]) are stored; the title's first
// 32 characters, blank-filled.  Refused with -1 before anything is touched:
// a blank name ("No profile file name"), m outside 1..min(16384, points
// size) or a value to store that is not finite, step 0 ("Invalid profile
// data"), an existing file that is neither empty nor a profile file, or any
// damage found in its blocks ("Invalid PROFILE file").
StatusCode PROFILE_INSERT(TextIn file, std::int32_t add, std::span<const float> points,
                          float first, float last, float step,
                          std::span<const float, 4> wavelengths, float time_per_step,
                          TextIn title, float peak, float fwhm, float shift);

// Remove profile n (default spec "*.pro"): the only profile leaves an empty
// file; otherwise the later blocks move down and the first block's record
// 39 becomes the count minus 2.  n below 1 or above the count gives -2.
StatusCode PROFILE_REMOVE(TextIn file, std::int32_t n);

// The removal with the layout given (PROFILE_REMOVE is it with
// kProfileLayout).
StatusCode profile_remove_block(TextIn file, std::int32_t n, const ProfileLayout& layout);

// Remove range n of an oldest-layout RAW file (kRawV1Layout).
StatusCode RAW_AT1_REMOVE_RANGE(TextIn file, std::int32_t n);

}  // namespace drav
