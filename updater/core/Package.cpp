/*
 * Unpacks an update package in a fixed order. ExtractPackage reads the whole file, takes the
 * digest and payload length from its head, inflates the rest through CompressZIt, writes the
 * result to disk and compares the MD5 of that written copy with the package's digest. Only then
 * does ReadPayload parse the inflated bytes, and only after it has accepted every entry are the
 * package's files written. The entries are views into the inflated buffer, which therefore has to
 * stay alive and unchanged until the last file is written.
 */
#include "updater/core/Package.h"

#include "common/AtomicFile.h"
#include "common/ByteReader.h"
#include "common/FileUtil.h"
#include "updater/core/UpdateFiles.h"
#include "updater/core/UpdateLog.h"

#include <QCryptographicHash>

#include <zlib.h>

#include <fstream>
#include <system_error>

namespace {

// The largest payload held in memory.
constexpr std::uint64_t MaxPayloadBytes = std::uint64_t{1} << 30;
// The digest is 32 characters; a few KiB leave room and still stop nonsense.
constexpr std::uint64_t MaxDigestBytes = 4096;
// zlib never inflates one byte into more than about 1032 bytes.
constexpr std::uint64_t MaxInflateRatio = 1032;
// Bounds the entry count a payload may announce: 1,048,576.
constexpr std::uint64_t MaxFileCount = 1u << 20;

// Upper case matters: ExtractPackage compares this text with the package's digest character by
// character, so lower-case digits would make a good package look different.
std::string Hex(const QByteArray& digest)
{
    return digest.toHex().toUpper().toStdString();
}

UpdaterError PastEnd(const std::string& what)
{
    return {UpdaterErrorNumber::InputPastEnd, "Input past end of file: " + what};
}

// Name is a copy of its own, but Data points into the payload given to ReadPayload and is valid
// only as long as that buffer is.
struct PayloadFile {
    std::string Name;
    std::string_view Data;
};

// Every entry of the payload, or the error of the first bad one.
Result<std::vector<PayloadFile>> ReadPayload(std::string_view payload, UpdaterError& error)
{
    ByteReader in(payload);
    const std::int32_t count = in.I32();
    if (in.Failed()) {
        error = PastEnd("the payload holds no file count");
        return Result<std::vector<PayloadFile>>::Fail(error.Description);
    }
    std::vector<PayloadFile> files;
    // Each entry takes at least 8 bytes, its two 32-bit lengths, so the count can be checked
    // against the payload before the loop starts. A count of zero or less skips both the check and
    // the loop and gives an empty list.
    if (count > 0 && !in.CheckCount(static_cast<std::uint64_t>(count), 8, MaxFileCount, "files")) {
        error = PastEnd("the payload announces " + std::to_string(count) + " files, more than it holds");
        return Result<std::vector<PayloadFile>>::Fail(error.Description);
    }
    for (std::int32_t i = 1; i <= count; ++i) {
        const std::string entry = "file " + std::to_string(i);
        const std::int32_t nameLength = in.I32();
        // The sign is tested before the cast, since -1 as std::size_t would become a huge length.
        // The data length below follows the same rule.
        if (in.Failed() || nameLength < 0 || !in.Need(static_cast<std::size_t>(nameLength))) {
            error = PastEnd(entry + " has a name length beyond the payload");
            return Result<std::vector<PayloadFile>>::Fail(error.Description);
        }
        std::string name = in.Bytes(static_cast<std::size_t>(nameLength));
        // The name is later joined to the target folder, so it has to be a plain name before the
        // entry is accepted.
        if (!IsUpdateFileName(name)) {
            error = {UpdaterErrorNumber::BadFileName, "Bad file name or number: " + entry + " is named \"" + name +
                                                          "\", which is not a plain file name in the update folder"};
            return Result<std::vector<PayloadFile>>::Fail(error.Description);
        }
        const std::int32_t dataLength = in.I32();
        if (in.Failed() || dataLength < 0 || !in.Need(static_cast<std::size_t>(dataLength))) {
            error = PastEnd(entry + " (\"" + name + "\") has a data length beyond the payload");
            return Result<std::vector<PayloadFile>>::Fail(error.Description);
        }
        // An entry without data is refused as an error, so a package cannot carry an empty file.
        if (dataLength == 0) {
            error = PastEnd(entry + " (\"" + name + "\") has no data");
            return Result<std::vector<PayloadFile>>::Fail(error.Description);
        }
        // The offset must be taken before Skip moves the reader on. With a first entry named
        // "a.txt" holding 3 bytes, the count (4), name length (4), name (5) and data length (4)
        // put it at 17, and Data covers bytes 17 to 19.
        const std::size_t at = in.Position();
        in.Skip(static_cast<std::size_t>(dataLength));
        files.push_back({std::move(name), payload.substr(at, static_cast<std::size_t>(dataLength))});
    }
    return files;
}

UpdaterError WriteError(const std::filesystem::path& file, const std::string& why)
{
    return {UpdaterErrorNumber::FileAccess, "Path/File access error: \"" + FromFsPath(file) + "\": " + why};
}

} // namespace

