#pragma once
// Linux only: makes the reference files that preparedFixtures() hands out,
// with the independent tools (openssl, gzip, sha256sum).
//
//   "signatures": <signer>.key and <signer>.pem for the RSA-2048 signers
//                 first, second, third and the EC signer ec; every document of
//                 signedDocuments() as <document>.by-<signer>.sig; the base64
//                 text of version.by-first.sig; and, when the build has demo
//                 keys, version.by-demo-first.sig and version.by-demo-second.sig;
//                 version.sha512.by-first.sig and version.pss.by-first.sig, the
//                 first key's signatures over SHA-512 and with PSS padding.
//   "digests":    crc/<size>.gz, gzip/<name>.gz and sha256sums.txt for the
//                 cases of transfer/digest_cases.h.
//   "links":      program/moved, a directory link to outside/ (which holds
//                 target.txt), beside program/.

#include <filesystem>
#include <string_view>

namespace orvendal::test {

// Fills the empty directory `dir` with the fixtures of `kind`. Throws
// std::runtime_error for an unknown kind or when a tool fails.
void makeFixtures(std::string_view kind, const std::filesystem::path& dir);

} // namespace orvendal::test
