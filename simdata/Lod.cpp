#include "simdata/Lod.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>

#include "common/ByteReader.h"

namespace {

// Caps on what one model may hold; the simulator's models are far smaller.
constexpr std::int64_t MaxNodes = 1 << 18;
constexpr std::uint64_t MaxListBytes = 64u * 1024u * 1024u;
// The ground outline compares every segment with every other, so the segments (indices) are capped lower.
constexpr std::uint64_t MaxIndices = 1u << 16;
constexpr std::size_t VertexBytes = 12;
constexpr std::size_t IndexBytes = 4;

// Where a kind keeps its fields: offsets from the node's start, -1 for a field the kind does not have.
struct KindLayout {
    int Next = -1;
    int Child1 = -1;
    int Child2 = -1;
    int VertexCount = -1;
    int IndexCount = -1;
    int DataOffset = -1;
};

std::int32_t KindOfTag(std::int32_t tag)
{
    switch (static_cast<std::uint32_t>(tag)) {
    case 0x004650C8:
        return 0;
    case 0x00465138:
        return 1;
    case 0x00465168:
        return 2;
    case 0x004650B8:
        return 3;
    case 0x00465158:
        return 4;
    case 0x00465148:
        return 5;
    case 0x00465128:
        return 6;
    case 0x004650D8:
        return 7;
    case 0x00465108:
        return 8;
    case 0x00465118:
        return 9;
    case 0x004650F8:
        return 10;
    case 0x004650E8:
        return 11;
    default:
        return tag;
    }
}

KindLayout LayoutOfKind(std::int32_t kind)
{
    switch (kind) {
    case 1:
    case 4:
        return {.Next = 4, .Child1 = 32, .VertexCount = 12, .DataOffset = 8};
    case 2:
        return {.Child1 = 32, .VertexCount = 12, .DataOffset = 8};
    case 10:
        return {.Next = 4, .Child1 = 20, .VertexCount = 12, .DataOffset = 8};
    case 6:
        return {.Next = 4, .Child1 = 24, .Child2 = 28};
    case 7:
    case 9:
        return {.Next = 4, .IndexCount = 16, .DataOffset = 20};
    default:
        return {.Next = 4};
    }
}

// Random access to the model file with every read checked against its size.
class ModelFile {
public:
    explicit ModelFile(const std::filesystem::path& path) : file_(path, std::ios::binary)
    {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        open_ = file_.is_open() && !ec;
        size_ = open_ ? static_cast<std::int64_t>(size) : 0;
    }

    bool Open() const { return open_; }
    std::int64_t Size() const { return size_; }

    // Reads count bytes at position; false when they do not lie inside the file.
    bool ReadAt(std::int64_t position, void* dest, std::size_t count)
    {
        if (position < 0 || position > size_ || static_cast<std::uint64_t>(size_ - position) < count) {
            return false;
        }
        file_.seekg(position);
        return static_cast<bool>(file_.read(static_cast<char*>(dest), static_cast<std::streamsize>(count)));
    }

