#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/MockHttpServer.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

// A certificate authority made for one test with the openssl command, and the server
// certificates it signs (P-256 keys, valid for two days). Everything lives in a temporary folder.
class TestCertificates {
  public:
    TestCertificates() {
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-keyout", file("ca.key"), "-out", file("ca.pem"), "-days", "2", "-subj",
                 "/CN=Talvex Test Authority", "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    }

    // The authority's certificate, as $SSL_CERT_FILE takes it.
    std::filesystem::path authorityFile() const { return dir_.path() / "ca.pem"; }

    // A folder holding the authority's certificate under its hash name, as $SSL_CERT_DIR takes
    // it.
    std::filesystem::path authorityFolder() const {
        const auto folder = dir_.path() / "authorities";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(authorityFile(), folder / "ca.pem",
                                   std::filesystem::copy_options::overwrite_existing);
        openssl({"rehash", folder.string()});
        return folder;
    }

    // A server certificate signed by the authority for `names` (a subjectAltName value such as
    // "IP:127.0.0.1,DNS:localhost"), with its key; `label` names its files.
    TlsIdentity server(const std::string& label, const std::string& names) const {
        const std::string key = file(label + ".key");
        const std::string request = file(label + ".csr");
        const std::string certificate = file(label + ".pem");
        const std::string extensions = file(label + ".ext");
        std::ofstream(extensions) << "subjectAltName=" << names
                                  << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
        openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-keyout", key, "-out", request, "-subj", "/CN=" + label});
        openssl({"x509", "-req", "-in", request, "-CA", file("ca.pem"), "-CAkey", file("ca.key"),
                 "-CAcreateserial", "-out", certificate, "-days", "2", "-extfile", extensions});
        return {certificate, key};
    }

  private:
    std::string file(const std::string& name) const { return (dir_.path() / name).string(); }

    static void openssl(std::vector<std::string> args) {
        args.insert(args.begin(), "openssl");
        if (Process::run(args) != 0) {
            throw std::runtime_error("openssl " + args.at(1) + " failed");
        }
    }

    TempDir dir_;
};