int CompressZIt::DecompressData(std::vector<std::uint8_t>& data, std::int32_t origSize)
{
    // Both sizes are cleared first, so that an early return or a zlib error never leaves those of
    // the previous call.
    compressedSize_ = 0;
    originalSize_ = 0;
    if (data.size() < 2) {
        return Z_OK;
    }
    if (origSize < 0) {
        return Z_BUF_ERROR;
    }
    const auto inputSize = static_cast<std::int32_t>(std::min<std::size_t>(data.size(), INT32_MAX));
    // The extra byte keeps the buffer non-empty even for an origSize of 0. A stream that inflates
    // to more than origSize + 1 bytes does not fit and ends with a zlib error; a shorter one is
    // accepted and trimmed to its real length below.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(origSize) + 1);
    // Goes in as the room available and comes back as the number of bytes produced.
    uLongf destLen = static_cast<uLongf>(out.size());
    const int result = uncompress(out.data(), &destLen, data.data(), static_cast<uLong>(data.size()));
    if (result != Z_OK) {
        return result;
    }
    compressedSize_ = inputSize;
    originalSize_ = static_cast<std::int32_t>(destLen);
    out.resize(destLen);
    data = std::move(out);
    return result;
}

int CompressZIt::CompressData(std::vector<std::uint8_t>& data)
{
    compressedSize_ = 0;
    originalSize_ = 0;
    if (data.size() < 2) {
        return Z_OK;
    }
    originalSize_ = static_cast<std::int32_t>(std::min<std::size_t>(data.size(), INT32_MAX));
    // compressBound gives the worst case, which is larger than the input, so data that does not
    // compress still fits.
    std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(data.size())));
    uLongf destLen = static_cast<uLongf>(out.size());
    const int result = compress(out.data(), &destLen, data.data(), static_cast<uLong>(data.size()));
    if (result != Z_OK) {
        originalSize_ = 0;
        return result;
    }
    compressedSize_ = static_cast<std::int32_t>(destLen);
    out.resize(destLen);
    data = std::move(out);
    return result;
}

// A missing file counts as a success with an empty text, so a caller has to tell that apart from a
// digest.
Result<std::string> MD5Hash::HashFile(const std::filesystem::path& file)
{
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return std::string();
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return Result<std::string>::Fail("cannot open \"" + FromFsPath(file) + "\"");
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    std::vector<char> block(16384);
    // The last read usually comes up short and sets the fail state, yet its bytes still count,
    // hence gcount. A file of 20000 bytes is hashed as 16384 and then 3616.
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        if (in.gcount() > 0) {
            hash.addData(QByteArrayView(block.data(), static_cast<qsizetype>(in.gcount())));
        }
    }
    // Reaching the end also sets the fail bit; only bad() tells a real read error from it.
    if (in.bad()) {
        return Result<std::string>::Fail("cannot read \"" + FromFsPath(file) + "\"");
    }
    return Hex(hash.result());
}

std::string MD5Hash::HashBytes(std::span<const std::uint8_t> block)
{
    return Hex(QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())),
        QCryptographicHash::Md5));
}

