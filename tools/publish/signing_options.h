#pragma once
// What every signing command shares: the private key (--key), its
// passphrase (--passphrase-env VARIABLE or --passphrase-fd N) and the
// deployment's public keys (--trust PEM, repeatable). A document signed with
// a key that no launcher trusts locks every player out, so no command signs
// with a key that none of the trusted keys verifies.

#include "command_line.h"
#include "failure.h"
#include "signing.h"

#include <optional>
#include <string>
#include <vector>

namespace orvendal::publish {

// The option specs of the above, for a command's list.
std::vector<OptionSpec> signingOptionSpecs();

// The passphrase the options name; nullopt when they name none. Usage
// failure when both sources are given, the variable is unset or empty, or
// the descriptor cannot be read.
Result<std::optional<std::string>> passphraseOption(const Options& options);

struct TrustedKey {
    std::string source; // for messages: the file, or the build setting it came from
    std::string pem;
};

// The --trust files; without any, the two public keys this build's launcher
// checks signatures with. InputProblem for a file that is no public key.
Result<std::vector<TrustedKey>> trustedKeys(const Options& options);

// The --key key, decrypted as the passphrase options say, once a test
// signature of it verifies under one of `trusted`. InputProblem otherwise.
Result<SigningKey> trustedSigningKey(const Options& options, const std::vector<TrustedKey>& trusted);

// True when `signature` of `document` verifies under one of `trusted`.
bool verifiesUnderAny(std::string_view document, std::string_view signature, const std::vector<TrustedKey>& trusted);

} // namespace orvendal::publish
