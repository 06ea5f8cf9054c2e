// Tapes for the tape targets' seeds, written with the independent tape writer from the tape suites' known
// frames.
#pragma once

#include "tests/support/TapeWriter.h"
#include "tests/tapes/TapeFixtures.h"

#include <string>
#include <vector>

// Plots and clients over four keepalives (a client leaving, the AI list emptying), an empty tape, and a
// tape of one frame.
inline std::vector<std::string> SeedTapes()
{
    const double start = TapeDate(2026, 12, 13, 9, 45, 30);
    std::vector<TapeWriterFrame> frames;
    for (int k = 0; k < 4; ++k) {
        frames.push_back(tapefix::KnownWriterFrame(start + 10.0 * k / 86400.0));
    }
    frames[2].Clients.pop_back();
    frames[3].AI.clear();
    return {
        TapeWriter::Tape(frames, 10000, start, 512, 480),
        TapeWriter::Tape({}, 10000, start, 0, 0),
        TapeWriter::Tape({frames[0]}, 5000, 0, 100, 100),
    };
}
