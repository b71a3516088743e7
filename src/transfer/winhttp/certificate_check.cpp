/*
 * Decides whether a server's certificate may be trusted, using the chain building and policy
 * checks of the Windows certificate API. The PEM bundle is parsed into a memory store for the
 * chain engine and a list of encoded certificates for exact comparison. A check then builds the
 * chain, accepts an unknown root only if it is in that list, looks at the extended key usage along
 * the chain, runs the SSL policy and last matches the host against the certificate's names. The
 * first step that fails sets the problem text and ends the check with the verdict still untrusted.
 */
#include "transfer/winhttp/certificate_check.h"

#include "platform/text_encoding.h"
#include "transfer/winhttp/host_name_match.h"
#include "transfer/winhttp/system_message.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <winhttp.h>

namespace orvendal::winhttp {
namespace {

constexpr std::string_view pemBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view pemEnd = "-----END CERTIFICATE-----";

std::string hexCode(DWORD code)
{
    // Eight digits, "0x" and the terminating null take 11 of the 16 characters: 0x20 is written as
    // 0x00000020.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

struct ChainFree {
    void operator()(PCCERT_CHAIN_CONTEXT chain) const { ::CertFreeCertificateChain(chain); }
};
struct StoreClose {
    void operator()(HCERTSTORE store) const { ::CertCloseStore(store, 0); }
};

// What the chain engine may use besides the system store: the extra anchors
// and the intermediates the server sent.
std::unique_ptr<void, StoreClose> additionalStore(PCCERT_CONTEXT certificate, const ExtraAnchors& anchors)
{
    HCERTSTORE collection = ::CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr);
    if (!collection)
        return nullptr;
    if (anchors.store())
        ::CertAddStoreToCollection(collection, anchors.store(), 0, 0);
    if (certificate->hCertStore)
        ::CertAddStoreToCollection(collection, certificate->hCertStore, 0, 0);
    return std::unique_ptr<void, StoreClose>(collection);
}

struct LocalFree {
    // The leading :: is needed, as inside this struct the plain name means the struct itself.
    void operator()(void* memory) const { ::LocalFree(memory); }
};

// The decoded form of an encoded structure, or null.
template <typename T>
std::unique_ptr<T, LocalFree> decoded(LPCSTR structType, const BYTE* data, DWORD size)
{
    void* result = nullptr;
    DWORD resultSize = 0;
    // With the alloc flag Windows allocates the result as one block, so a single LocalFree frees
    // it, and pointers inside it are valid only while the returned owner lives.
    if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, structType, data, size, CRYPT_DECODE_ALLOC_FLAG, nullptr, &result,
                               &resultSize))
        return nullptr;
    return std::unique_ptr<T, LocalFree>(static_cast<T*>(result));
}

CertificateNames namesOf(PCCERT_CONTEXT certificate)
{
    CertificateNames names;
    const CERT_INFO* info = certificate->pCertInfo;
    if (PCERT_EXTENSION extension = ::CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension)) {
        if (auto alternatives = decoded<CERT_ALT_NAME_INFO>(X509_ALTERNATE_NAME, extension->Value.pbData,
                                                             extension->Value.cbData)) {
            for (DWORD i = 0; i < alternatives->cAltEntry; ++i) {
                // Entries of other kinds, such as e-mail addresses or URIs, are skipped. The
                // values are copied because the decoded block goes away with `alternatives`.
                const CERT_ALT_NAME_ENTRY& entry = alternatives->rgAltEntry[i];
                if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME)
                    names.dnsNames.push_back(platform::toUtf8(entry.pwszDNSName));
                else if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS)
                    names.ipAddresses.emplace_back(reinterpret_cast<const char*>(entry.IPAddress.pbData),
                                                   entry.IPAddress.cbData);
            }
        }
    }
    wchar_t commonName[256] = {};
    // The returned length counts the terminating null, so 1 means that no common name was found.
    if (::CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(szOID_COMMON_NAME), commonName,
                             256) > 1)
        names.commonNames.push_back(platform::toUtf8(commonName));
    return names;
}

