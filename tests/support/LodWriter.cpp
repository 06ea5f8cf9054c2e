/*
 * Nodes are collected as records whose links are node numbers, and Block turns them into bytes. It
 * fills one 36-byte slot per node, at the field offsets LayoutOf gives for the node's kind, and
 * appends vertices and indices behind the slots. The Add methods return the number that the Set
 * methods take, so a node must be added before its own links are set, while the target of a link
 * may be added later. The two functions at the end build ready models this way.
 */
#include "tests/support/LodWriter.h"

#include <cmath>
#include <stdexcept>

#include "common/ByteWriter.h"

namespace {

constexpr std::size_t NodeBytes = 36;

// Byte offsets of the fields from the node's start. -1 means that the kind lacks the field: Block
// then skips it and its bytes stay zero. DataOffset must be given wherever a count is.
struct Layout {
    int Next = -1;
    int Child1 = -1;
    int Child2 = -1;
    int VertexCount = -1;
    int IndexCount = -1;
    int DataOffset = -1;
};

Layout LayoutOf(int kind)
{
    switch (kind) {
    case 1:
    case 4:
        return {4, 32, -1, 12, -1, 8};
    case 2:
        return {-1, 32, -1, 12, -1, 8};
    case 10:
        return {4, 20, -1, 12, -1, 8};
    case 6:
        return {4, 24, 28, -1, -1, -1};
    case 7:
    case 9:
        return {4, -1, -1, -1, 16, 20};
    // Also reached by the -1 that AddPlainNode stores as its kind, so such a node gets its tag and
    // Next only.
    default:
        return {4, -1, -1, -1, -1, -1};
    }
}

// Overwrites four bytes, lowest first, which must already exist in bytes. The unsigned copy makes
// the shifts well defined for negative values: -1 becomes four bytes of 0xFF.
void Put(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    for (int k = 0; k < 4; ++k) {
        bytes[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(u >> (8 * k));
    }
}

} // namespace

std::int32_t LodModelWriter::TagOfKind(int kind)
{
    static constexpr std::int32_t tags[] = {0x004650C8, 0x00465138, 0x00465168, 0x004650B8, 0x00465158, 0x00465148,
                                            0x00465128, 0x004650D8, 0x00465108, 0x00465118, 0x004650F8, 0x004650E8};
    if (kind < 0 || kind > 11) {
        throw std::invalid_argument("no such node kind");
    }
    return tags[kind];
}

// The number returned is the node's index; it stays valid because nodes are only ever appended.
int LodModelWriter::Add(Node node)
{
    nodes_.push_back(std::move(node));
    return static_cast<int>(nodes_.size()) - 1;
}

int LodModelWriter::AddVertexNode(int kind, std::vector<std::array<float, 3>> vertices)
{
    Node node;
    node.Kind = kind;
    node.Tag = TagOfKind(kind);
    node.Vertices = std::move(vertices);
    return Add(std::move(node));
}

int LodModelWriter::AddIndexNode(int kind, std::vector<std::int32_t> indices)
{
    Node node;
    node.Kind = kind;
    node.Tag = TagOfKind(kind);
    node.Indices = std::move(indices);
    return Add(std::move(node));
}

int LodModelWriter::AddGroupNode()
{
    Node node;
    node.Kind = 6;
    node.Tag = TagOfKind(6);
    return Add(std::move(node));
}

int LodModelWriter::AddPlainNode(std::int32_t tag)
{
    Node node;
    node.Kind = -1;
    node.Tag = tag;
    return Add(std::move(node));
}

// An unknown node throws std::out_of_range, here and in the other setters, but the target is not
// checked: it may be the node itself or one not yet added.
void LodModelWriter::SetNext(int node, int target)
{
    nodes_.at(static_cast<std::size_t>(node)).Next = target;
}

void LodModelWriter::SetChild1(int node, int target)
{
    nodes_.at(static_cast<std::size_t>(node)).Child1 = target;
}

void LodModelWriter::SetChild2(int node, int target)
{
    nodes_.at(static_cast<std::size_t>(node)).Child2 = target;
}

void LodModelWriter::SetRawField(int node, int fieldOffset, std::int32_t value)
{
    nodes_.at(static_cast<std::size_t>(node)).Raw.emplace_back(fieldOffset, value);
}

std::string LodModelWriter::Block() const
{
    // Node positions relative to the base: node k at 36 * k; data after the last node.
    std::vector<std::uint8_t> body(NodeBytes * nodes_.size(), 0);
    // Turns a node number into its offset from the base: 3 becomes 108, and any negative number
    // becomes -1, the stored form of no link.
    const auto position = [](int node) { return node < 0 ? -1 : static_cast<std::int32_t>(NodeBytes) * node; };
    for (std::size_t k = 0; k < nodes_.size(); ++k) {
        const Node& node = nodes_[k];
        const std::size_t at = NodeBytes * k;
        const Layout layout = LayoutOf(node.Kind);
        Put(body, at, node.Tag);
        if (layout.Next >= 0) {
            Put(body, at + static_cast<std::size_t>(layout.Next), position(node.Next));
        }
        if (layout.Child1 >= 0) {
            Put(body, at + static_cast<std::size_t>(layout.Child1), position(node.Child1));
        }
        if (layout.Child2 >= 0) {
            Put(body, at + static_cast<std::size_t>(layout.Child2), position(node.Child2));
        }
        // Taken before this node's data is appended, so it is where that data will start. With two
        // nodes, the first holding three vertices, the first one's data is at 72 and the second
        // one's at 72 + 3 * 12 = 108.
        const auto dataOffset = static_cast<std::int32_t>(body.size());
        if (layout.VertexCount >= 0) {
            Put(body, at + static_cast<std::size_t>(layout.VertexCount),
                static_cast<std::int32_t>(node.Vertices.size()));
            Put(body, at + static_cast<std::size_t>(layout.DataOffset), dataOffset);
            ByteWriter data;
            for (const auto& v : node.Vertices) {
                data.F32(v[0]);
                data.F32(v[1]);
                data.F32(v[2]);
            }
            body.insert(body.end(), data.Data().begin(), data.Data().end());
        }
        if (layout.IndexCount >= 0) {
            Put(body, at + static_cast<std::size_t>(layout.IndexCount), static_cast<std::int32_t>(node.Indices.size()));
            Put(body, at + static_cast<std::size_t>(layout.DataOffset), dataOffset);
            for (std::int32_t index : node.Indices) {
                body.resize(body.size() + 4);
                Put(body, body.size() - 4, index);
            }
        }
        // Written last so that raw values win over the links, counts and offsets above; among
        // several for one field the last set wins. The four bytes must lie inside the body.
        for (const auto& [fieldOffset, value] : node.Raw) {
            Put(body, at + static_cast<std::size_t>(fieldOffset), value);
        }
    }
    ByteWriter block;
    block.I32(static_cast<std::int32_t>(NodeCount()));
    // One unused value per declared node, not per added one, so that the base falls where
    // BaseInBlock says: with 4 declared, at 4 + 16 = 20. The body still has slots for the added
    // nodes only.
    for (std::size_t k = 0; k < NodeCount(); ++k) {
        block.I32(0x5A5A5A5A);
    }
    block.Bytes(body.data(), body.size());
    return block.Text();
}

std::string LodModelWriter::File(std::size_t leadingBytes) const
{
    std::string file(leadingBytes, '\x33');
    return file + Block();
}

LodModelWriter SelfLinkedLodModel(std::size_t repeats, std::size_t indices)
{
    LodModelWriter m;
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::int32_t> polygon;
    for (std::size_t k = 0; k < indices; ++k) {
        // Points on a circle of 300 ft, on the ground.
        const double a = 6.283185307179586 * static_cast<double>(k) / static_cast<double>(indices);
        vertices.push_back({static_cast<float>(300 * std::cos(a)), static_cast<float>(300 * std::sin(a)), 0.0f});
        polygon.push_back(static_cast<std::int32_t>(k));
    }
    const int root = m.AddVertexNode(1, std::move(vertices));
    const int outline = m.AddIndexNode(7, std::move(polygon));
    m.SetChild1(root, outline);
    m.SetNext(outline, outline);
    // One slot for the root and one for each reading of the outline: 3 repeats declare 4 nodes,
    // though only two were added.
    m.DeclareNodeCount(1 + repeats);
    return m;
}

LodModelWriter BranchingLodModel()
{
    constexpr float Km = 3280.84f;
    LodModelWriter m;
    const int root = m.AddVertexNode(1, {{0, 0, 0}, {Km, 0, 0}, {Km, Km, 5}});
    const int group = m.AddGroupNode();
    // This list and its sibling number the root's three vertices, while the third may use only 0
    // and 1, as the inner node has two. Their 3 + 2 + 3 indices give the eight segments.
    const int first = m.AddIndexNode(7, {0, 1, 2});
    const int second = m.AddIndexNode(9, {2, 1});
    const int inner = m.AddVertexNode(10, {{1, 2, 3}, {4, 5, 6}});
    const int third = m.AddIndexNode(7, {1, 0, 1});
    m.SetChild1(root, group);
    m.SetChild1(group, first);
    m.SetNext(first, second);
    m.SetChild2(group, inner);
    m.SetChild1(inner, third);
    return m;
}
