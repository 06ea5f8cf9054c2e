// Tape files made byte by byte from the documented layout, for tests of the tape reader and player. It
// shares nothing with the program's own encoder, so the two check each other.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TapeWriterAI {
    std::string Name;
    double Bearing = 0;
    double Range = 0;
    std::int16_t Value = 0;
    float MapX = 0;
    float MapY = 0;
    std::uint8_t Hostile = 0;
};

struct TapeWriterClient {
    std::string Status;
    std::int16_t ID = 0;
    std::string IP;
    double X = 0;
    double Y = 0;
    std::string PrevPos;
    std::int32_t Color = 0;
    std::int16_t Alt = 0;
    std::int32_t Reserved1 = 0;
    std::int32_t Reserved2 = 0;
    std::int16_t LabelVisible = -1;
    std::int16_t ShowAllHistory = 0;
    std::int16_t Visible = -1;
    std::int16_t SlotId = 0;
    std::string DisplayName;
    std::string Name;
    std::int16_t Speed = 0;
    // Every history slot, slot 0 first (the point made when the client appeared).
    std::vector<std::pair<double, double>> History{{0.0, 0.0}};
};

struct TapeWriterFrame {
    double Time = 0; // days since 30 December 1899
    // Slots from 1; slot 0 is written empty.
    std::vector<TapeWriterAI> AI;
    std::vector<TapeWriterClient> Clients;
};

class TapeWriter {
public:
    // The 41-byte header with the magic "TAPEv2.01".
    static std::string Header(std::int32_t frameCount, std::int32_t cycleMs, double startDate, double bullsX,
                              double bullsY);
    static std::string Frame(const TapeWriterFrame& frame);
    // A header that counts the frames, then the frames.
    static std::string Tape(const std::vector<TapeWriterFrame>& frames, std::int32_t cycleMs = 0, double startDate = 0,
                            double bullsX = 0, double bullsY = 0);
};

// Days since 30 December 1899 of a local date and time (for frame times).
double TapeDate(int year, int month, int day, int hour, int minute, double second);
