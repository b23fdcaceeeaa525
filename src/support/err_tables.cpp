// The text tables of the status texts.
#include "support/err_tables.h"

#include <array>

namespace drav::err_tables {

namespace {

// Row n - 1 for Windows system error code n.
constexpr std::array<std::string_view, kWindowsNames> kWindowsNameTable = {
    "ERROR_INVALID_FUNCTION",  // 1
    "ERROR_FILE_NOT_FOUND",  // 2
    "ERROR_PATH_NOT_FOUND",  // 3
    "ERROR_TOO_MANY_OPEN_FILES",  // 4
    "ERROR_ACCESS_DENIED",  // 5
    "ERROR_INVALID_HANDLE",  // 6
    "ERROR_ARENA_TRASHED",  // 7
    "ERROR_NOT_ENOUGH_MEMORY",  // 8
    "ERROR_INVALID_BLOCK",  // 9
    "ERROR_BAD_ENVIRONMENT",  // 10
    "ERROR_BAD_FORMAT",  // 11
    "ERROR_INVALID_ACCESS",  // 12
    "ERROR_INVALID_DATA",  // 13
    "ERROR_OUTOFMEMORY",  // 14
    "ERROR_INVALID_DRIVE",  // 15
    "ERROR_CURRENT_DIRECTORY",  // 16
    "ERROR_NOT_SAME_DEVICE",  // 17
    "ERROR_NO_MORE_FILES",  // 18
    "ERROR_WRITE_PROTECT",  // 19
    "ERROR_BAD_UNIT",  // 20
    "ERROR_NOT_READY",  // 21
    "ERROR_BAD_COMMAND",  // 22
    "ERROR_CRC",  // 23
    "ERROR_BAD_LENGTH",  // 24
    "ERROR_SEEK",  // 25
    "ERROR_NOT_DOS_DISK",  // 26
    "ERROR_SECTOR_NOT_FOUND",  // 27
    "ERROR_OUT_OF_PAPER",  // 28
    "ERROR_WRITE_FAULT",  // 29
    "ERROR_READ_FAULT",  // 30
    "ERROR_GEN_FAILURE",  // 31
    "ERROR_SHARING_VIOLATION",  // 32
    "ERROR_LOCK_VIOLATION",  // 33
    "ERROR_WRONG_DISK",  // 34
    "no such error",  // 35
    "ERROR_SHARING_BUFFER_EXCEEDED",  // 36
    "no such error",  // 37
    "ERROR_HANDLE_EOF",  // 38
    "ERROR_HANDLE_DISK_FULL",  // 39
    "no such error",  // 40
    "no such error",  // 41
    "no such error",  // 42
    "no such error",  // 43
    "no such error",  // 44
    "no such error",  // 45
    "no such error",  // 46
    "no such error",  // 47
    "no such error",  // 48
    "no such error",  // 49
    "ERROR_NOT_SUPPORTED",  // 50
    "ERROR_REM_NOT_LIST",  // 51
    "ERROR_DUP_NAME",  // 52
    "ERROR_BAD_NETPATH",  // 53
    "ERROR_NETWORK_BUSY",  // 54
    "ERROR_DEV_NOT_EXIST",  // 55
    "ERROR_TOO_MANY_CMDS",  // 56
    "ERROR_ADAP_HDW_ERR",  // 57
    "ERROR_BAD_NET_RESP",  // 58
    "ERROR_UNEXP_NET_ERR",  // 59
    "ERROR_BAD_REM_ADAP",  // 60
    "ERROR_PRINTQ_FULL",  // 61
    "ERROR_NO_SPOOL_SPACE",  // 62
    "ERROR_PRINT_CANCELLED",  // 63
    "ERROR_NETNAME_DELETED",  // 64
    "ERROR_NETWORK_ACCESS_DENIED",  // 65
    "ERROR_BAD_DEV_TYPE",  // 66
    "ERROR_BAD_NET_NAME",  // 67
    "ERROR_TOO_MANY_NAMES",  // 68
    "ERROR_TOO_MANY_SESS",  // 69
    "ERROR_SHARING_PAUSED",  // 70
    "ERROR_REQ_NOT_ACCEP",  // 71
    "ERROR_REDIR_PAUSED",  // 72
    "no such error",  // 73
    "no such error",  // 74
    "no such error",  // 75
    "no such error",  // 76
    "no such error",  // 77
    "no such error",  // 78
    "no such error",  // 79
    "ERROR_FILE_EXISTS",  // 80
    "no such error",  // 81
    "ERROR_CANNOT_MAKE",  // 82
    "ERROR_FAIL_I24",  // 83
    "ERROR_OUT_OF_STRUCTURES",  // 84
    "ERROR_ALREADY_ASSIGNED",  // 85
    "ERROR_INVALID_PASSWORD",  // 86
    "ERROR_INVALID_PARAMETER",  // 87
    "ERROR_NET_WRITE_FAULT",  // 88
    "ERROR_NO_PROC_SLOTS",  // 89
    "no such error",  // 90
    "no such error",  // 91
    "no such error",  // 92
    "no such error",  // 93
    "no such error",  // 94
    "no such error",  // 95
    "no such error",  // 96
    "no such error",  // 97
    "no such error",  // 98
    "no such error",  // 99
    "ERROR_TOO_MANY_SEMAPHORES",  // 100
    "ERROR_EXCL_SEM_ALREADY_OWNED",  // 101
    "ERROR_SEM_IS_SET",  // 102
    "ERROR_TOO_MANY_SEM_REQUESTS",  // 103
    "ERROR_INVALID_AT_INTERRUPT_TIME",  // 104
    "ERROR_SEM_OWNER_DIED",  // 105
    "ERROR_SEM_USER_LIMIT",  // 106
    "ERROR_DISK_CHANGE",  // 107
    "ERROR_DRIVE_LOCKED",  // 108
    "ERROR_BROKEN_PIPE",  // 109
    "ERROR_OPEN_FAILED",  // 110
    "ERROR_BUFFER_OVERFLOW",  // 111
    "ERROR_DISK_FULL",  // 112
    "ERROR_NO_MORE_SEARCH_HANDLES",  // 113
    "ERROR_INVALID_TARGET_HANDLE",  // 114
    "no such error",  // 115
    "no such error",  // 116
    "ERROR_INVALID_CATEGORY",  // 117
    "ERROR_INVALID_VERIFY_SWITCH",  // 118
    "ERROR_BAD_DRIVER_LEVEL",  // 119
    "ERROR_CALL_NOT_IMPLEMENTED",  // 120
    "ERROR_SEM_TIMEOUT",  // 121
    "ERROR_INSUFFICIENT_BUFFER",  // 122
    "ERROR_INVALID_NAME",  // 123
    "ERROR_INVALID_LEVEL",  // 124
    "ERROR_NO_VOLUME_LABEL",  // 125
    "ERROR_MOD_NOT_FOUND",  // 126
    "ERROR_PROC_NOT_FOUND",  // 127
    "ERROR_WAIT_NO_CHILDREN",  // 128
    "ERROR_CHILD_NOT_COMPLETE",  // 129
    "ERROR_DIRECT_ACCESS_HANDLE",  // 130
    "ERROR_NEGATIVE_SEEK",  // 131
    "ERROR_SEEK_ON_DEVICE",  // 132
    "ERROR_IS_JOIN_TARGET",  // 133
    "ERROR_IS_JOINED",  // 134
    "ERROR_IS_SUBSTED",  // 135
    "ERROR_NOT_JOINED",  // 136
    "ERROR_NOT_SUBSTED",  // 137
    "ERROR_JOIN_TO_JOIN",  // 138
    "ERROR_SUBST_TO_SUBST",  // 139
    "ERROR_JOIN_TO_SUBST",  // 140
    "ERROR_SUBST_TO_JOIN",  // 141
    "ERROR_BUSY_DRIVE",  // 142
    "ERROR_SAME_DRIVE",  // 143
    "ERROR_DIR_NOT_ROOT",  // 144
    "ERROR_DIR_NOT_EMPTY",  // 145
    "ERROR_IS_SUBST_PATH",  // 146
    "ERROR_IS_JOIN_PATH",  // 147
    "ERROR_PATH_BUSY",  // 148
    "ERROR_IS_SUBST_TARGET",  // 149
    "ERROR_SYSTEM_TRACE",  // 150
    "ERROR_INVALID_EVENT_COUNT",  // 151
    "ERROR_TOO_MANY_MUXWAITERS",  // 152
    "ERROR_INVALID_LIST_FORMAT",  // 153
    "ERROR_LABEL_TOO_LONG",  // 154
    "ERROR_TOO_MANY_TCBS",  // 155
    "ERROR_SIGNAL_REFUSED",  // 156
    "ERROR_DISCARDED",  // 157
    "ERROR_NOT_LOCKED",  // 158
    "ERROR_BAD_THREADID_ADDR",  // 159
    "ERROR_BAD_ARGUMENTS",  // 160
    "ERROR_BAD_PATHNAME",  // 161
    "ERROR_SIGNAL_PENDING",  // 162
    "ERROR_",  // 163
    "ERROR_MAX_THRDS_REACHED",  // 164
    "ERROR_",  // 165
    "ERROR_",  // 166
    "ERROR_LOCK_FAILED",  // 167
    "ERROR_",  // 168
    "ERROR_",  // 169
    "ERROR_BUSY",  // 170
    "ERROR_",  // 171
    "ERROR_",  // 172
    "ERROR_CANCEL_VIOLATION",  // 173
    "ERROR_ATOMIC_LOCKS_NOT_SUPPORTED",  // 174
    "ERROR_",  // 175
    "ERROR_",  // 176
    "ERROR_",  // 177
    "ERROR_",  // 178
    "ERROR_",  // 179
    "ERROR_INVALID_SEGMENT_NUMBER",  // 180
};

// Row n - 1 for run-time I/O status n; empty where the run time has no message.
constexpr std::array<std::string_view, kRunTimeMessages> kRunTimeTable = {
    "",  // 1
    "",  // 2
    "",  // 3
    "",  // 4
    "",  // 5
    "",  // 6
    "",  // 7
    "",  // 8
    "Permission to access file denied",  // 9
    "Cannot overwrite existing file",  // 10
    "Unit not connected",  // 11
    "",  // 12
    "",  // 13
    "",  // 14
    "",  // 15
    "",  // 16
    "Syntax error in NAMELIST input",  // 17
    "To many values for NAMELIST variable",  // 18
    "Invalid reference to variable in NAMELIST input",  // 19
    "REWIND error",  // 20
    "Duplicate file specifications",  // 21
    "Input record too long",  // 22
    "BACKSPACE error",  // 23
    "End-of-file during read",  // 24
    "Record number outside range",  // 25
    "OPEN or DEFINE FILE required",  // 26
    "Too many records in I/O statement",  // 27
    "CLOSE error",  // 28
    "File not found",  // 29
    "Open failure",  // 30
    "Mixed file access modes",  // 31
    "Invalid logical unit number",  // 32
    "ENDFILE error",  // 33
    "Unit already open",  // 34
    "Segmented record format error",  // 35
    "Attempt to access non-existent record",  // 36
    "Inconsistent record length",  // 37
    "Error during write",  // 38
    "Error during read",  // 39
    "Recursive I/O operation",  // 40
    "Insufficient virtual memory",  // 41
    "No such device",  // 42
    "File name specification error",  // 43
    "Inconsistent record type",  // 44
    "Keyword value error in OPEN statement",  // 45
    "Inconsistent OPEN/CLOSE parameters",  // 46
    "Write to READONLY file",  // 47
    "Invalid argument to run-time library",  // 48
    "",  // 49
    "",  // 50
    "Inconsistent file organization",  // 51
    "",  // 52
    "No current record",  // 53
    "",  // 54
    "DELETE error",  // 55
    "",  // 56
    "FIND error",  // 57
    "Format syntax error at or near xx",  // 58
    "List-directed I/O syntax error",  // 59
    "Infinite format loop",  // 60
    "Format/variable-type mismatch",  // 61
    "Syntax error in format",  // 62
    "Output conversion error",  // 63
    "Input conversion error",  // 64
    "Floating invalid",  // 65
    "Output statement overflows record",  // 66
    "Input statement requires too much data",  // 67
    "Variable format expression value error",  // 68
    "",  // 69
    "Integer overflow",  // 70
    "Integer divide by zero",  // 71
    "Floating overflow",  // 72
    "Floating divide by zero",  // 73
    "Floating underflow",  // 74
    "Floating point exception",  // 75
    "IOT trap signal",  // 76
    "Subscript out of range",  // 77
    "Process killed",  // 78
    "Process quit",  // 79
    "",  // 80
    "",  // 81
    "",  // 82
    "",  // 83
    "",  // 84
    "",  // 85
    "",  // 86
    "",  // 87
    "",  // 88
    "",  // 89
    "",  // 90
    "",  // 91
    "",  // 92
    "",  // 93
    "",  // 94
    "Floating-point conversion failed",  // 95
    "",  // 96
    "",  // 97
    "",  // 98
    "",  // 99
    "",  // 100
    "",  // 101
    "",  // 102
    "",  // 103
    "",  // 104
    "",  // 105
    "",  // 106
    "",  // 107
    "Cannot stat file",  // 108
};

// The rows are looked up by code, not by position, so the slot number carries no meaning beyond
// search order. The codes are all different, which means the order decides only how soon a row is
// met, not which text is found. The count 12 is written into the type: a row added without raising
// it does not compile, and a count raised without a row leaves a last row of code 0 and empty
// text, which looks the same as an unused slot.
constexpr std::array<OwnCode, 12> kOwnCodes = {{
    {10240, "Can't access display memory"},
    {8192, "Can't access LUT surrogate"},
    {8193, "Can't access interrupt surrogate"},
    {256, "Can't find a free I/O channel"},
    {257, "Attempted access past header item"},
    {258, "Attempt to access wrong data type"},
    {259, "Early termination of header read/write"},
    {260, "Buffer too small to receive data"},
    {261, "Unrecognized frame type"},
    {262, "Header item mismatch"},
    {263, "Too many overflows"},
    {264, "Error writing overflow table"},
}};

}  // namespace

// The name is found by position alone: code n is row n - 1, so code 2 reads row 1,
// "ERROR_FILE_NOT_FOUND". The result views a string literal and stays valid for the whole run. An
// empty result means the code lies outside 1 to 180; a gap inside the range still gives visible
// text, "no such error" or "ERROR_". Callers can therefore tell the two cases apart by testing for
// empty.
std::string_view windows_name(int code) {
    // The range test has to come before the lookup, because operator[] of std::array checks
    // nothing: code 0 would become index -1 and, cast to size_t, a huge offset. The empty view
    // returned here has a null data(), so it must be used with its size and not handed on as a
    // zero-terminated string. kWindowsNames also sizes the table, so limit and table cannot drift
    // apart.
    if (code < 1 || code > kWindowsNames) return {};
    // Since position is the code, the filler rows for unused numbers hold the later names in
    // place. Code 112 reads row 111, "ERROR_DISK_FULL"; removing the filler for 35 would move it
    // and every other later name by one. A missing row at the end would still compile and give an
    // empty name for the highest code.
    return kWindowsNameTable[static_cast<std::size_t>(code - 1)];
}

// n is the bare run-time number, without the 2000 that ERR_IOSTAT adds: status 2029 has to arrive
// as 29, which reads row 28, "File not found". An empty result has two causes here, a number
// outside 1 to 108 or a number inside it without a message, such as 1 or 49. A caller that wants
// to show something in both cases needs one fallback for empty text and no separate range test.
std::string_view run_time_message(int n) {
    // Negative values, such as the -1 of an end of file, stop here as well as large ones. A status
    // passed whole by mistake, say 2064 in place of 64, is above 108 and gives the empty text, not
    // the message of some other number.
    if (n < 1 || n > kRunTimeMessages) return {};
    // The text is returned exactly as the table holds it. Number 58 gives "Format syntax error at
    // or near xx" with the "xx" still in it, since nothing is filled in here. The last row serves
    // n = 108: index 107, "Cannot stat file".
    return kRunTimeTable[static_cast<std::size_t>(n - 1)];
}

// The argument is a slot and not a status: a caller walks the slots from 0 and compares the code
// of each with the status it looks for. Slots 0 to 11 hold rows, and slots 12 to 63 come back as
// code 0 with empty text. A search for status 0 would match the first unused slot, so success has
// to be dealt with before the walk.
OwnCode own_code(int slot) {
    // The limit is the number of rows really present, not kOwnCodeSlots, so a walk over all 64
    // slots never reads past the table. Negative slots and slots of 64 or more get the same empty
    // answer. The size is cast to int to keep the comparison signed.
    if (slot < 0 || slot >= static_cast<int>(kOwnCodes.size())) return {0, {}};
    // The row is returned as a copy, so a caller cannot change the table through it; its text
    // still views a literal and outlives the copy. Slot 0 gives code 10240, slot 3 gives 256 and
    // slot 11 gives 264.
    return kOwnCodes[static_cast<std::size_t>(slot)];
}

}  // namespace drav::err_tables
