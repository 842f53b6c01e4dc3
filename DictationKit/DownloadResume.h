#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The decisions of a model download that goes on where an earlier try stopped: where the next
// request starts, what the server's answer means for the partial file, when a body is longer
// than the catalogue says, and which partial files of earlier runs are removed.
namespace DownloadResume {

// A partial file not changed for this long is not resumed, and is removed at start.
inline constexpr std::int64_t partialMaxAgeMs = std::int64_t{24} * 60 * 60 * 1000;

// The value of a Content-Range header: "bytes <first>-<last>/<total>", total "*" when unknown.
struct ContentRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::optional<std::int64_t> total;

    bool operator==(const ContentRange&) const = default;
};

// The range of a Content-Range value in exactly that form (plain decimal numbers, last not
// before first, total after last); nothing for any other text.
std::optional<ContentRange> parseContentRange(std::string_view value);

// The byte the next request starts from: the partial file's size when there is a partial file
// that is not empty, shorter than the expected size and younger than `partialMaxAgeMs`; else 0
// (the whole file is asked for).
std::int64_t resumeFrom(std::optional<std::int64_t> partialSize, std::int64_t partialAgeMs,
                        std::int64_t expectedSize);

// What the downloader does with the server's answer.
struct Answer {
    enum class Kind {
        fromStart,  // the whole file follows: the partial file is emptied and written anew
        append,     // the rest follows: it is written after the partial file's first bytes
        fail,       // the download ends with `error`
    };
    Kind kind = Kind::fail;
    // For fail: the partial file cannot be resumed and is removed.
    bool dropPartial = false;
    std::string error;

    bool operator==(const Answer&) const = default;
};

// The answer to a request that started at byte `from`, for a file of `expectedSize` bytes, from
// the status and the Content-Range and Content-Length headers, when sent:
// - 200: the whole file, from the start;
// - 206 with the range that starts at `from` and lies within the file, whose total (when given)
//   is `expectedSize`: appended;
// - 206 with any other range: fails and drops the partial file;
// - 416 (nothing to send from there): fails with "HTTP 416" and drops the partial file;
// - any other status: fails with "HTTP <status>" and keeps the partial file;
// - a length that takes the file beyond `expectedSize`: fails with `tooLongError` and drops it.
Answer answer(long status, std::int64_t from, const std::optional<std::string>& contentRange,
              std::optional<std::int64_t> contentLength, std::int64_t expectedSize);

// Whether a file holds more than `expectedSize` bytes once `received` bytes followed the first
// `from`.
bool tooLong(std::int64_t from, std::int64_t received, std::int64_t expectedSize);

// The error of a download cut off because it was longer than `expectedSize`.
std::string tooLongError(std::int64_t expectedSize);

// Whether a file of the models folder named `name` is left over from an earlier run and is
// removed at start: a partial file (".part") of `ageMs` at least `partialMaxAgeMs`, or the
// temporary file of an older download (".download-…") of any age.
bool isLeftover(std::string_view name, std::int64_t ageMs);

}  // namespace DownloadResume
