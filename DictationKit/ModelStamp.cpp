#include "DictationKit/ModelStamp.h"

#include <charconv>
#include <system_error>
#include <vector>

namespace ModelStamp {

namespace {

constexpr std::size_t digestLength = 64;

bool isLowerHexDigest(std::string_view s) {
    if (s.size() != digestLength) {
        return false;
    }
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// The text split at every single space; a text of more than `most` fields gives `most` + 1.
std::vector<std::string_view> fieldsOf(std::string_view text, std::size_t most) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (fields.size() <= most) {
        const std::size_t space = text.find(' ', start);
        if (space == std::string_view::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, space - start));
        start = space + 1;
    }
    return fields;
}

// The number after `prefix` in `field`, when the rest of the field is exactly one decimal number
// that fits T.
template <class T>
std::optional<T> numberField(std::string_view field, std::string_view prefix) {
    if (!field.starts_with(prefix)) {
        return std::nullopt;
    }
    const std::string_view digits = field.substr(prefix.size());
    T number{};
    const char* end = digits.data() + digits.size();
    const auto [ptr, error] = std::from_chars(digits.data(), end, number, 10);
    if (error != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

std::string value(std::string_view verifiedSHA256, const Fingerprint& fingerprint) {
    return "v2 " + std::string(verifiedSHA256) + " size=" + std::to_string(fingerprint.size) +
           " ino=" + std::to_string(fingerprint.inode) +
           " mtime=" + std::to_string(fingerprint.mtimeNs) +
           " ctime=" + std::to_string(fingerprint.ctimeNs);
}

std::optional<std::pair<std::string, Fingerprint>> parse(std::string_view text) {
    const std::vector<std::string_view> fields = fieldsOf(text, 6);
    if (fields.size() != 6 || fields[0] != "v2" || !isLowerHexDigest(fields[1])) {
        return std::nullopt;
    }
    const auto size = numberField<std::int64_t>(fields[2], "size=");
    const auto inode = numberField<std::uint64_t>(fields[3], "ino=");
    const auto mtime = numberField<std::int64_t>(fields[4], "mtime=");
    const auto ctime = numberField<std::int64_t>(fields[5], "ctime=");
    if (!size || !inode || !mtime || !ctime) {
        return std::nullopt;
    }
    std::pair<std::string, Fingerprint> parsed{std::string(fields[1]),
                                               Fingerprint{*size, *inode, *mtime, *ctime}};
    // Only the canonical form: "+1", "01", "-0" and the like read as numbers but do not
    // format back to the same text.
    if (value(parsed.first, parsed.second) != text) {
        return std::nullopt;
    }
    return parsed;
}

bool trusted(const std::optional<std::string>& stored, std::string_view expectedSHA256,
             std::int64_t expectedSize, const std::optional<Fingerprint>& current) {
    if (!stored.has_value() || !current.has_value()) {
        return false;
    }
    const auto parsed = parse(*stored);
    if (!parsed.has_value()) {
        return false;
    }
    // The parsed digest is ASCII hex, so only ASCII letters can lower-case onto it.
    std::string expected(expectedSHA256);
    for (char& c : expected) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return parsed->first == expected && parsed->second == *current && current->size == expectedSize;
}

}  // namespace ModelStamp
