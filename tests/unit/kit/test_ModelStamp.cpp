#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "DictationKit/ModelStamp.h"

using ModelStamp::Fingerprint;
using std::nullopt;
using std::optional;
using std::string;

namespace {
const string digest = "a03779c86df3323075f5e796cb2ce5029f00ec8869eee3fdfb897afe36c6d002";
const Fingerprint print{147964211, 1234567, 1700000000123456789, 1700000001987654321};
const string stamp = "v2 " + digest +
                     " size=147964211 ino=1234567 mtime=1700000000123456789 "
                     "ctime=1700000001987654321";
}  // namespace

TEST(ModelStamp, ValueWritesPlainDecimals) {
    EXPECT_EQ(ModelStamp::value(digest, print), stamp);
    EXPECT_EQ(ModelStamp::value(digest, Fingerprint{0, 0, -5, -1}),
              "v2 " + digest + " size=0 ino=0 mtime=-5 ctime=-1");
}

TEST(ModelStamp, RoundTripsEveryRange) {
    const std::int64_t lo = std::numeric_limits<std::int64_t>::min();
    const std::int64_t hi = std::numeric_limits<std::int64_t>::max();
    const std::vector<Fingerprint> prints{
        print,
        {0, 0, 0, 0},
        {hi, std::numeric_limits<std::uint64_t>::max(), lo, hi},
        {lo, 1, -1, 1},
    };
    for (const Fingerprint& p : prints) {
        const string text = ModelStamp::value(digest, p);
        const auto parsed = ModelStamp::parse(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(parsed->first, digest);
        EXPECT_EQ(parsed->second, p) << text;
    }
}

TEST(ModelStamp, ParseRejectsEverythingButTheCanonicalForm) {
    const string upper = "A03779C86DF3323075F5E796CB2CE5029F00EC8869EEE3FDFB897AFE36C6D002";
    const string rest =
        " size=147964211 ino=1234567 mtime=1700000000123456789 ctime=1700000001987654321";
    const std::vector<std::pair<const char*, string>> rejected{
        {"empty", ""},
        {"uppercase digest", "v2 " + upper + rest},
        {"one uppercase digit", "v2 A" + digest.substr(1) + rest},
        {"short digest", "v2 " + digest.substr(1) + rest},
        {"long digest", "v2 0" + digest + rest},
        {"non-hex digest", "v2 g" + digest.substr(1) + rest},
        {"other version", "v1 " + digest + rest},
        {"two spaces", "v2  " + digest + rest},
        {"leading space", " " + stamp},
        {"trailing space", stamp + " "},
        {"trailing newline", stamp + "\n"},
        {"tab separator", "v2\t" + digest + rest},
        {"seven fields", stamp + " extra=1"},
        {"five fields", "v2 " + digest + " size=147964211 ino=1234567 mtime=1"},
        {"plus sign", "v2 " + digest + " size=+147964211 ino=1234567 mtime=1 ctime=1"},
        {"leading zero", "v2 " + digest + " size=0147964211 ino=1234567 mtime=1 ctime=1"},
        {"zero padded zero", "v2 " + digest + " size=00 ino=1 mtime=1 ctime=1"},
        {"minus zero", "v2 " + digest + " size=1 ino=1 mtime=-0 ctime=1"},
        {"negative inode", "v2 " + digest + " size=1 ino=-1 mtime=1 ctime=1"},
        {"size too large", "v2 " + digest + " size=9223372036854775808 ino=1 mtime=1 ctime=1"},
        {"inode too large", "v2 " + digest + " size=1 ino=18446744073709551616 mtime=1 ctime=1"},
        {"mtime too small", "v2 " + digest + " size=1 ino=1 mtime=-9223372036854775809 ctime=1"},
        {"huge number", "v2 " + digest + " size=" + string(400, '9') + " ino=1 mtime=1 ctime=1"},
        {"empty number", "v2 " + digest + " size= ino=1 mtime=1 ctime=1"},
        {"hex number", "v2 " + digest + " size=0x10 ino=1 mtime=1 ctime=1"},
        {"fraction", "v2 " + digest + " size=1.5 ino=1 mtime=1 ctime=1"},
        {"arabic-indic digits", "v2 " + digest + " size=\xD9\xA1\xD9\xA2 ino=1 mtime=1 ctime=1"},
        {"fullwidth digit", "v2 " + digest + " size=\xEF\xBC\x91 ino=1 mtime=1 ctime=1"},
        {"fields out of order", "v2 " + digest + " ino=1 size=1 mtime=1 ctime=1"},
        {"uppercase key", "v2 " + digest + " SIZE=1 ino=1 mtime=1 ctime=1"},
        {"nul inside", string("v2 ") + digest + " size=1\0 ino=1 mtime=1 ctime=1"},
    };
    for (const auto& [name, text] : rejected) {
        EXPECT_EQ(ModelStamp::parse(text), nullopt) << name;
    }
    EXPECT_TRUE(ModelStamp::parse(stamp).has_value());
}

TEST(ModelStamp, TrustRule) {
    const string upper = "A03779C86DF3323075F5E796CB2CE5029F00EC8869EEE3FDFB897AFE36C6D002";
    Fingerprint touched = print;
    touched.mtimeNs += 1;
    Fingerprint copied = print;
    copied.inode += 1;
    Fingerprint resized = print;
    resized.size = 1;
    const string upperStamp = "v2 " + upper + stamp.substr(3 + 64);
    struct Case {
        const char* name;
        optional<string> stored;
        string expected;
        std::int64_t size;
        optional<Fingerprint> current;
        bool trusted;
    };
    const std::vector<Case> cases{
        {"matching stamp", stamp, digest, 147964211, print, true},
        {"expected digest in uppercase", stamp, upper, 147964211, print, true},
        {"no stamp", nullopt, digest, 147964211, print, false},
        {"no file", stamp, digest, 147964211, nullopt, false},
        {"stamp in uppercase", upperStamp, digest, 147964211, print, false},
        {"other digest", stamp, string(64, '0'), 147964211, print, false},
        {"file touched", stamp, digest, 147964211, touched, false},
        {"file replaced", stamp, digest, 147964211, copied, false},
        {"catalogue size differs", stamp, digest, 147964212, print, false},
        {"stamped at the wrong size", ModelStamp::value(digest, resized), digest, 147964211,
         resized, false},
        {"garbage stamp", "garbage", digest, 147964211, print, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModelStamp::trusted(c.stored, c.expected, c.size, c.current), c.trusted)
            << c.name;
    }
}
