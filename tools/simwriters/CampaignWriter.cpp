/*
 * Turns campaign specs into file bytes in two stages. The free functions lay out the expanded
 * records, then pack them with LZSS and prepend size fields that differ between the three section
 * kinds. CampaignWriter collects finished sections in the order they are added, and Build computes
 * their offsets and joins them with the directory. Build changes no state, so it can run again
 * with another layout or after more sections are added.
 */
#include "tools/simwriters/CampaignWriter.h"

#include "common/ByteWriter.h"
#include "simdata/Lzss.h"

#include <stdexcept>

namespace {

constexpr std::size_t HeaderSize = 2110;

void Fill(ByteWriter& w, std::uint8_t filler, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        w.U8(filler);
    }
}

} // namespace

// The known fields sit between runs of filler: 128 bytes, then 8 teams of 222 bytes end at 1904,
// the next gap ends at 1946, and two 16-bit coordinates and four 40-byte names end at 2110.
std::string CampaignHeaderBytes(const CampaignHeaderSpec& header)
{
    ByteWriter w;
    Fill(w, header.Filler, 128);
    for (const std::string& team : header.TeamNames) {
        Fill(w, header.Filler, 2);
        w.FixedText(team, 20);
        Fill(w, header.Filler, 200);
    }
    Fill(w, header.Filler, 1946 - 1904);
    w.I16(header.BullseyeX);
    w.I16(header.BullseyeY);
    for (const std::string& name : header.Names) {
        w.FixedText(name, 40);
    }
    // Catches an edit that changes a field's width without adjusting the gaps, which would shift
    // the fields after it.
    if (w.Size() != HeaderSize) {
        throw std::logic_error("campaign header size");
    }
    return w.Text();
}

// Records vary in size: one with empty lists and no values takes 57 bytes, each ByteList entry
// adds 1, each link 16 and the values 32. The record count is not part of these bytes;
// ObjSectionBytes stores it.
std::string ObjectiveRecordBytes(const std::vector<CampaignObjectiveSpec>& objectives)
{
    ByteWriter w;
    for (const CampaignObjectiveSpec& o : objectives) {
        w.I16(o.Field1);
        w.I32(o.Field2);
        w.I32(o.Field3);
        w.I16(o.Field4);
        w.I16(o.Field5);
        w.I16(o.Field6);
        w.F32(o.Field7);
        w.I32(o.Field8);
        w.I16(o.Field9);
        w.I16(o.Field10);
        w.U8(o.Field11);
        w.I16(o.Field12);
        w.I32(o.Field13);
        w.I32(o.Field14);
        w.U8(o.Field15);
        w.U8(o.Field16);
        w.U8(o.Field17);
        // The length is stored in one byte, so the list may hold at most 255 entries. The same
        // limit applies to Links below.
        w.U8(static_cast<std::uint8_t>(o.ByteList.size()));
        w.Bytes(o.ByteList.data(), o.ByteList.size());
        w.U8(o.Field19);
        w.I16(o.Field20);
        w.I32(o.Field21);
        w.I32(o.Field22);
        w.U8(o.Field23);
        w.U8(static_cast<std::uint8_t>(o.Links.size()));
        for (const CampaignLinkSpec& link : o.Links) {
            w.Bytes(link.Bytes.data(), link.Bytes.size());
            w.I32(link.Value1);
            w.I32(link.Value2);
        }
        w.U8(o.HasValues);
        if (o.HasValues != 0) {
            for (float v : o.Values) {
                w.F32(v);
            }
        }
    }
    return w.Text();
}

// A record takes 17 bytes plus its ByteList, which is again limited to 255 entries.
std::string OwnerRecordBytes(const std::vector<CampaignOwnerSpec>& owners)
{
    ByteWriter w;
    for (const CampaignOwnerSpec& s : owners) {
        w.I32(s.Id);
        w.I32(s.Value4);
        w.I32(s.Value8);
        w.U8(s.Owner);
        w.Bytes(s.Bytes.data(), s.Bytes.size());
        w.U8(static_cast<std::uint8_t>(s.ByteList.size()));
        w.Bytes(s.ByteList.data(), s.ByteList.size());
    }
    return w.Text();
}

std::string LzssPack(std::string_view bytes)
{
    // LzssCompress writes into memory provided here, so the string starts at the bound for this
    // input and is cut to the returned length.
    std::string packed(LzssCompressBound(bytes.size()), '\0');
    const std::size_t n = LzssCompress(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                       reinterpret_cast<std::uint8_t*>(packed.data()));
    packed.resize(n);
    return packed;
}

