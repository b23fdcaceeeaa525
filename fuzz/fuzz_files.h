// Helpers shared by the fuzz targets: a private temporary directory, files
// written from the input, and seeds.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/console_sink.h"
#include "support/err.h"

namespace drav::fuzz {

// A directory of this process, made on first use.
inline const std::string& temp_dir() {
    static const std::string dir = [] {
        std::string d = (std::filesystem::temp_directory_path() / "drav_fuzz_XXXXXX").string();
        if (::mkdtemp(d.data()) == nullptr) std::abort();
        return d;
    }();
    return dir;
}

// The path of a file of the temporary directory.
inline std::string temp_file(std::string_view name) { return temp_dir() + "/" + std::string(name); }

inline bool write_bytes(const std::string& path, const void* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

inline bool write_text(const std::string& path, std::string_view text) {
    return write_bytes(path, text.data(), text.size());
}

// The seed directory named by DRAV_FUZZ_SEEDS when it exists and is empty,
// else an empty string.
inline std::string seed_dir() {
    const char* dir = std::getenv("DRAV_FUZZ_SEEDS");
    if (dir == nullptr || *dir == '\0') return {};
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec) || !std::filesystem::is_empty(dir, ec)) return {};
    return dir;
}

// Console lines are read through (so that a bad view shows) and dropped.
inline void quiet_console() {
    static const bool installed = [] {
        console_set_sink([](std::string_view bytes) {
            volatile unsigned sum = 0;
            for (char c : bytes) sum = sum + static_cast<unsigned char>(c);
        });
        return true;
    }();
    (void)installed;
}

// Every fourth input size runs at debug level 3, so that the traces the
// readers write are taken too; the others at level 0.
inline void debug_level_for(std::size_t size) { DBG_SET_LEVEL(size % 4 == 0 ? 3 : 0); }

}  // namespace drav::fuzz
