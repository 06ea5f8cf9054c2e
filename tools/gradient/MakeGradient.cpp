// Writes the display program's default elevation palette: make_gradient <file>.
#include "tools/gradient/GradientPalette.h"

#include <cstdio>
#include <fstream>

// Takes the palette's bytes from SeaToSnowGradient and writes them to the named file, replacing
// its contents.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_gradient <file>\n");
        return 2;
    }
    const std::string bytes = SeaToSnowGradient();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, so one test catches a failed open, write or final flush.
    if (!out) {
        std::fprintf(stderr, "make_gradient: %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
