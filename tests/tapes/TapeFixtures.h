// Known plots for the tape suites, as the program's lists and as the independent writer's records.
#pragma once

#include "display/link/LinkModels.h"
#include "tests/support/TapeWriter.h"

#include <string>

namespace tapefix {

// Builds the same small picture, two AI plots and two clients, once in the program's own list
// types and once in the tape writer's record types. Neither side is converted from the other, so a
// comparison between them does not lean on shared conversion code. The values are kept equal by
// hand: a change in KnownAI or KnownClients needs the same change in KnownWriterFrame.
inline AIPlot MakeAI(const std::string& name, double bearing, double range, std::int16_t value, float mapX, float mapY,
                     std::uint8_t hostile)
{
    return AIPlot{name, bearing, range, value, mapX, mapY, hostile};
}

inline OneBasedList<AIPlot> KnownAI()
{
    OneBasedList<AIPlot> ai;
    ai.Add(MakeAI("ABC11     ", 90, 10, 250, 118.52f, 300.25f, 1));
    // The literal is split after the escape because D is a hexadecimal digit and would otherwise
    // be read as part of it.
    ai.Add(MakeAI("Z\xE9"
                  "D12     ",
                  359.5, 0.25, -40, -1.5f, 2.75f, 0));
    return ai;
}

inline OneBasedList<ClientPlot> KnownClients()
{
    OneBasedList<ClientPlot> clients;
    ClientPlot a;
    // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
    // falsely (-Wrestrict) about a one-character literal copied into a string.
    a.Status = 'O';
    a.ID = 5;
    a.IP = "127.0.0.1";
    a.X = 12.5;
    a.Y = -3.25;
    a.PrevPos = "0012.0000003.000";
    a.Color = 0x00FF8040;
    a.Alt = 250;
    a.Reserved1 = 7;
    a.Reserved2 = -9;
    a.LabelVisible = true;
    a.ShowAllHistory = false;
    a.Visible = true;
    a.SlotId = 5;
    a.DisplayName = "Airplane 5";
    a.Name = "Viper";
    a.Speed = 360;
    a.History.Add(HistoryPoint{1.5, 2.5});
    a.History.Add(HistoryPoint{12.0, 3.0});
    clients.Add(a);
    // The second client pairs negative numbers with fields left at their defaults, such as no IP,
    // names or history.
    ClientPlot b;
    b.Status = '-';
    b.ID = -2;
    b.LabelVisible = false;
    b.ShowAllHistory = true;
    b.Visible = false;
    b.SlotId = -2;
    b.Speed = -1;
    clients.Add(b);
    return clients;
}

inline TapeWriterFrame KnownWriterFrame(double time)
{
    TapeWriterFrame f;
    f.Time = time;
    f.AI = {{"ABC11     ", 90, 10, 250, 118.52f, 300.25f, 1},
            {"Z\xE9"
             "D12     ",
             359.5, 0.25, -40, -1.5f, 2.75f, 0}};
    TapeWriterClient a;
    a.Status = 'O';
    a.ID = 5;
    a.IP = "127.0.0.1";
    a.X = 12.5;
    a.Y = -3.25;
    a.PrevPos = "0012.0000003.000";
    a.Color = 0x00FF8040;
    a.Alt = 250;
    a.Reserved1 = 7;
    a.Reserved2 = -9;
    // The writer's flags are integers: -1 stands for true and 0 for false.
    a.LabelVisible = -1;
    a.ShowAllHistory = 0;
    a.Visible = -1;
    a.SlotId = 5;
    a.DisplayName = "Airplane 5";
    a.Name = "Viper";
    a.Speed = 360;
    // The record holds an extra point at index 0; the two after it are those KnownClients adds.
    a.History = {{0, 0}, {1.5, 2.5}, {12.0, 3.0}};
    TapeWriterClient b;
    b.Status = '-';
    b.ID = -2;
    b.LabelVisible = 0;
    b.ShowAllHistory = -1;
    b.Visible = 0;
    b.SlotId = -2;
    b.Speed = -1;
    f.Clients = {a, b};
    return f;
}

} // namespace tapefix
