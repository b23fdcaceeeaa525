// The video link library (status facility 1151): the requests to the video
// program, the texts of its statuses and a name builder for image files.
//
// The video program shows the live picture of the sample camera and can
// freeze it or save it as an image file.  Each request is one exchange on
// the video channel (instrument/companion_link.h; logical name
// DRAV$VIDEO_PIPE, else the socket "kelvane_pipe_molva_to_scopix_1.0" in the
// private socket directory) with the program as the server: wait up to
// 1000 ms for the video program to connect, send one 276-byte VideoRequest
// (instrument/video_request.h), read one 276-byte reply.
//
// Results of an exchange: 0 the reply arrived; 1 no video program of ours
// connected within 1000 ms; 2 the socket could not be made; 3 the wait for
// the connection failed; 5 a reply of another length, a failed read, a
// peer that closed, or no reply within kCompanionReplyWaitMs.
//
// Main thread only; an exchange blocks the caller without pumping messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "instrument/video_request.h"
#include "support/err.h"
#include "support/text.h"

namespace drav {

constexpr int kVidFacility = 1151;
// The status of a non-zero result r.
constexpr StatusCode vid_status(std::int32_t r) { return r == 0 ? 0 : kVidFacility * 65536 + r; }

// One exchange: send request, the reply into reply.
std::int32_t vid_transact(const VideoMessage& request, VideoMessage& reply);

// Requests of code 3, 4 and 2 with an all-zero body.
// The message of a video program that does not answer: where it was looked
// for (DRAV$VIDEO_PIPE and the socket's address).
std::string vid_missing_text();

std::int32_t VID_SEND_LIVE();
std::int32_t VID_SEND_FREEZE();
std::int32_t VID_SEND_REQUEST2();
// Save requests of code 6 and 1 with path (sent as given) and its image
// format.  A path that does not fit 256 bytes with its NUL is not sent:
// result 2.
std::int32_t VID_SEND_SAVE_IMAGE(std::string_view path);
std::int32_t VID_SEND_SAVE_IMAGE_R1(std::string_view path);

// VID_SEND_LIVE as a status (0 or facility 1151).
void VID_LIVE(StatusCode& status);

// Ask the video program to save its current picture under path, a file
// spec (its text up to the last non-blank character; the caller's text is
// left as it is).  The spec is sent as the POSIX path the path layer makes
// of it, the image format taken from the spec.  A spec the path layer
// refuses gives its error, and a path that does not fit 256 bytes with its
// NUL gives 206, before anything is sent; a failed exchange gives its
// facility 1151 status.
void VID_SAVE_IMAGE(TextIn path, StatusCode& status);
// The same with request code 1.
void VID_SAVE_IMAGE_R1(TextIn path, StatusCode& status);
// Request 2 and, when its result is 0, request 1 with the path (prepared as
// for VID_SAVE_IMAGE before anything is sent).
void VID_SEND_2_THEN_SAVE(TextIn path, StatusCode& status);

// The text of a facility 1151 status: codes 1 to 6 their texts (60-character
// cells; when TEKO$LANGUAGE names another language than English, replaced
// once, at the first use, from the message file "vid_lib.err"), another
// code "VID_LIB error #" and the status word in 10 characters; a status of
// another facility a blank text; 0 leaves the text untouched.
void VID_ERROR_TEXT(StatusCode status, TextOut text);

// An image file name: the device (with ":"), the directory between "/"s,
// the base cut to the name characters less the run characters of the
// frame-name rules, "_" (not in the old naming style) and the run in
// RUNCHARS digits of RUNBASE, and the extension of TEKO$VIDEOFORMAT (read
// once: 1 ".bmp", 2 ".tga", anything else ".jpg").  The fifth text is not
// used.  Example: D, video, ylid0001, 3 give "D:/video/ylid000_3.jpg".
void VID_SNAPSHOT_NAME(TextIn device, TextIn directory, TextIn base, TextIn run, TextIn fifth,
                       TextOut name);

// The translated texts and the image format are looked up again (tests).
void vid_lib_reset();

}  // namespace drav
