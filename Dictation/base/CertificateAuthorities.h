#pragma once

#include <optional>
#include <string>

// The certificate authorities TLS connections trust when the user names their own, the way
// OpenSSL and the curl command take them: $SSL_CERT_FILE, a file of certificates used instead of
// the system's bundle, and $SSL_CERT_DIR, a folder of hashed certificates used instead of the
// system's folder. A variable unset or empty leaves the system's own in place. Certificates are
// checked either way.
struct CertificateAuthorities {
    std::optional<std::string> file;
    std::optional<std::string> folder;
    bool operator==(const CertificateAuthorities&) const = default;
};

// From the values of the two variables (null when unset).
CertificateAuthorities certificateAuthorities(const char* certFile, const char* certFolder);

// From this process's environment.
CertificateAuthorities certificateAuthoritiesFromEnvironment();