// Whether `certificate` may serve in a server's chain: no extended key
// usage, or one that includes server authentication or any purpose. Checked
// here for every certificate, whatever the chain engine makes of it.
bool mayServeServers(PCCERT_CONTEXT certificate)
{
    const CERT_INFO* info = certificate->pCertInfo;
    PCERT_EXTENSION extension = ::CertFindExtension(szOID_ENHANCED_KEY_USAGE, info->cExtension, info->rgExtension);
    if (!extension)
        return true;
    auto usage = decoded<CERT_ENHKEY_USAGE>(X509_ENHANCED_KEY_USAGE, extension->Value.pbData, extension->Value.cbData);
    // A usage extension that cannot be decoded counts as a refusal, unlike one that is absent.
    if (!usage)
        return false;
    for (DWORD i = 0; i < usage->cUsageIdentifier; ++i) {
        const char* purpose = usage->rgpszUsageIdentifier[i];
        if (std::strcmp(purpose, szOID_PKIX_KP_SERVER_AUTH) == 0 || std::strcmp(purpose, szOID_ANY_ENHANCED_KEY_USAGE) == 0)
            return true;
    }
    return false;
}

std::string subjectOf(PCCERT_CONTEXT certificate)
{
    wchar_t name[256] = {};
    ::CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 256);
    return platform::toUtf8(name);
}

} // namespace

ExtraAnchors::ExtraAnchors(const std::string& pemBundle)
{
    store_ = ::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
    std::size_t at = 0;
    // Without a store the loop is skipped and `usable_` ends up false, even for an empty bundle.
    while (store_) {
        const std::size_t begin = pemBundle.find(pemBegin, at);
        if (begin == std::string::npos)
            break;
        const std::size_t end = pemBundle.find(pemEnd, begin);
        if (end == std::string::npos)
            break;
        // Moving on before decoding lets each `continue` below skip a bad block without meeting it
        // again.
        at = end + pemEnd.size();
        const std::string_view block(pemBundle.data() + begin, at - begin);
        DWORD size = 0;
        if (!::CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                    nullptr, &size, nullptr, nullptr))
            continue;
        std::string der(size, '\0');
        if (!::CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                    reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr))
            continue;
        // contains() compares sizes first, so the string must be exactly as long as the decoded
        // certificate.
        der.resize(size);
        // Only what Windows also accepts as a certificate enters the list, so `encoded_` and the
        // store hold the same certificates.
        if (::CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                               static_cast<DWORD>(der.size()), CERT_STORE_ADD_ALWAYS, nullptr))
            encoded_.push_back(std::move(der));
    }
    // One readable certificate is enough: a bundle of two blocks, one of them damaged, stays
    // usable with the other.
    usable_ = store_ && (!encoded_.empty() || pemBundle.empty());
}

ExtraAnchors::~ExtraAnchors()
{
    if (store_)
        ::CertCloseStore(store_, 0);
}

bool ExtraAnchors::contains(PCCERT_CONTEXT certificate) const
{
    for (const std::string& der : encoded_)
        if (certificate->cbCertEncoded == der.size()
            && std::memcmp(certificate->pbCertEncoded, der.data(), der.size()) == 0)
            return true;
    return false;
}

const ExtraAnchors& sharedExtraAnchors(const std::string& pemBundle)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<ExtraAnchors>> made;
    std::lock_guard lock(mutex);
    // Each object stays in place behind its pointer, so references handed out earlier remain valid
    // as other bundles are added. An unusable bundle is kept as well and not parsed again.
    auto& anchors = made[pemBundle];
    if (!anchors)
        anchors = std::make_unique<ExtraAnchors>(pemBundle);
    return *anchors;
}

