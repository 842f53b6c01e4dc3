#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The verification stamp of a model file: the SHA-256 digest that was verified together with
// the identity of the file it was verified for, so that an unchanged file is not hashed again.
namespace ModelStamp {

// The identity of a file on disk (its status, following symbolic links).
struct Fingerprint {
    std::int64_t size = 0;
    std::uint64_t inode = 0;
    std::int64_t mtimeNs = 0;  // seconds * 1e9 + nanoseconds
    std::int64_t ctimeNs = 0;

    bool operator==(const Fingerprint&) const = default;
};

// "v2 <digest> size=<n> ino=<n> mtime=<n> ctime=<n>" with plain decimal numbers.
std::string value(std::string_view verifiedSHA256, const Fingerprint& fingerprint);

// The digest and fingerprint of a stamp in exactly the form value() writes (64 lowercase hex
// digits, no extra spaces, signs or leading zeros); nothing for any other text.
std::optional<std::pair<std::string, Fingerprint>> parse(std::string_view text);

// Whether a file may be loaded without hashing it: the stored stamp parses, names the expected
// digest (compared in lowercase), and fits the file as it is now, whose size is the expected one.
bool trusted(const std::optional<std::string>& stored, std::string_view expectedSHA256,
             std::int64_t expectedSize, const std::optional<Fingerprint>& current);

}  // namespace ModelStamp