    bool ReadI32(std::int64_t position, std::int32_t& value)
    {
        std::uint8_t bytes[4];
        if (!ReadAt(position, bytes, sizeof bytes)) {
            return false;
        }
        value = ByteReader(bytes, sizeof bytes).I32();
        return true;
    }

private:
    std::ifstream file_;
    std::int64_t size_ = 0;
    bool open_ = false;
};

// Reads one node at an absolute position: its tag, the fields of its kind and its vertices or indices.
// What the nodes read so far hold, against the caps.
struct ReadTotals {
    std::uint64_t ListBytes = 0;
    std::uint64_t Indices = 0;
};

Status ReadLodNode(ModelFile& file, std::int64_t base, std::int64_t position, LodNode& node, ReadTotals& totals)
{
    std::int32_t tag = 0;
    if (!file.ReadI32(position, tag)) {
        return Status::Fail("A node lies outside the model file");
    }
    node.Kind = KindOfTag(tag);
    const KindLayout layout = LayoutOfKind(node.Kind);
    const auto field = [&](int at, std::int32_t& value) { return at < 0 || file.ReadI32(position + at, value); };
    std::int32_t vertexCount = 0;
    std::int32_t indexCount = 0;
    if (!field(layout.Next, node.Next) || !field(layout.Child1, node.Child1) || !field(layout.Child2, node.Child2) ||
        !field(layout.VertexCount, vertexCount) || !field(layout.IndexCount, indexCount) ||
        !field(layout.DataOffset, node.DataOffset)) {
        return Status::Fail("A node ends outside the model file");
    }
    node.VertexCount = static_cast<std::uint32_t>(vertexCount);
    node.IndexCount = static_cast<std::uint32_t>(indexCount);

    const std::size_t elementBytes = layout.VertexCount >= 0 ? VertexBytes : IndexBytes;
    const std::uint64_t count = layout.VertexCount >= 0 ? node.VertexCount : node.IndexCount;
    if (count == 0) {
        return {};
    }
    const std::int64_t dataAt = base + node.DataOffset;
    const bool indices = layout.VertexCount < 0;
    if (count > (MaxListBytes - totals.ListBytes) / elementBytes || (indices && count > MaxIndices - totals.Indices)) {
        return Status::Fail("The model's vertex and index lists are larger than allowed");
    }
    const std::size_t bytes = static_cast<std::size_t>(count) * elementBytes;
    std::vector<std::uint8_t> data(bytes);
    if (!file.ReadAt(dataAt, data.data(), bytes)) {
        return Status::Fail("A node's data lies outside the model file");
    }
    totals.ListBytes += bytes;
    if (indices) {
        totals.Indices += count;
    }
    ByteReader r(data);
    if (layout.VertexCount >= 0) {
        node.Vertices.resize(static_cast<std::size_t>(count));
        for (LodVertex& v : node.Vertices) {
            v.X = r.F32();
            v.Y = r.F32();
            v.Z = r.F32();
        }
    } else {
        node.Indices.resize(static_cast<std::size_t>(count));
        for (std::int32_t& index : node.Indices) {
            index = r.I32();
        }
    }
    return {};
}

// The node whose vertices an index list of node i refers to: the nearest ancestor with vertices, stopping at
// the root; nullptr for the root itself.
const LodNode* VertexSource(const LodHolder& model, std::size_t i)
{
    std::int32_t s = model.Nodes[i].Parent;
    while (s > 0 && static_cast<std::size_t>(s) < model.Nodes.size() &&
           model.Nodes[static_cast<std::size_t>(s)].Vertices.empty()) {
        s = model.Nodes[static_cast<std::size_t>(s)].Parent;
    }
    if (s < 0 || static_cast<std::size_t>(s) >= model.Nodes.size()) {
        return nullptr;
    }
    return &model.Nodes[static_cast<std::size_t>(s)];
}

const LodVertex* VertexAt(const LodNode* source, std::int32_t index)
{
    if (source == nullptr) {
        return nullptr;
    }
    const auto k = static_cast<std::uint32_t>(index);
    if (k >= source->VertexCount || k >= source->Vertices.size()) {
        return nullptr;
    }
    return &source->Vertices[k];
}

float ToMapKm(float feet, float origin)
{
    return static_cast<float>(static_cast<double>(feet) / static_cast<double>(LodFeetPerKm) +
                              static_cast<double>(origin));
}

// Calls emit(a, b) for each segment of every node's closed index list, in node order; a or b is nullptr
// when its index is out of range.
template <typename Emit> void ForEachLodSegment(const LodHolder& model, Emit emit)
{
    for (std::size_t i = 0; i < model.Nodes.size(); ++i) {
        const LodNode& node = model.Nodes[i];
        if (node.Indices.empty()) {
            continue;
        }
        const LodNode* source = VertexSource(model, i);
        const std::size_t count = node.Indices.size();
        for (std::size_t k = 0; k < count; ++k) {
            emit(VertexAt(source, node.Indices[k]), VertexAt(source, node.Indices[(k + 1) % count]));
        }
    }
}

bool WithinFloat(float a, float b, float limit)
{
    const auto difference = static_cast<float>(static_cast<double>(a) - static_cast<double>(b));
    return std::fabs(difference) <= limit;
}

} // namespace

void ReleaseLodModel(LodHolder& model)
{
    model.Offset = 0;
    model.Nodes.clear();
    model.Nodes.shrink_to_fit();
    model.NodeCount = 0;
}

