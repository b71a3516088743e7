/*
 * Signs a document held in memory, verifies the signature, and only then touches the disk. The
 * signature is stored under the document's digest, then the document is replaced, then its
 * signature file; the first failure ends the sequence and leaves the earlier writes in place.
 */
#include "signed_document.h"

#include "settings/build_settings.h"
#include "transfer/sha256_stream.h"
#include "transfer/signature.h"

#include <system_error>

namespace orvendal::publish {

std::filesystem::path digestSignaturesOf(const std::filesystem::path& patchDirectory)
{
    // Drops the constant's first character: a right operand that starts with a slash would replace
    // patchDirectory instead of extending it.
    return patchDirectory / std::string(digestSignaturesFolder.substr(1));
}

std::filesystem::path digestSignaturePath(const std::filesystem::path& signatures, std::string_view digest)
{
    return signatures / (std::string(digest) + std::string(digestSignatureExtension));
}

Status writeSignedDocument(const std::filesystem::path& documentFile, const std::filesystem::path& signatureFile,
                           std::string_view content, const SigningKey& key, const std::filesystem::path& signatures)
{
    if (content.size() > maxDocumentBytes)
        return Failure{ExitCode::InputProblem, documentFile.string() + ": " + std::to_string(content.size()) +
                                                   " bytes; the launcher fetches no document above " +
                                                   std::to_string(maxDocumentBytes) + " bytes"};
    Result<std::string> signature = key.sign(content);
    if (!signature)
        return signature.failure();
    if (!verifyWithKey(content, *signature, key.publicKeyPem()))
        return Failure{ExitCode::SigningFailed, signatureFile.string() + ": the new signature does not verify"};
    std::error_code ec;
    std::filesystem::create_directories(signatures, ec);
    if (ec)
        return Failure{ExitCode::OutputProblem, signatures.string() + ": cannot create: " + ec.message()};
    // A Status tests true when it holds a failure, the reverse of the Result above. Between the
    // two writes that follow, the new document stands beside the previous signature file, and the
    // signature stored here by digest already matches it.
    if (Status problem = writeFileAtomically(digestSignaturePath(signatures, sha256Hex(content.data(), content.size())),
                                             0644, Existing::Replace, *signature))
        return problem;
    if (Status problem = writeFileAtomically(documentFile, 0644, Existing::Replace, content))
        return problem;
    return writeFileAtomically(signatureFile, 0644, Existing::Replace, *signature);
}

} // namespace orvendal::publish