// Look at Error before Code: a result that carries an error has Code 0, the same number as
// PackageCode::Unpacked. A zlib failure or a differing digest comes back as a code with no Error.
ExtractResult ExtractPackage(const std::filesystem::path& packagePath, const std::filesystem::path& targetFolder,
                             UpdateLog* log)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(packagePath, ec);
    if (ec) {
        return {0,
                UpdaterError{UpdaterErrorNumber::FileNotFound, "File not found: \"" + FromFsPath(packagePath) + "\""}};
    }
    // Four bytes hold no more than the digest length itself.
    if (size <= 4) {
        return {PackageCode::TooShort, std::nullopt};
    }
    if (size > MaxPackageBytes) {
        return {0, UpdaterError{UpdaterErrorNumber::OutOfMemory,
                                "Out of memory: the package holds " + std::to_string(size) + " bytes"}};
    }
    auto bytes = ReadWholeFile(packagePath, MaxPackageBytes);
    if (!bytes) {
        return {0, UpdaterError{UpdaterErrorNumber::FileAccess, "Path/File access error: " + bytes.Error()}};
    }
    ByteReader in(bytes.Value());
    const std::int32_t digestLength = in.I32();
    if (digestLength < 0 || !in.CheckCount(static_cast<std::uint64_t>(digestLength), 1, MaxDigestBytes)) {
        return {0, PastEnd("the package's digest length " + std::to_string(digestLength) + " is beyond the file")};
    }
    const std::string payloadDigest = in.Bytes(static_cast<std::size_t>(digestLength));
    const std::int32_t payloadLength = in.I32();
    if (in.Failed()) {
        return {0, PastEnd("the package ends before its payload length")};
    }
    // The compressed stream starts right after the two lengths and the digest, at byte 40 for a
    // 32-digit digest.
    std::vector<std::uint8_t> data(bytes.Value().begin() + static_cast<std::ptrdiff_t>(in.Position()),
                                   bytes.Value().end());
    // Checked before DecompressData allocates a buffer of the announced size. 100 compressed bytes
    // allow a payload of at most 100 * 1032 + 1024 = 104224 bytes.
    if (payloadLength < 0 || static_cast<std::uint64_t>(payloadLength) > MaxPayloadBytes ||
        static_cast<std::uint64_t>(payloadLength) > data.size() * MaxInflateRatio + 1024) {
        return {0, UpdaterError{UpdaterErrorNumber::OutOfMemory,
                                "Out of memory: the package announces a payload of " + std::to_string(payloadLength) +
                                    " bytes from " + std::to_string(data.size()) + " compressed bytes"}};
    }
    CompressZIt zip;
    if (const int result = zip.DecompressData(data, payloadLength); result != Z_OK) {
        return {result, std::nullopt};
    }

    // The digest is taken from this file and not from the buffer, so it also covers what reached
    // the disk. The file is removed only at the very end; a differing digest, a bad entry or a
    // failed write leaves it in the folder.
    const std::filesystem::path unpacked = targetFolder / "uncompressed.bin";
    // Views data without copying it, so data must not be changed or resized from here on.
    const std::string_view payload(reinterpret_cast<const char*>(data.data()), data.size());
    if (Status written = WriteFileAtomic(unpacked, payload); !written) {
        return {0, WriteError(unpacked, written.Error())};
    }
    auto digest = MD5Hash::HashFile(unpacked);
    if (!digest) {
        return {0, UpdaterError{UpdaterErrorNumber::FileAccess, "Path/File access error: " + digest.Error()}};
    }
    if (digest.Value() != payloadDigest) {
        return {PackageCode::DigestDiffers, std::nullopt};
    }

    if (log != nullptr) {
        log->Write("Opened " + FromFsPath(unpacked));
    }
    UpdaterError error;
    auto files = ReadPayload(payload, error);
    if (!files) {
        return {0, error};
    }
    // Each file is replaced as a whole, but the set is not: if one write fails, the files written
    // before it stay in the target folder.
    for (const PayloadFile& file : files.Value()) {
        const std::filesystem::path target = targetFolder / ToFsPath(file.Name);
        if (Status written = WriteFileAtomic(target, file.Data); !written) {
            return {0, WriteError(target, written.Error())};
        }
    }
    // The result of the removal is ignored, as the files are already in place.
    std::filesystem::remove(unpacked, ec);
    return {PackageCode::Unpacked, std::nullopt};
}
