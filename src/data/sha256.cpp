/*
 * Computes SHA-256 digests as lowercase hex through nettle, loaded at run time. The first call of
 * Nettle loads the library and looks up its functions; a Sha256 object then takes bytes through
 * Update, and FinishHex ends the digest. Without the library an object does nothing and gives an
 * empty string, so a caller that needs the reason asks Sha256Unavailable.
 */
#include "data/sha256.h"

#include <fcntl.h>

#include <array>

#include "data/file_system.h"
#include "data/shared_library.h"
#include "platform/unique_fd.h"

namespace trovian {

namespace {

// nettle's functions, found when Trovian.Db is first opened or a digest
// first made: an inventory without Trovian.Db never loads the library.
struct NettleLibrary {
    // Must stay ahead of the pointers: members are initialized in order of declaration, and the
    // lookups use it.
    SharedLibrary library{"libnettle.so.8"};
    decltype(&sha256_init) init = library.Find("nettle_sha256_init");
    decltype(&sha256_update) update = library.Find("nettle_sha256_update");
    decltype(&sha256_digest) digest = library.Find("nettle_sha256_digest");
};

const NettleLibrary& Nettle() {
    static const NettleLibrary functions;
    return functions;
}

}  // namespace

std::error_code Sha256Unavailable() {
    return Nettle().library.Error();
}

Sha256::Sha256() : usable_(!Sha256Unavailable()) {
    if (usable_) Nettle().init(&context_);
}

void Sha256::Update(std::span<const std::uint8_t> bytes) {
    if (usable_) Nettle().update(&context_, bytes.size(), bytes.data());
}

std::string Sha256::FinishHex() {
    if (!usable_) return {};
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
    Nettle().digest(&context_, digest.size(), digest.data());
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * digest.size());
    for (std::uint8_t byte : digest) {
        // High half first: 0xa7 gives "a7".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0f];
    }
    return hex;
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    Sha256 hasher;
    hasher.Update(bytes);
    return hasher.FinishHex();
}

std::error_code Sha256OfFile(const std::string& path, std::string& hex) {
    // Asked first, so that a missing library comes back as an error and not as an empty digest.
    if (std::error_code error = Sha256Unavailable()) return error;
    UniqueFd fd(Files().Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0),
                CloseFile);
    if (!fd) return LastFileError();
    Sha256 hasher;
    std::array<std::uint8_t, 1 << 16> buffer{};
    for (off_t offset = 0;;) {
        ssize_t got = Files().Read(fd.Get(), buffer.data(), buffer.size(), offset);
        if (got < 0) {
            // offset has not moved, so the interrupted read is tried again at the same place.
            if (errno == EINTR) continue;
            return LastFileError();
        }
        if (got == 0) break;
        hasher.Update({buffer.data(), static_cast<std::size_t>(got)});
        offset += got;
    }
    // Set only once the whole file is read; on an error hex keeps what the caller had.
    hex = hasher.FinishHex();
    return {};
}

}  // namespace trovian
