/*
 * Signs a document, proves the signature with the launcher's verifier and only then writes the two
 * files, so a failed check leaves what is published untouched.
 */
#include "signed_document.h"

#include "settings/build_settings.h"
#include "transfer/signature.h"

namespace orvendal::publish {

Status writeSignedDocument(const std::filesystem::path& documentFile, const std::filesystem::path& signatureFile,
                           std::string_view content, const SigningKey& key)
{
    if (content.size() > maxDocumentBytes)
        return Failure{ExitCode::InputProblem, documentFile.string() + ": " + std::to_string(content.size()) +
                                                   " bytes; the launcher fetches no document above " +
                                                   std::to_string(maxDocumentBytes) + " bytes"};
    Result<std::string> signature = key.sign(content);
    if (!signature)
        return signature.failure();
    // Checked against the same key's public half: this proves that the signature fits the
    // document, not that a launcher trusts the key.
    if (!verifyWithKey(content, *signature, key.publicKeyPem()))
        return Failure{ExitCode::SigningFailed, signatureFile.string() + ": the new signature does not verify"};
    if (Status problem = writeFileAtomically(documentFile, 0644, Existing::Replace, content))
        return problem;
    return writeFileAtomically(signatureFile, 0644, Existing::Replace, *signature);
}

} // namespace orvendal::publish