std::string CmpSectionBytes(std::string_view expanded)
{
    const std::string packed = LzssPack(expanded);
    ByteWriter w;
    // Includes the 4-byte expanded size that follows: 100 packed bytes give 104.
    w.I32(static_cast<std::int32_t>(packed.size() + 4));
    w.I32(static_cast<std::int32_t>(expanded.size()));
    w.Bytes(packed);
    return w.Text();
}

std::string ObjSectionBytes(std::uint16_t count, std::string_view expanded)
{
    const std::string packed = LzssPack(expanded);
    ByteWriter w;
    w.U16(count);
    w.I32(static_cast<std::int32_t>(expanded.size()));
    // Here the packed size stands alone, without the bytes of the other fields.
    w.I32(static_cast<std::int32_t>(packed.size()));
    w.Bytes(packed);
    return w.Text();
}

std::string ObdSectionBytes(std::uint16_t count, std::string_view expanded)
{
    const std::string packed = LzssPack(expanded);
    ByteWriter w;
    // Includes the 2-byte count and the 4-byte expanded size: 100 packed bytes give 106.
    w.I32(static_cast<std::int32_t>(packed.size() + 6));
    w.U16(count);
    w.I32(static_cast<std::int32_t>(expanded.size()));
    w.Bytes(packed);
    return w.Text();
}

void CampaignWriter::AddSection(std::string name, std::string stored, std::int32_t directorySize)
{
    sections_.push_back({std::move(name), std::move(stored), directorySize});
}

void CampaignWriter::AddSection(std::string name, std::string stored)
{
    // Taken before the call because the evaluation order of arguments is not fixed, and stored may
    // already be moved from.
    const auto size = static_cast<std::int32_t>(stored.size());
    AddSection(std::move(name), std::move(stored), size);
}

void CampaignWriter::AddHeader(std::string name, const CampaignHeaderSpec& header)
{
    AddSection(std::move(name), CmpSectionBytes(CampaignHeaderBytes(header)));
}

void CampaignWriter::AddObjectives(std::string name, const std::vector<CampaignObjectiveSpec>& objectives)
{
    AddSection(std::move(name),
               ObjSectionBytes(static_cast<std::uint16_t>(objectives.size()), ObjectiveRecordBytes(objectives)));
}

void CampaignWriter::AddOwners(std::string name, const std::vector<CampaignOwnerSpec>& owners)
{
    AddSection(std::move(name), ObdSectionBytes(static_cast<std::uint16_t>(owners.size()), OwnerRecordBytes(owners)));
}

std::string CampaignWriter::Build(Layout layout) const
{
    // The section count takes 4 bytes, and each entry a length byte, the name and two 32-bit
    // values. A single "te_new.cmp" gives 4 + 1 + 10 + 8 = 23, so with DirectoryFirst its data
    // starts at 27.
    std::size_t directorySize = 4;
    for (const Section& s : sections_) {
        directorySize += 1 + s.Name.size() + 8;
    }
    std::size_t sectionStart = 4;
    std::size_t directoryOffset = 0;
    if (layout == Layout::DirectoryFirst) {
        directoryOffset = 4;
        sectionStart = 4 + directorySize;
    } else {
        directoryOffset = 4;
        for (const Section& s : sections_) {
            directoryOffset += s.Stored.size();
        }
    }

    ByteWriter w;
    w.I32(static_cast<std::int32_t>(directoryOffset));
    ByteWriter directory;
    directory.I32(static_cast<std::int32_t>(sections_.size()));
    std::size_t offset = sectionStart;
    for (const Section& s : sections_) {
        directory.U8(static_cast<std::uint8_t>(s.Name.size()));
        directory.Bytes(s.Name);
        directory.I32(static_cast<std::int32_t>(offset));
        directory.I32(s.DirectorySize);
        // Advances by the bytes stored, not by DirectorySize, so an entry whose size differs from
        // its data leaves later offsets correct.
        offset += s.Stored.size();
    }
    if (layout == Layout::DirectoryFirst) {
        w.Bytes(directory.Text());
    }
    for (const Section& s : sections_) {
        w.Bytes(s.Stored);
    }
    if (layout == Layout::DirectoryLast) {
        w.Bytes(directory.Text());
    }
    return w.Text();
}
