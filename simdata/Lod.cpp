#include "simdata/Lod.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

#include "common/ByteReader.h"

namespace {

// Caps on what one model may hold; the simulator's models are far smaller.
constexpr std::int64_t MaxNodes = 1 << 18;
constexpr std::uint64_t MaxListBytes = 64u * 1024u * 1024u;
// The most segments (indices) of one model: 64 Ki, ample for any feature's outline.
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

// The cells of a segment's four coordinates X1, Y1, X2, Y2, and of its first end alone.
using SegmentCell = std::array<std::int64_t, 4>;
using PlaneCell = std::array<std::int64_t, 2>;

// The distinct cells met, numbered in the order met, with an open-addressed index of their numbers: the
// thinning looks up a few cells per segment, and at the segment cap a map of separately allocated nodes
// spends its time in cache misses and page faults.
template <std::size_t N> class CellTable {
public:
    using Key = std::array<std::int64_t, N>;
    static constexpr std::uint32_t None = 0xFFFFFFFF;

    // The number of key; a key not met before is added with the next number (added tells).
    std::uint32_t FindOrAdd(const Key& key, bool& added)
    {
        if (2 * (keys_.size() + 1) > slots_.size()) {
            Grow();
        }
        std::uint32_t& slot = slots_[Probe(key)];
        added = slot == None;
        if (added) {
            slot = static_cast<std::uint32_t>(keys_.size());
            keys_.push_back(key);
        }
        return slot;
    }

    // The number of key, None when it was never added.
    std::uint32_t Find(const Key& key) const { return slots_.empty() ? None : slots_[Probe(key)]; }

    const Key& operator[](std::uint32_t number) const { return keys_[number]; }
    std::size_t Size() const { return keys_.size(); }

private:
    // The slot of key, or the empty slot where it belongs.
    std::size_t Probe(const Key& key) const
    {
        std::uint64_t h = 0;
        for (const std::int64_t c : key) {
            h = (h ^ static_cast<std::uint64_t>(c)) * 0xBF58476D1CE4E5B9u;
            h ^= h >> 31;
        }
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = static_cast<std::size_t>((h * 0x94D049BB133111EBu) >> 32) & mask;
        while (slots_[i] != None && keys_[slots_[i]] != key) {
            i = (i + 1) & mask;
        }
        return i;
    }

    void Grow()
    {
        slots_.assign(std::max<std::size_t>(64, 2 * slots_.size()), None);
        for (std::size_t n = 0; n < keys_.size(); ++n) {
            slots_[Probe(keys_[n])] = static_cast<std::uint32_t>(n);
        }
    }

    std::vector<Key> keys_;
    std::vector<std::uint32_t> slots_;
};

// Where the thinning looks for a segment's near duplicates. Each coordinate value falls into a cell, and
// two values within the tolerance always lie in the same or neighbouring cells, so a segment need only be
// compared with those in the 3 x 3 x 3 x 3 cells around its own. Values that are within the tolerance of
// nothing (NaN; infinities under a finite tolerance) have no cell.
class NearCells {
public:
    // Up to three cells.
    struct Around {
        std::array<std::int64_t, 3> Cells{};
        std::size_t Count = 0;
        const std::int64_t* begin() const { return Cells.data(); }
        const std::int64_t* end() const { return Cells.data() + Count; }
    };

    explicit NearCells(float tolerance)
    {
        if (std::isnan(tolerance) || tolerance < 0) {
            mode_ = Mode::None;
        } else if (tolerance == 0) {
            mode_ = Mode::Exact;
        } else if (std::isinf(tolerance)) {
            mode_ = Mode::Infinite;
        } else {
            mode_ = Mode::Grid;
            // A little wider than the tolerance, so that two values within it (their difference rounded up
            // by at most one part in 2^23) never lie two cells apart, whatever the division's rounding.
            width_ = static_cast<double>(tolerance) * (1.0 + 1.0 / 1024.0);
        }
    }

    // The cell of one value; false when the value is near nothing.
    bool Cell(float v, std::int64_t& cell) const
    {
        switch (mode_) {
        case Mode::None:
            return false;
        case Mode::Infinite:
            if (std::isnan(v)) {
                return false;
            }
            cell = std::isinf(v) ? (v < 0 ? -1 : 1) : 0;
            return true;
        case Mode::Exact:
            if (!std::isfinite(v)) {
                return false;
            }
            cell = ExactCell(v);
            return true;
        case Mode::Grid:
            break;
        }
        if (!std::isfinite(v)) {
            return false;
        }
        const double q = static_cast<double>(v) / width_;
        cell = std::fabs(q) < GridSpan ? static_cast<std::int64_t>(std::floor(q)) : ExactCell(v);
        return true;
    }

