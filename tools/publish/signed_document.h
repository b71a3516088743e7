#pragma once
// Publishing one of the signed documents (version document, file list, chunk
// list, news) together with its detached signature file, and that signature
// once more under the document's SHA-256 (digestSignaturesFolder).

#include "failure.h"
#include "signing.h"

#include <filesystem>
#include <string_view>

namespace orvendal::publish {

// Signs `content`, checks the signature with the launcher's own verifier
// under the key's public half, then writes the raw signature to
// `signatures`/<SHA-256 of content>.sig, `content` to `documentFile` and the
// signature to `signatureFile` (mode 0644, each replaced in one step; the
// folder made when missing). The signature by digest goes first: it is
// content the document may name from the moment it is written. A document
// larger than the launcher fetches is an InputProblem; nothing is written
// unless the signature is good.
Status writeSignedDocument(const std::filesystem::path& documentFile, const std::filesystem::path& signatureFile,
                           std::string_view content, const SigningKey& key, const std::filesystem::path& signatures);

// The folder of signatures by digest of the documents under `patchDirectory`
// (the tree's patch/, or a channel's folder).
std::filesystem::path digestSignaturesOf(const std::filesystem::path& patchDirectory);

// Where `signatures` holds the signature of a document whose SHA-256 is `digest`.
std::filesystem::path digestSignaturePath(const std::filesystem::path& signatures, std::string_view digest);

} // namespace orvendal::publish
