/*
 * Checks an RSA signature with PKCS#1 padding over the SHA-256 digest of a document. The key
 * passes from PEM block to DER bytes, to a decoded key structure and to a BCrypt handle, and
 * BCryptVerifySignature then brings handle, digest and signature together. Every failure on the
 * way returns false, just as a mismatch does, so a caller cannot tell an unusable key from a wrong
 * signature.
 */
#include "transfer/signature.h"

#include "transfer/bcrypt/sha256_hasher.h"

#include <climits>
#include <cstring>
#include <string>
#include <wincrypt.h>

namespace orvendal {
namespace {

constexpr std::string_view pemBegin = "-----BEGIN PUBLIC KEY-----";
constexpr std::string_view pemEnd = "-----END PUBLIC KEY-----";

// The first "PUBLIC KEY" block of the text, markers included, as OpenSSL's
// PEM reader would pick it; empty when there is none.
std::string_view publicKeyBlock(std::string_view pem)
{
    std::size_t begin = pem.find(pemBegin);
    if (begin == std::string_view::npos)
        return {};
    // The search starts behind the opening marker, so a closing marker earlier in the text is not
    // paired with it.
    std::size_t end = pem.find(pemEnd, begin + pemBegin.size());
    if (end == std::string_view::npos)
        return {};
    return pem.substr(begin, end + pemEnd.size() - begin);
}

// The DER bytes of a PEM block.
std::string pemToDer(std::string_view block)
{
    // The first call only measures; the second fills the buffer and sets `size` to the bytes
    // written, to which the result is then cut.
    DWORD size = 0;
    if (!::CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                                &size, nullptr, nullptr)
        || size == 0)
        return {};
    std::string der(size, '\0');
    if (!::CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr))
        return {};
    der.resize(size);
    return der;
}

// Owns the single block that CryptDecodeObjectEx allocates for the structure and what it points
// to, hence LocalFree. Copying is barred because two owners would free it twice; get() is null
// when decoding failed.
class PublicKeyInfo {
public:
    explicit PublicKeyInfo(const std::string& der)
    {
        DWORD size = 0;
        if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO,
                                   reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()),
                                   CRYPT_DECODE_ALLOC_FLAG, nullptr, &info_, &size))
            info_ = nullptr;
    }
    ~PublicKeyInfo()
    {
        if (info_)
            ::LocalFree(info_);
    }
    PublicKeyInfo(const PublicKeyInfo&) = delete;
    PublicKeyInfo& operator=(const PublicKeyInfo&) = delete;

    CERT_PUBLIC_KEY_INFO* get() const { return info_; }

private:
    CERT_PUBLIC_KEY_INFO* info_ = nullptr;
};

// Owns the imported BCrypt key in the same way, with a null handle after a failed import. `info`
// must be non-null and is needed only during construction.
class KeyHandle {
public:
    explicit KeyHandle(CERT_PUBLIC_KEY_INFO* info)
    {
        if (!::CryptImportPublicKeyInfoEx2(X509_ASN_ENCODING, info, 0, nullptr, &key_))
            key_ = nullptr;
    }
    ~KeyHandle()
    {
        if (key_)
            ::BCryptDestroyKey(key_);
    }
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;

    BCRYPT_KEY_HANDLE get() const { return key_; }

private:
    BCRYPT_KEY_HANDLE key_ = nullptr;
};

} // namespace

bool verifyWithKey(std::string_view document, std::string_view signature, std::string_view pemKey)
{
    // These bounds keep the later casts to ULONG and DWORD from cutting a length short.
    if (signature.empty() || signature.size() > ULONG_MAX || pemKey.size() > INT_MAX)
        return false;
    const std::string der = pemToDer(publicKeyBlock(pemKey));
    if (der.empty())
        return false;
    PublicKeyInfo info(der);
    // Only plain RSA keys: a key of another type must not widen what a signature may be.
    if (!info.get() || !info.get()->Algorithm.pszObjId
        || std::strcmp(info.get()->Algorithm.pszObjId, szOID_RSA_RSA) != 0)
        return false;
    KeyHandle key(info.get());
    if (!key.get())
        return false;

    bcrypt::Sha256Hasher hasher;
    // The result can be ignored because the hasher remembers a failure and finish then gives
    // nullopt.
    hasher.update(document.data(), document.size());
    auto digest = hasher.finish();
    if (!digest)
        return false;

    // PKCS#1 padding encodes which hash was used, so the algorithm named here must be the one that
    // made the digest.
    BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
    NTSTATUS status = ::BCryptVerifySignature(
        key.get(), &padding, digest->data(), static_cast<ULONG>(digest->size()),
        reinterpret_cast<PUCHAR>(const_cast<char*>(signature.data())), static_cast<ULONG>(signature.size()),
        BCRYPT_PAD_PKCS1);
    return BCRYPT_SUCCESS(status);
}

} // namespace orvendal
