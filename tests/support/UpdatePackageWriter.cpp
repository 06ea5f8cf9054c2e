/*
 * Builds update packages in memory, well formed or spoiled on purpose. UpdatePackage lays files
 * out with UpdatePayload and hands the result to UpdatePackageOf, which puts digest and lengths
 * before the compressed stream. A payload from RawUpdatePayload goes to UpdatePackageOf directly,
 * so that wrong entries can travel in an otherwise intact package.
 */
#include "tests/support/UpdatePackageWriter.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <zlib.h>

#include <stdexcept>

namespace {

void PutI32(std::string& out, std::int32_t value)
{
    // Unsigned, so that a negative length shifts as plain bits: -1 becomes four FF bytes. The
    // lowest byte goes first whatever the host's byte order: 300 is written as 2C 01 00 00.
    const auto v = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((v >> shift) & 0xFF);
    }
}

} // namespace

std::string Md5Upper(std::string_view bytes)
{
    const QByteArray digest = QCryptographicHash::hash(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                                       QCryptographicHash::Md5);
    return digest.toHex().toUpper().toStdString();
}

std::string UpdatePayload(const std::vector<PackageFile>& files)
{
    std::string out;
    PutI32(out, static_cast<std::int32_t>(files.size()));
    for (const PackageFile& f : files) {
        PutI32(out, static_cast<std::int32_t>(f.Name.size()));
        out += f.Name;
        PutI32(out, static_cast<std::int32_t>(f.Data.size()));
        out += f.Data;
    }
    return out;
}

std::string RawUpdatePayload(std::int32_t count, const std::vector<RawPayloadEntry>& entries)
{
    std::string out;
    PutI32(out, count);
    for (const RawPayloadEntry& e : entries) {
        PutI32(out, e.NameLength);
        out += e.Name;
        PutI32(out, e.DataLength);
        out += e.Data;
    }
    return out;
}

std::string UpdatePackageOf(const std::string& payload, const PackageFaults& faults)
{
    uLongf size = compressBound(static_cast<uLong>(payload.size()));
    std::string stream(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(payload.data()),
                 static_cast<uLong>(payload.size())) != Z_OK) {
        throw std::runtime_error("zlib cannot compress the payload");
    }
    // compress has set size to the bytes it wrote; the rest of the worst-case room would otherwise
    // trail the stream.
    stream.resize(size);
    if (faults.DamageStream && !stream.empty()) {
        // A wrong compression method in the stream's header: zlib refuses it as damaged data.
        stream[0] = static_cast<char>(stream[0] ^ 0x0F);
    }
    // Taken over the payload before compression, so DamageStream leaves it matching. The length
    // field below follows a replaced digest too, unless DigestLength overrides it.
    const std::string digest = faults.Digest.value_or(Md5Upper(payload));
    std::string out;
    PutI32(out, faults.DigestLength.value_or(static_cast<std::int32_t>(digest.size())));
    out += digest;
    PutI32(out, faults.PayloadLength.value_or(static_cast<std::int32_t>(payload.size())));
    out += stream;
    return out;
}

std::string UpdatePackage(const std::vector<PackageFile>& files, const PackageFaults& faults)
{
    return UpdatePackageOf(UpdatePayload(files), faults);
}

std::string CopyLine(const std::string& name, const std::string& data)
{
    return "COPY*" + name + "*" + Md5Upper(data);
}