    bool Cell(const LodSegment& s, SegmentCell& cell) const
    {
        return Cell(s.X1, cell[0]) && Cell(s.Y1, cell[1]) && Cell(s.X2, cell[2]) && Cell(s.Y2, cell[3]);
    }

    // The cells whose values may lie within the tolerance of a value in cell c.
    Around Neighbours(std::int64_t c) const
    {
        Around around;
        if (mode_ == Mode::Infinite) {
            // Every difference is within an infinite tolerance except that of two equal infinities (NaN).
            for (const std::int64_t other : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}}) {
                if (other == 0 || other != c) {
                    around.Cells[around.Count++] = other;
                }
            }
        } else if (mode_ == Mode::Grid && c > -GridLimit && c < GridLimit) {
            around.Cells = {c - 1, c, c + 1};
            around.Count = 3;
        } else {
            around.Cells[around.Count++] = c;
        }
        return around;
    }

private:
    enum class Mode { None, Exact, Grid, Infinite };
    // Beyond 2^40 cells from 0 the floats lie further apart than the tolerance, so a value is within it of
    // itself alone and is keyed by its bits, above every grid cell.
    static constexpr double GridSpan = 1099511627776.0;
    static constexpr std::int64_t GridLimit = std::int64_t{1} << 41;

    static std::int64_t ExactCell(float v)
    {
        // -0 and +0 are the same value.
        return GridLimit + static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(v == 0 ? 0.0f : v));
    }

    Mode mode_ = Mode::None;
    double width_ = 0;
};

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

