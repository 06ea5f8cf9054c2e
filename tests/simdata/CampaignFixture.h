// A campaign with every part the reader handles: eight teams (one name filling its field), a bullseye,
// four header names, 50 objectives with byte lists, links and values, and 50 owner entries.
#pragma once

#include "tools/simwriters/CampaignWriter.h"

#include <string>
#include <vector>

// Builds a deterministic campaign in memory as specs and serialises it through CampaignWriter, so
// a test can compare what the reader returns with the same specs that produced the file.
// MakeCampaignFixture fills the specs by formula from the record index, and Build turns their
// current state into bytes. Build is const and reads the public members when called, so a test may
// change a spec beforehand, but must do so before building. The section order in Build is what the
// directory checks expect.
struct CampaignFixture {
    CampaignHeaderSpec Header;
    std::vector<CampaignObjectiveSpec> Objectives;
    std::vector<CampaignOwnerSpec> Owners;

    // The file with the sections in the order header, objectives, owners, plus two raw sections.
    std::string Build(CampaignWriter::Layout layout = CampaignWriter::Layout::DirectoryLast) const
    {
        CampaignWriter writer;
        writer.AddSection("save.te", "TE-BYTES");
        writer.AddHeader("save.cmp", Header);
        writer.AddObjectives("save.obj", Objectives);
        writer.AddOwners("save.obd", Owners);
        writer.AddSection("save.ver", "VER");
        return writer.Build(layout);
    }
};

// Objective n and owner n are made in the same pass and share the id 100000 + n. A count of 0
// gives a header with no records, and the loop body, with its modulo by objectiveCount, is not
// entered.
inline CampaignFixture MakeCampaignFixture(std::size_t objectiveCount = 50)
{
    CampaignFixture f;
    const char* teams[8] = {"Neutral", "USA", "ROK", "Japan", "Russia", "China", "DPRK", "ABCDEFGHIJKLMNOPQRST"};
    for (int i = 0; i < 8; ++i) {
        f.Header.TeamNames[i] = teams[i];
    }
    f.Header.Names = {"First name", "Second", std::string(40, 'N'), "Fourth"};
    f.Header.BullseyeX = -1234;
    f.Header.BullseyeY = 31000;
    f.Header.Filler = 0xA5;
    for (std::size_t n = 0; n < objectiveCount; ++n) {
        const auto i = static_cast<int>(n);
        CampaignObjectiveSpec o;
        o.Field1 = static_cast<std::int16_t>(-100 - i);
        o.Field2 = 100000 + i;
        o.Field3 = -7 * i;
        o.Field4 = static_cast<std::int16_t>(4000 + i);
        o.Field5 = static_cast<std::int16_t>(10 * i);
        o.Field6 = static_cast<std::int16_t>(-20 * i);
        o.Field7 = 0.5f * static_cast<float>(i) + 0.25f;
        o.Field8 = 0x01020304 + i;
        o.Field9 = static_cast<std::int16_t>(900 + i);
        o.Field10 = static_cast<std::int16_t>(-900 - i);
        o.Field11 = static_cast<std::uint8_t>(i % 8);
        o.Field12 = static_cast<std::int16_t>(300 + i);
        o.Field13 = 0x7F000000 + i;
        o.Field14 = -0x7F000000 - i;
        o.Field15 = static_cast<std::uint8_t>(i);
        o.Field16 = static_cast<std::uint8_t>(255 - i);
        o.Field17 = static_cast<std::uint8_t>(i * 3);
        for (int b = 0; b < i % 7; ++b) {
            o.ByteList.push_back(static_cast<std::uint8_t>(200 + b + i));
        }
        o.Field19 = static_cast<std::uint8_t>(i + 7);
        o.Field20 = static_cast<std::int16_t>(-5000 + i);
        // Refers to the next objective's id and wraps at the end: with 50 objectives, number 49
        // gives 100000 + 50 % 50 = 100000.
        o.Field21 = 100000 + (i + 1) % static_cast<int>(objectiveCount);
        o.Field22 = 22 * i;
        o.Field23 = static_cast<std::uint8_t>(23 + i);
        for (int l = 0; l < i % 4; ++l) {
            CampaignLinkSpec link;
            for (int b = 0; b < 8; ++b) {
                link.Bytes[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(16 * l + b + i);
            }
            link.Value1 = 1000 * i + l;
            link.Value2 = -1000 * i - l;
            o.Links.push_back(link);
        }
        // Cycles through 0, 1, 2, so the flag is also stored as a nonzero value other than 1.
        // Where it is 0, Values stays as the spec was constructed.
        o.HasValues = static_cast<std::uint8_t>(i % 3 == 0 ? 0 : i % 3);
        if (o.HasValues != 0) {
            for (int v = 0; v < 8; ++v) {
                o.Values[static_cast<std::size_t>(v)] = static_cast<float>(i) + 0.125f * static_cast<float>(v);
            }
        }
        f.Objectives.push_back(o);

        CampaignOwnerSpec s;
        s.Id = 100000 + i;
        s.Value4 = 44 + i;
        s.Value8 = -88 - i;
        // Stepping by 5 modulo 8 visits all eight team numbers in the order 0, 5, 2, 7, 4, 1, 6,
        // 3, which differs from Field11 for most records.
        s.Owner = static_cast<std::uint8_t>((i * 5) % 8);
        s.Bytes = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i + 2)};
        for (int b = 0; b < i % 5; ++b) {
            s.ByteList.push_back(static_cast<std::uint8_t>(b * 11 + i));
        }
        f.Owners.push_back(s);
    }
    return f;
}
