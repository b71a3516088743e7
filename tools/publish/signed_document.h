#pragma once
// Publishing one of the three signed documents (version document, file list,
// news) together with its detached signature file.

#include "failure.h"
#include "signing.h"

#include <filesystem>
#include <string_view>

namespace orvendal::publish {

// Signs `content`, checks the signature with the launcher's own verifier
// under the key's public half, then writes `content` to `documentFile` and
// the raw signature to `signatureFile` (mode 0644, each replaced in one
// step). A document larger than the launcher fetches is an InputProblem;
// nothing is written unless the signature is good.
Status writeSignedDocument(const std::filesystem::path& documentFile, const std::filesystem::path& signatureFile,
                           std::string_view content, const SigningKey& key);

} // namespace orvendal::publish