Status ReadLodModel(LodHolder& model, const std::filesystem::path& path, std::int32_t offset)
{
    ReleaseLodModel(model);
    ModelFile file(path);
    if (!file.Open()) {
        return Status::Fail("Cannot open the model file " + path.string());
    }
    std::int32_t nodeCount = 0;
    if (offset < 0 || !file.ReadI32(offset, nodeCount)) {
        return Status::Fail("The model offset " + std::to_string(offset) + " lies outside the model file");
    }
    if (nodeCount < 0 || nodeCount > MaxNodes) {
        return Status::Fail("The model's node count " + std::to_string(nodeCount) + " is not allowed");
    }
    const std::int64_t base = static_cast<std::int64_t>(offset) + 4 + 4 * static_cast<std::int64_t>(nodeCount);
    if (base > file.Size()) {
        return Status::Fail("The model's node table ends outside the model file");
    }

    LodHolder loaded;
    loaded.Offset = offset;
    loaded.NodeCount = static_cast<std::uint32_t>(nodeCount);
    loaded.Nodes.resize(static_cast<std::size_t>(nodeCount));
    ReadTotals totals;
    std::int64_t cur = 0;
    std::int32_t parent = -1;
    // Nodes below this one have no link left to follow; links are only ever cleared, so it only moves up.
    std::size_t firstWithLinks = 0;
    for (std::size_t i = 0; i < loaded.Nodes.size(); ++i) {
        if (cur == -1) {
            continue;
        }
        LodNode& node = loaded.Nodes[i];
        const Status read = ReadLodNode(file, base, base + cur, node, totals);
        if (!read) {
            return read;
        }
        node.Parent = parent;
        if (node.Next != -1) {
            cur = node.Next;
            node.Next = -1;
            continue;
        }
        cur = -1;
        for (std::size_t j = firstWithLinks; j <= i; ++j) {
            LodNode& candidate = loaded.Nodes[j];
            std::int32_t* link = candidate.Child1 != -1   ? &candidate.Child1
                                 : candidate.Child2 != -1 ? &candidate.Child2
                                                          : nullptr;
            if (link == nullptr) {
                if (j == firstWithLinks) {
                    ++firstWithLinks;
                }
                continue;
            }
            cur = *link;
            *link = -1;
            parent = static_cast<std::int32_t>(j);
            break;
        }
    }
    model = std::move(loaded);
    return {};
}

std::int32_t LodLineCount(const LodHolder& model)
{
    std::int64_t sum = 0;
    for (const LodNode& node : model.Nodes) {
        sum += node.Indices.size();
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

void RotateLodVertices(LodHolder& model, float angleDeg)
{
    const auto a = static_cast<float>(static_cast<double>(angleDeg) * 3.1415927410125732 / 180.0);
    const auto c = static_cast<float>(std::cos(static_cast<double>(a)));
    const auto s = static_cast<float>(std::sin(static_cast<double>(a)));
    for (LodNode& node : model.Nodes) {
        for (LodVertex& v : node.Vertices) {
            const double x = v.X;
            const double y = v.Y;
            v.X = static_cast<float>(x * c + y * s);
            v.Y = static_cast<float>(y * c - x * s);
        }
    }
}

void TakeLodLines(LodHolder& model, std::span<float> out, float x, float y, float angleDeg)
{
    RotateLodVertices(model, angleDeg);
    std::size_t written = 0;
    ForEachLodSegment(model, [&](const LodVertex* a, const LodVertex* b) {
        if (written + 4 > out.size()) {
            return;
        }
        out[written++] = a != nullptr ? ToMapKm(a->X, x) : 0.0f;
        out[written++] = a != nullptr ? ToMapKm(a->Y, y) : 0.0f;
        out[written++] = b != nullptr ? ToMapKm(b->X, x) : 0.0f;
        out[written++] = b != nullptr ? ToMapKm(b->Y, y) : 0.0f;
    });
    ReleaseLodModel(model);
}

std::int32_t TakeLodLinesOnGround(LodHolder& model, std::span<LodSegment> out, float x, float y, float angleDeg,
                                  float tolerance, float zMax)
{
    if (model.NodeCount == 0 || LodLineCount(model) == 0) {
        return 0;
    }
    RotateLodVertices(model, angleDeg);
    std::vector<LodSegment> kept;
    ForEachLodSegment(model, [&](const LodVertex* a, const LodVertex* b) {
        if (a == nullptr || b == nullptr || !(a->Z <= zMax) || !(b->Z <= zMax)) {
            return;
        }
        kept.push_back({ToMapKm(a->X, x), ToMapKm(a->Y, y), ToMapKm(b->X, x), ToMapKm(b->Y, y)});
    });

    for (std::size_t k = 0; k < kept.size(); ++k) {
        LodSegment& s = kept[k];
        if (WithinFloat(s.X1, s.X2, LodDegenerateLength) && WithinFloat(s.Y1, s.Y2, LodDegenerateLength)) {
            s.X1 = LodMarker;
            continue;
        }
        for (std::size_t l = 0; l < kept.size(); ++l) {
            if (l == k) {
                continue;
            }
            LodSegment& other = kept[l];
            if (WithinFloat(s.X1, other.X1, tolerance) && WithinFloat(s.X2, other.X2, tolerance) &&
                WithinFloat(s.Y1, other.Y1, tolerance) && WithinFloat(s.Y2, other.Y2, tolerance)) {
                other.X1 = LodMarker;
            }
        }
    }

    std::size_t written = 0;
    for (const LodSegment& s : kept) {
        if (s.X1 != LodMarker && written < out.size()) {
            out[written++] = s;
        }
    }
    ReleaseLodModel(model);
    return static_cast<std::int32_t>(written);
}
