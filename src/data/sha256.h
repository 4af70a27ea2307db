// SHA-256 through nettle: the fingerprint of a record, the name of an
// attachment, the identity of a whole data file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>

#include <nettle/sha2.h>

namespace trovian {

// Why no digest can be made (nettle is missing), or nothing. Trovian.Db is
// not opened while this says why, so the empty digest a Sha256 gives then is
// never stored.
std::error_code Sha256Unavailable();

class Sha256 {
  public:
    Sha256();
    void Update(std::span<const std::uint8_t> bytes);
    // The digest as 64 lowercase hex digits; the hasher starts afresh.
    std::string FinishHex();

  private:
    bool usable_;
    sha256_ctx context_;
};

std::string Sha256Hex(std::span<const std::uint8_t> bytes);
// The digest of the file at path, read through the data layer's seam.
std::error_code Sha256OfFile(const std::string& path, std::string& hex);

}  // namespace trovian
