/*
 * Turns the signing options of a command line into a key that may be used. A command collects the
 * public keys with trustedKeys first and hands them to trustedSigningKey, which gets the
 * passphrase through passphraseOption, loads the --key file and signs a probe text. The key is
 * returned only if verifiesUnderAny accepts that signature.
 */
#include "signing_options.h"

#include "file_io.h"
#include "settings/deployment.h"
#include "transfer/signature.h"

#include <cerrno>
#include <cstdlib>
#include <openssl/crypto.h>
#include <unistd.h>

namespace orvendal::publish {
namespace {

constexpr std::size_t passphraseLimit = 1024;

// A passphrase ends at the first line end, as a shell's here-string or a
// file of one line gives it. Read byte by byte: nothing after it is taken
// from the descriptor.
Result<std::string> passphraseFromDescriptor(const std::string& text)
{
    // Nine digits at most keep atoi within int, as 999999999 is below 2147483647. Signs and spaces
    // are refused, so "-1" is a usage error.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return Failure{ExitCode::Usage, "option '--passphrase-fd': '" + text + "' is not a file descriptor number"};
    const int fd = std::atoi(text.c_str());
    std::string passphrase;
    char c;
    for (;;) {
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Failure{ExitCode::Usage, fileError("file descriptor " + text, "cannot read the passphrase", errno)};
        // End of input closes the passphrase as a line end does, so text without a final newline
        // works. `c` is looked at only when a byte was read.
        if (got == 0 || c == '\n')
            break;
        // Tested before the byte is added: 1024 bytes pass, one more fails. A carriage return
        // counts as well, since it is removed only after the loop.
        if (passphrase.size() == passphraseLimit)
            return Failure{ExitCode::Usage, "option '--passphrase-fd': the passphrase is longer than 1024 bytes"};
        passphrase.push_back(c);
    }
    // A line ended by CR LF leaves its CR behind; just one is dropped.
    if (!passphrase.empty() && passphrase.back() == '\r')
        passphrase.pop_back();
    return passphrase;
}

} // namespace

std::vector<OptionSpec> signingOptionSpecs()
{
    return {{"key", true}, {"passphrase-env", true}, {"passphrase-fd", true}, {"trust", true, true}};
}

Result<std::optional<std::string>> passphraseOption(const Options& options)
{
    const std::optional<std::string> variable = options.optional("passphrase-env");
    const std::optional<std::string> descriptor = options.optional("passphrase-fd");
    if (variable && descriptor)
        return Failure{ExitCode::Usage, "give the passphrase with --passphrase-env or --passphrase-fd, not both"};
    std::optional<std::string> passphrase;
    if (variable) {
        const char* value = std::getenv(variable->c_str());
        // An empty variable is refused like an unset one, or it would reach the caller as a
        // passphrase of no characters.
        if (!value || !*value)
            return Failure{ExitCode::Usage, "option '--passphrase-env': the variable " + *variable + " is unset or empty"};
        passphrase = value;
    } else if (descriptor) {
        Result<std::string> read = passphraseFromDescriptor(*descriptor);
        if (!read)
            return read.failure();
        if (read->empty())
            return Failure{ExitCode::Usage, "option '--passphrase-fd': the passphrase is empty"};
        passphrase = std::move(*read);
    }
    return passphrase;
}

// Files given with --trust replace the built-in keys, they do not add to them. One bad file fails
// the whole call, and a list that is returned is never empty.
Result<std::vector<TrustedKey>> trustedKeys(const Options& options)
{
    std::vector<TrustedKey> keys;
    for (const std::string& file : options.all("trust")) {
        Result<std::string> pem = readWholeFile(file, 1u << 20);
        if (!pem)
            return pem.failure();
        if (!isPublicKeyPem(*pem))
            return Failure{ExitCode::InputProblem, file + ": not a PEM public key (SubjectPublicKeyInfo)"};
        keys.push_back({file, std::move(*pem)});
    }
    if (keys.empty()) {
        const Deployment& built = Deployment::builtIn();
        keys.push_back({"ORVENDAL_FIRST_PUBLIC_KEY", built.firstPublicKey});
        keys.push_back({"ORVENDAL_SECOND_PUBLIC_KEY", built.secondPublicKey});
    }
    return keys;
}

// Stops at the first key that fits; an empty `trusted` gives false.
bool verifiesUnderAny(std::string_view document, std::string_view signature, const std::vector<TrustedKey>& trusted)
{
    for (const TrustedKey& key : trusted)
        if (verifyWithKey(document, signature, key.pem))
            return true;
    return false;
}

Result<SigningKey> trustedSigningKey(const Options& options, const std::vector<TrustedKey>& trusted)
{
    Result<std::string> file = options.required("key");
    if (!file)
        return file.failure();
    Result<std::optional<std::string>> passphrase = passphraseOption(options);
    if (!passphrase)
        return passphrase.failure();
    Result<SigningKey> key = SigningKey::load(*file, *passphrase);
    // Wiped as soon as the load is over, whether it worked or not, so that the early returns below
    // cannot leave the passphrase in this buffer.
    if (*passphrase)
        OPENSSL_cleanse((*passphrase)->data(), (*passphrase)->size());
    if (!key)
        return key.failure();
    // The launcher's own verifier is the judge, as it will be for players.
    const std::string probe = "orvendal-publish: does a launcher trust this key?";
    Result<std::string> signature = key->sign(probe);
    if (!signature)
        return signature.failure();
    if (verifiesUnderAny(probe, *signature, trusted))
        return key;
    // The message lists the source of each trusted key, as in "a.pem, b.pem", and suggests --trust
    // only when the option was not used.
    std::string names;
    for (const TrustedKey& key : trusted)
        names += (names.empty() ? "" : ", ") + key.source;
    const bool builtIn = options.all("trust").empty();
    return Failure{ExitCode::InputProblem,
                   *file + ": none of the trusted public keys (" + names +
                       ") verifies its signatures, so launchers would refuse what it signs. Sign with the "
                       "deployment's key" +
                       (builtIn ? ", or name the deployment's public keys with --trust (this build's own are trusted "
                                  "when none is given)"
                                : std::string())};
}

} // namespace orvendal::publish
