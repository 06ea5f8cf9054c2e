/*
 * Builds three tapes in memory from two fixed clients and two fixed AI records, which are copied
 * into each of four frames, so that editing one frame leaves the others whole.
 */
#include "tests/fuzz/TapeSeeds.h"

std::vector<std::string> SeedTapes()
{
    TapeWriterClient viper;
    viper.Status = "O";
    viper.ID = 5;
    viper.IP = "10.0.0.5";
    viper.X = 12.5;
    viper.Y = -3.25;
    viper.PrevPos = "0012.0000003.000";
    viper.Name = "Viper";
    viper.DisplayName = "Airplane1";
    viper.Speed = 360;
    viper.History = {{0, 0}, {1.5, 2.5}, {12.0, 3.0}};
    TapeWriterClient sim;
    sim.ID = 3002;
    sim.Name = "Falcon3002";
    const TapeWriterAI mig{"Mig29     ", 90, 12, 3, 118.5f, 300.25f, 1};
    const TapeWriterAI su{"Su27      ", 270, 140, 45, -1.5f, 2.75f, 0};

    std::vector<TapeWriterFrame> frames;
    for (int k = 0; k < 4; ++k) {
        TapeWriterFrame f;
        // The seconds argument runs 30, 40, 50, 60, so the last frame passes a full minute.
        f.Time = TapeDate(2026, 12, 13, 9, 45, 30 + 10.0 * k);
        f.AI = {mig, su};
        f.Clients = {viper, sim};
        frames.push_back(f);
    }
    // Drops sim, the last client added, from the third frame only; the fourth has both clients
    // again.
    frames[2].Clients.pop_back();
    frames[3].AI.clear();
    return {
        TapeWriter::Tape(frames, 10000, TapeDate(2026, 12, 13, 9, 45, 30), 512, 480),
        TapeWriter::Tape({}, 10000, TapeDate(2026, 12, 13, 9, 0, 0), 0, 0),
        TapeWriter::Tape({frames[0]}, 5000, 0, 100, 100),
    };
}
