// Model file fixtures made from the documented layout: a model block (node count, unused values, then the
// nodes and their data relative to the node base) at a chosen offset of the file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class LodModelWriter {
public:
    // The stored tag of each node kind 0 to 11.
    static std::int32_t TagOfKind(int kind);

    // A node of kind 1, 2, 4 or 10 holding vertices (x, y, z in feet).
    int AddVertexNode(int kind, std::vector<std::array<float, 3>> vertices);
    // A node of kind 7 or 9 holding vertex numbers.
    int AddIndexNode(int kind, std::vector<std::int32_t> indices);
    // A node of kind 6 (two child links).
    int AddGroupNode();
    // A node with this raw tag and only a Next link.
    int AddPlainNode(std::int32_t tag);

    // Links (to a node number, or -1 for none). Kind 2 has no Next; only kind 6 has Child2.
    void SetNext(int node, int target);
    void SetChild1(int node, int target);
    void SetChild2(int node, int target);
    // Sets a link, count or data offset field to a raw value (for damaged models): fieldOffset is from the
    // node's start.
    void SetRawField(int node, int fieldOffset, std::int32_t value);

    // The node count the block declares, when more than the nodes added: a walk that reaches a node again
    // (a link back to it, as in damaged models) reads it once more into each extra slot.
    void DeclareNodeCount(std::size_t count) { declared_ = count; }

    // The node base's offset inside the model block: 4 + 4 * node count.
    std::size_t BaseInBlock() const { return 4 + 4 * NodeCount(); }
    // The model block alone. The root (node 0) is placed first; every node takes 36 bytes, then the data.
    std::string Block() const;
    // A model file with leadingBytes of filler and then the block (so the block's offset is leadingBytes).
    std::string File(std::size_t leadingBytes) const;

private:
    struct Node {
        int Kind = 0;
        std::int32_t Tag = 0;
        int Next = -1;
        int Child1 = -1;
        int Child2 = -1;
        std::vector<std::array<float, 3>> Vertices;
        std::vector<std::int32_t> Indices;
        std::vector<std::pair<int, std::int32_t>> Raw;
    };
    int Add(Node node);
    std::size_t NodeCount() const { return nodes_.size() > declared_ ? nodes_.size() : declared_; }
    std::vector<Node> nodes_;
    std::size_t declared_ = 0;
};

// A model of every linked shape: a root vertex node whose first child is a group node; under the group an
// index list with a sibling (indices of the root's vertices), and an inner vertex node with an index list
// of its own. Eight segments.
LodModelWriter BranchingLodModel();

// A model whose one index node links to itself as its own next node: the walk reads it again into every
// declared node slot, so the model has repeats x indices segments, the same closed polygon over the root's
// vertices each time. A damaged model of this shape reaches the segment cap in a few kilobytes.
LodModelWriter SelfLinkedLodModel(std::size_t repeats, std::size_t indices);
