#pragma once
// Our own check of a server's certificate, made on every connection before
// its response is read. A chain is trusted when it ends in a root of the
// Windows system store, or in exactly one of the deployment's extra CA
// certificates (the same bytes, not merely the same name); either way it must
// be valid now, fit for server authentication and name the host.

#include <string>
#include <vector>
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>

namespace orvendal::winhttp {

// The deployment's extra CA certificates, read from a PEM bundle.
class ExtraAnchors {
public:
    explicit ExtraAnchors(const std::string& pemBundle);
    ~ExtraAnchors();
    ExtraAnchors(const ExtraAnchors&) = delete;
    ExtraAnchors& operator=(const ExtraAnchors&) = delete;

    // False when the bundle was not empty but held no readable certificate:
    // such a deployment trusts nothing rather than only the system store.
    bool usable() const { return usable_; }
    bool empty() const { return encoded_.empty(); }
    // A memory store with the certificates, for chain building.
    HCERTSTORE store() const { return store_; }
    // Whether `certificate` is, byte for byte, one of them.
    bool contains(PCCERT_CONTEXT certificate) const;

private:
    HCERTSTORE store_ = nullptr;
    std::vector<std::string> encoded_;
    bool usable_ = true;
};

// The anchors of `pemBundle`, read once per process and bundle and shared
// (read-only) by every transfer. Any thread.
const ExtraAnchors& sharedExtraAnchors(const std::string& pemBundle);

struct CertificateVerdict {
    bool trusted = false;
    std::string problem; // why not, for the error box
};

// What WinHTTP is told to leave to checkServerCertificate (its
// WINHTTP_OPTION_SECURITY_FLAGS): the host name, which is matched as on
// Linux (host_name_match.h), and with extra anchors a root WinHTTP does not
// know, which may be one of them.
constexpr DWORD securityChecksLeftToUs(bool extraAnchors)
{
    return SECURITY_FLAG_IGNORE_CERT_CN_INVALID | (extraAnchors ? SECURITY_FLAG_IGNORE_UNKNOWN_CA : 0);
}

// Checks `certificate` (the server's, with the chain it sent in its store)
// for `host`: a trusted chain as above, every certificate in it fit for
// server authentication where it names its uses, and a name for the host
// (namesHost). Any thread.
CertificateVerdict checkServerCertificate(PCCERT_CONTEXT certificate, const std::wstring& host,
                                          const ExtraAnchors& anchors);

} // namespace orvendal::winhttp
