#include "DictationKit/DownloadResume.h"

#include <charconv>

namespace DownloadResume {

namespace {

// A plain decimal number without sign or leading zeros that fits, making up all of `text`.
std::optional<std::int64_t> number(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

Answer failure(std::string error, bool dropPartial) {
    return Answer{Answer::Kind::fail, dropPartial, std::move(error)};
}

// A 206 answer: its range must be the rest of the file asked for.
Answer partial(std::int64_t from, const std::optional<std::string>& contentRange,
               std::int64_t expectedSize) {
    const auto range = contentRange ? parseContentRange(*contentRange) : std::nullopt;
    if (!range || range->first != from || range->last >= expectedSize ||
        (range->total && *range->total != expectedSize)) {
        return failure("the server sent the range \"" + contentRange.value_or("") +
                           "\" for a request from byte " + std::to_string(from),
                       true);
    }
    return Answer{Answer::Kind::append, false, {}};
}

}  // namespace

std::optional<ContentRange> parseContentRange(std::string_view value) {
    constexpr std::string_view unit = "bytes ";
    if (!value.starts_with(unit)) {
        return std::nullopt;
    }
    value.remove_prefix(unit.size());
    const std::size_t dash = value.find('-');
    const std::size_t slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
        return std::nullopt;
    }
    const auto first = number(value.substr(0, dash));
    const auto last = number(value.substr(dash + 1, slash - dash - 1));
    const std::string_view totalText = value.substr(slash + 1);
    const auto total = totalText == "*" ? std::nullopt : number(totalText);
    if (!first || !last || *last < *first || (totalText != "*" && (!total || *total <= *last))) {
        return std::nullopt;
    }
    return ContentRange{*first, *last, total};
}

std::int64_t resumeFrom(std::optional<std::int64_t> partialSize, std::int64_t partialAgeMs,
                        std::int64_t expectedSize) {
    if (!partialSize || *partialSize <= 0 || *partialSize >= expectedSize ||
        partialAgeMs >= partialMaxAgeMs) {
        return 0;
    }
    return *partialSize;
}

Answer answer(long status, std::int64_t from, const std::optional<std::string>& contentRange,
              std::optional<std::int64_t> contentLength, std::int64_t expectedSize) {
    if (status != 200 && status != 206) {
        return failure("HTTP " + std::to_string(status), status == 416);
    }
    if (status == 206) {
        if (Answer range = partial(from, contentRange, expectedSize);
            range.kind == Answer::Kind::fail) {
            return range;
        }
    }
    const std::int64_t start = status == 200 ? 0 : from;
    if (contentLength && tooLong(start, *contentLength, expectedSize)) {
        return failure(tooLongError(expectedSize), true);
    }
    return Answer{status == 200 ? Answer::Kind::fromStart : Answer::Kind::append, false, {}};
}

bool tooLong(std::int64_t from, std::int64_t received, std::int64_t expectedSize) {
    return received > expectedSize - from;
}

std::string tooLongError(std::int64_t expectedSize) {
    return "the download is longer than the expected " + std::to_string(expectedSize) +
           " bytes; it was cut off";
}

bool isLeftover(std::string_view name, std::int64_t ageMs) {
    if (name.starts_with(".download-")) {
        return true;
    }
    return name.size() > 5 && name.ends_with(".part") && ageMs >= partialMaxAgeMs;
}

}  // namespace DownloadResume