std::vector<LodSegment> ThinLodSegments(std::vector<LodSegment> segments, float tolerance)
{
    const NearCells cells(tolerance);
    const auto marked = [&](std::size_t k) { return segments[k].X1 == LodMarker; };
    const auto near = [&](const LodSegment& a, const LodSegment& b) {
        return WithinFloat(a.X1, b.X1, tolerance) && WithinFloat(a.X2, b.X2, tolerance) &&
               WithinFloat(a.Y1, b.Y1, tolerance) && WithinFloat(a.Y2, b.Y2, tolerance);
    };

    // The segments that another may mark, by cell: each cell holds a range of order, from which marked
    // segments are moved out as they are met, and each plane (the cell of the first end) a range of
    // planeCells. A segment marked from the start, or with a coordinate that is near nothing, can never be
    // marked by another and is left out.
    struct Group {
        std::size_t Begin = 0;
        std::size_t End = 0;
    };
    CellTable<4> cellKeys;
    CellTable<2> planeKeys;
    std::vector<Group> cellGroups;
    std::vector<Group> planes;
    std::vector<std::uint32_t> planeOfCell;
    std::vector<std::uint32_t> cellOf(segments.size(), CellTable<4>::None);
    for (std::size_t k = 0; k < segments.size(); ++k) {
        SegmentCell key;
        if (marked(k) || !cells.Cell(segments[k], key)) {
            continue;
        }
        bool newCell = false;
        const std::uint32_t cell = cellKeys.FindOrAdd(key, newCell);
        if (newCell) {
            cellGroups.emplace_back();
            bool newPlane = false;
            const std::uint32_t plane = planeKeys.FindOrAdd({key[0], key[1]}, newPlane);
            if (newPlane) {
                planes.emplace_back();
            }
            planeOfCell.push_back(plane);
            ++planes[plane].End;
        }
        cellOf[k] = cell;
        ++cellGroups[cell].End;
    }
    // Counts to ranges, then every member to its place.
    const auto toRanges = [](std::vector<Group>& groups) {
        std::size_t placed = 0;
        for (Group& g : groups) {
            g.Begin = placed;
            placed += g.End;
            g.End = g.Begin;
        }
        return placed;
    };
    std::vector<std::uint32_t> order(toRanges(cellGroups));
    for (std::size_t k = 0; k < segments.size(); ++k) {
        if (cellOf[k] != CellTable<4>::None) {
            order[cellGroups[cellOf[k]].End++] = static_cast<std::uint32_t>(k);
        }
    }
    // Each plane's cells with the cells of their second ends beside them, to be searched through in order.
    struct PlaneCell2 {
        std::int64_t X2 = 0;
        std::int64_t Y2 = 0;
        std::uint32_t Cell = 0;
    };
    std::vector<PlaneCell2> planeCells(toRanges(planes));
    for (std::uint32_t c = 0; c < cellGroups.size(); ++c) {
        planeCells[planes[planeOfCell[c]].End++] = {cellKeys[c][2], cellKeys[c][3], c};
    }
    const auto contains = [](const NearCells::Around& around, std::int64_t c) {
        return std::find(around.begin(), around.end(), c) != around.end();
    };
    // A marked segment takes part with X1 at the marker: it can only mark a segment whose X1 lies near the
    // marker too, which a model's segments hardly ever do.
    bool nearMarker = false;
    if (std::int64_t markerCell = 0; cells.Cell(LodMarker, markerCell)) {
        for (std::uint32_t plane = 0; plane < planeKeys.Size(); ++plane) {
            nearMarker = nearMarker || contains(cells.Neighbours(markerCell), planeKeys[plane][0]);
        }
    }

    // Marks the segments of one cell that lie near segment k (s).
    const auto markIn = [&](Group& group, std::size_t k, const LodSegment& s) {
        for (std::size_t i = group.Begin; i < group.End;) {
            const std::uint32_t l = order[i];
            if (l != k && !marked(l) && near(s, segments[l])) {
                segments[l].X1 = LodMarker;
            }
            if (marked(l)) {
                order[i] = order[--group.End];
            } else {
                ++i;
            }
        }
    };
    // A plane of a few cells is searched through; a larger one is looked up cell by cell.
    constexpr std::size_t FewCells = 64;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const LodSegment s = segments[k];
        if (WithinFloat(s.X1, s.X2, LodDegenerateLength) && WithinFloat(s.Y1, s.Y2, LodDegenerateLength)) {
            segments[k].X1 = LodMarker;
            continue;
        }
        SegmentCell key;
        if ((marked(k) && !nearMarker) || !cells.Cell(s, key)) {
            continue;
        }
        NearCells::Around around[4];
        for (std::size_t c = 0; c < 4; ++c) {
            around[c] = cells.Neighbours(key[c]);
        }
        for (const std::int64_t x1 : around[0]) {
            for (const std::int64_t y1 : around[1]) {
                const std::uint32_t plane = planeKeys.Find({x1, y1});
                if (plane == CellTable<2>::None) {
                    continue;
                }
                const Group& p = planes[plane];
                if (p.End - p.Begin <= FewCells) {
                    for (std::size_t i = p.Begin; i < p.End; ++i) {
                        const PlaneCell2& c = planeCells[i];
                        if (contains(around[2], c.X2) && contains(around[3], c.Y2)) {
                            markIn(cellGroups[c.Cell], k, s);
                        }
                    }
                    continue;
                }
                for (const std::int64_t x2 : around[2]) {
                    for (const std::int64_t y2 : around[3]) {
                        if (const std::uint32_t cell = cellKeys.Find({x1, y1, x2, y2}); cell != CellTable<4>::None) {
                            markIn(cellGroups[cell], k, s);
                        }
                    }
                }
            }
        }
    }

    std::erase_if(segments, [](const LodSegment& s) { return s.X1 == LodMarker; });
    return segments;
}

std::int32_t TakeLodLinesOnGround(LodHolder& model, std::span<LodSegment> out, float x, float y, float angleDeg,
                                  float tolerance, float zMax)
{
    if (model.NodeCount == 0 || LodLineCount(model) == 0) {
        return 0;
    }
    RotateLodVertices(model, angleDeg);
    std::vector<LodSegment> collected;
    ForEachLodSegment(model, [&](const LodVertex* a, const LodVertex* b) {
        if (a == nullptr || b == nullptr || !(a->Z <= zMax) || !(b->Z <= zMax)) {
            return;
        }
        collected.push_back({ToMapKm(a->X, x), ToMapKm(a->Y, y), ToMapKm(b->X, x), ToMapKm(b->Y, y)});
    });
    const std::vector<LodSegment> kept = ThinLodSegments(std::move(collected), tolerance);

    const std::size_t written = std::min(kept.size(), out.size());
    std::copy_n(kept.begin(), written, out.begin());
    ReleaseLodModel(model);
    return static_cast<std::int32_t>(written);
}
