// The objective fixture's simulator theater made ready for the airfield import: Kunsan (station 12) has
// two parallel east-west runways, a new airstrip (station 30) has one runway of a single end, and the
// theater's station file lists them, a station that is no airbase and a comment.
#pragma once

#include "tests/objectives/ObjectiveFixture.h"

#include <string>
#include <vector>

struct AirfieldFixture : ObjectiveFixture {
    AirfieldFixture();

    void WritePointFiles() const;
    void WriteStations(const std::string& text) const;

    std::vector<PointHeaderSpec> headers;
    std::vector<PointRecordSpec> points;
    // The station file as written by the constructor.
    static std::string StationsText();
};
