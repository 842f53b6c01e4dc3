#include "Dictation/base/CertificateAuthorities.h"

#include <cstdlib>

namespace {

std::optional<std::string> given(const char* value) {
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace

CertificateAuthorities certificateAuthorities(const char* certFile, const char* certFolder) {
    return {given(certFile), given(certFolder)};
}

CertificateAuthorities certificateAuthoritiesFromEnvironment() {
    return certificateAuthorities(std::getenv("SSL_CERT_FILE"), std::getenv("SSL_CERT_DIR"));
}
