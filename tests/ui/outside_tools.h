// Test helpers: the outside readers that check the picture files (libtiff's
// tiffinfo, ImageMagick's identify and stream, Ghostscript), run as programs,
// and small readers of their outputs.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace drav::testing {

// The full path of a program on PATH, or "" when it is missing.
inline std::string find_tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string full = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(full.c_str(), X_OK) == 0) return full;
    }
    return "";
}

struct ToolRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

inline std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Run a program (found on PATH) with its arguments; stdout and stderr are
// kept apart.  work_dir receives the two capture files.
inline ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                        const std::string& work_dir) {
    ToolRun r;
    const std::string tool = find_tool(program);
    if (tool.empty()) {
        ADD_FAILURE() << program
                      << " is missing: tools/deps.sh installs it (libtiff-tools, imagemagick, "
                         "ghostscript)";
        return r;
    }
    std::string command = quoted(tool);
    for (const auto& a : args) command += " " + quoted(a);
    const std::string out = work_dir + "/tool.out";
    const std::string err = work_dir + "/tool.err";
    command += " >" + quoted(out) + " 2>" + quoted(err) + " </dev/null";
    const int status = std::system(command.c_str());
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

// A binary PGM (P5) or PPM (P6) image as Ghostscript writes it.
struct Pnm {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> data;
    const std::uint8_t* at(int x, int y) const {
        return data.data() + (static_cast<std::size_t>(y) * width + x) * channels;
    }
};

inline bool read_pnm(const std::string& bytes, Pnm& image) {
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    in >> magic;
    if (magic != "P5" && magic != "P6") return false;
    auto skip_comments = [&in] {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string ignored;
            std::getline(in, ignored);
            in >> std::ws;
        }
    };
    skip_comments();
    in >> image.width;
    skip_comments();
    in >> image.height;
    skip_comments();
    in >> maxval;
    in.get();
    if (!in || maxval != 255 || image.width <= 0 || image.height <= 0) return false;
    image.channels = magic == "P5" ? 1 : 3;
    const std::size_t n = static_cast<std::size_t>(image.width) * image.height * image.channels;
    image.data.resize(n);
    in.read(reinterpret_cast<char*>(image.data.data()), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount()) == n;
}

// The pixels of a picture file as ImageMagick reads it, as 8-bit RGB (the
// file copied whole into a PPM by montage; its stream tool loses the colour
// table of some BMP files).
inline Pnm read_with_imagemagick(const std::string& file, const std::string& work_dir) {
    Pnm image;
    const std::string out = work_dir + "/pixels.ppm";
    const ToolRun r = run_tool("montage", {"-mode", "concatenate", "-tile", "1x1", file, "-depth",
                                           "8", "-type", "TrueColor", "ppm:" + out},
                               work_dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(read_pnm(slurp(out), image)) << file;
    std::remove(out.c_str());
    return image;
}

// The pixels of a TIFF file as libtiff's RGBA reader gives them (tiff2rgba),
// 8-bit RGB.  ImageMagick alone does not invert 4-bit grey pictures whose
// white is zero.
inline Pnm read_tiff_with_libtiff(const std::string& file, const std::string& work_dir) {
    const std::string rgba = work_dir + "/rgba.tif";
    const ToolRun r = run_tool("tiff2rgba", {"-c", "none", file, rgba}, work_dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Pnm image = read_with_imagemagick(rgba, work_dir);
    std::remove(rgba.c_str());
    return image;
}

}  // namespace drav::testing