CertificateVerdict checkServerCertificate(PCCERT_CONTEXT certificate, const std::wstring& host,
                                          const ExtraAnchors& anchors)
{
    CertificateVerdict verdict;
    if (!anchors.usable()) {
        verdict.problem = "The extra CA bundle holds no readable certificate";
        return verdict;
    }
    auto additional = additionalStore(certificate, anchors);
    if (!additional) {
        verdict.problem = "The certificate store could not be opened: " + systemMessage(::GetLastError());
        return verdict;
    }

    // The parameters only point at `serverAuth`, so it must stay alive through the chain call.
    LPSTR serverAuth = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
    parameters.RequestedUsage.Usage.rgpszUsageIdentifier = &serverAuth;
    PCCERT_CHAIN_CONTEXT built = nullptr;
    if (!::CertGetCertificateChain(nullptr, certificate, nullptr, additional.get(), &parameters, 0, nullptr, &built)) {
        verdict.problem = "The server's certificate chain could not be built: " + systemMessage(::GetLastError());
        return verdict;
    }
    std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree> chain(built);

    // Clean: it ends in a root of the system store. Otherwise the only fault
    // allowed is an unknown root, and that root must be one of ours.
    const DWORD status = chain->TrustStatus.dwErrorStatus;
    bool throughExtraAnchor = false;
    if (status != CERT_TRUST_NO_ERROR) {
        const CERT_SIMPLE_CHAIN* simple = chain->cChain > 0 ? chain->rgpChain[0] : nullptr;
        // The last element of a simple chain is its top, which is the root if the chain is
        // complete.
        PCCERT_CONTEXT root = simple && simple->cElement > 0 ? simple->rgpElement[simple->cElement - 1]->pCertContext
                                                             : nullptr;
        // The status is a set of bits, so comparing for equality refuses an unknown root that
        // comes with a second fault: an expired certificate as well gives 0x21, not 0x20.
        // contains() then compares the whole encoding, since a matching name alone proves nothing.
        if (status != CERT_TRUST_IS_UNTRUSTED_ROOT || chain->cChain != 1 || !root || !anchors.contains(root)) {
            verdict.problem = "The server's certificate is not trusted (chain status " + hexCode(status) + ")";
            return verdict;
        }
        throughExtraAnchor = true;
    }

    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    // The chain runs from the server's certificate at index 0 up to the root, and each element is
    // held to the same rule, extra anchors included.
    for (DWORD i = 0; i < simple->cElement; ++i) {
        PCCERT_CONTEXT element = simple->rgpElement[i]->pCertContext;
        if (!mayServeServers(element)) {
            verdict.problem = "The server's certificate is not trusted: " + subjectOf(element) +
                              " in its chain is not meant for servers (extended key usage)";
            return verdict;
        }
    }

    // The host's name is matched below, as the Linux launcher matches it.
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    // An unknown root is excused only when it was found among the extra anchors above; otherwise
    // the policy still refuses it.
    ssl.fdwChecks = SECURITY_FLAG_IGNORE_CERT_CN_INVALID | (throughExtraAnchor ? SECURITY_FLAG_IGNORE_UNKNOWN_CA : 0);
    ssl.pwszServerName = nullptr;
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.dwFlags = throughExtraAnchor ? CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG : 0;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS result{};
    result.cbSize = sizeof result;
    // A true return says only that the check could be made; its outcome is in `result.dwError`.
    if (!::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &result)) {
        verdict.problem = "The server's certificate could not be checked: " + systemMessage(::GetLastError());
        return verdict;
    }
    if (result.dwError != 0) {
        verdict.problem = "The server's certificate is not valid: " + systemMessage(result.dwError);
        return verdict;
    }
    if (!namesHost(namesOf(certificate), platform::toUtf8(host))) {
        verdict.problem = "The server's certificate is not valid for this host: it does not name " +
                          platform::toUtf8(host);
        return verdict;
    }
    // The only place that grants trust: `trusted` starts false, so each earlier return refuses.
    verdict.trusted = true;
    return verdict;
}

} // namespace orvendal::winhttp
