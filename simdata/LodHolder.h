// The 3D model that the model reader loaded last.
#pragma once

#include <cstdint>
#include <vector>

// One model vertex, in feet.
struct LodVertex {
    float X = 0;
    float Y = 0;
    float Z = 0;
};

// One node of a loaded model. Links are relative to the model's node base; -1 means none, and a link is
// cleared to -1 once it has been followed.
struct LodNode {
    std::int32_t Next = -1;
    std::int32_t Child1 = -1;
    std::int32_t Child2 = -1;
    // The node through whose link this node was reached; -1 for the root.
    std::int32_t Parent = -1;
    std::int32_t DataOffset = -1;
    std::int32_t Kind = 0;
    std::uint32_t IndexCount = 0;
    std::vector<std::int32_t> Indices;
    std::uint32_t VertexCount = 0;
    std::vector<LodVertex> Vertices;
};

struct LodHolder {
    std::int32_t Offset = 0; // byte offset of the loaded model in its file; 0 when none is loaded
    std::vector<LodNode> Nodes;
    std::uint32_t NodeCount = 0; // 0 when none is loaded
};
