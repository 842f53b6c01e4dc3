// The certificate authorities the user names: each variable counts only when it holds a value.
#include <gtest/gtest.h>

#include <vector>

#include "Dictation/base/CertificateAuthorities.h"

namespace {

TEST(CertificateAuthorities, EachVariableCountsOnlyWithAValue) {
    struct Case {
        const char* file;
        const char* folder;
        CertificateAuthorities authorities;
    };
    const std::vector<Case> cases{
        {nullptr, nullptr, {}},
        {"", "", {}},
        {"/etc/my-ca.pem", nullptr, {"/etc/my-ca.pem", std::nullopt}},
        {nullptr, "/etc/my-certs", {std::nullopt, "/etc/my-certs"}},
        {"", "/etc/my-certs", {std::nullopt, "/etc/my-certs"}},
        {"/a.pem", "/b", {"/a.pem", "/b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file ? c.file : "(unset)") + " " +
                     (c.folder ? c.folder : "(unset)"));
        EXPECT_EQ(certificateAuthorities(c.file, c.folder), c.authorities);
    }
}

}  // namespace
