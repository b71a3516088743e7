// The deployment values a build compiles in, as configure decides them: a
// real cmake configure of this source tree in a scratch build directory.

#include "support/child_process.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace orvendal {
namespace {

namespace fs = std::filesystem;

// Makes `name`.pem (a public signing key) or a CA certificate in `dir` with openssl.
fs::path publicKey(const test::TempDir& dir, const std::string& name)
{
    // The private key stays beside the PEM because the second openssl call reads it. A failed
    // command is recorded with EXPECT, since gtest's ASSERT macros need a function returning void;
    // the path is returned either way.
    const fs::path key = dir.path() / (name + ".key");
    const fs::path pem = dir.path() / (name + ".pem");
    EXPECT_EQ(test::runCommand({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
                                key.string()}),
              0);
    // Without -pubout openssl would write the private key again instead of its public half.
    EXPECT_EQ(test::runCommand({"openssl", "pkey", "-in", key.string(), "-pubout", "-out", pem.string()}), 0);
    return pem;
}

fs::path certificateAuthority(const test::TempDir& dir, const std::string& name)
{
    // One openssl call makes key and self-signed certificate together. With -nodes it asks for no
    // passphrase, and with -subj for no name, so the test never waits for input.
    const fs::path pem = dir.path() / (name + ".pem");
    EXPECT_EQ(test::runCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-keyout",
                                (dir.path() / (name + ".key")).string(), "-out", pem.string(), "-subj",
                                "/CN=" + name}),
              0);
    return pem;
}

// cmake wraps its messages: compare with every run of blanks and line ends as one blank.
std::string flowing(const std::string& text)
{
    // Cases can then name a message as one line, wherever cmake broke it. For example "only\n
    // one" becomes "only one": the line end is stored as a blank, and the two blanks after it are
    // dropped because the text already ends in one.
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank || out.empty() || out.back() != ' ')
            out.push_back(blank ? ' ' : c);
    }
    return out;
}

// All cases configure the same build directory, so cmake's cache and the files made there carry
// over from one to the next. That makes the order of the cases part of the test.
TEST(DeploymentConfigure, ADemoCaIsTrustedOnlyWithTheDemoKeys)
{
    test::TempDir dir;
    const fs::path build = dir.path() / "build";
    const fs::path first = publicKey(dir, "first");
    const fs::path second = publicKey(dir, "second");
    const fs::path bundle = certificateAuthority(dir, "Deployment CA");
    const std::string bundlePem = test::readFile(bundle);
    const fs::path notABundle = dir.write("not-a-bundle.pem", "no certificate here\n");
    // This lies inside the build directory: configure makes the file, not the test, which looks
    // for it after each accepted case.
    const fs::path demoCa = build / "demo-keys/ca.pem";

    // Which certificates the generated source must hold beyond the system store, which is not
    // compiled in.
    enum class Trusted { Nothing, Bundle, DemoCa };
    // An empty path passes its option with an empty value, meaning that none was given. `says` is
    // looked for in the output of refused cases too, so it proves that the refusal had the
    // intended reason.
    struct Case {
        const char* name;
        fs::path first, second, bundle;
        std::string codePage;
        bool configured;
        std::string says;
        Trusted trusted;
    };
    // The cases before "demo keys" show that no demo CA is made for them; those after it run with
    // one left on disk and must still not compile it in. A case moved across that line changes
    // what it proves.
    const Case cases[] = {
        {"real keys", first, second, {}, "WINDOWS-1252", true,
         "Trusted certificate authorities: the system store only", Trusted::Nothing},
        {"real keys and a bundle", first, second, bundle, "WINDOWS-1252", true,
         "Trusted certificate authorities: the system store and the bundle " + bundle.string(), Trusted::Bundle},
        {"demo keys and a bundle", {}, {}, bundle, "WINDOWS-1252", true,
         "Trusted certificate authorities: the system store and the bundle", Trusted::Bundle},
        {"demo keys", {}, {}, {}, "WINDOWS-1252", true,
         "Trusted certificate authorities: the system store and the local demo CA " + demoCa.string(),
         Trusted::DemoCa},
        {"one real key", first, {}, {}, "WINDOWS-1252", true, "Only one public key given", Trusted::Nothing},
        {"a bundle without certificates", first, second, notABundle, "WINDOWS-1252", false,
         "holds no PEM certificate", Trusted::Nothing},
        {"a code page iconv does not know", first, second, {}, "NO-SUCH-PAGE", false,
         "cannot convert between \"NO-SUCH-PAGE\" and wide text", Trusted::Nothing},
        {"another code page", first, second, {}, "WINDOWS-1251", true, "the system store only", Trusted::Nothing},
    };
    bool demoCaMade = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's result, so that a configure that writes nothing cannot pass on
        // an old file.
        fs::remove(build / "generated/deployment_values.cpp");
        std::string output;
        // Every option is given each time, even when empty: an omitted one would keep the value
        // cached by the case before.
        const int code = test::runCommand({ORVENDAL_CMAKE_COMMAND, "-S", ORVENDAL_TEST_SOURCE_DIR, "-B", build.string(),
                                           "-DORVENDAL_BUILD_TESTS=OFF",
                                           "-DORVENDAL_FIRST_PUBLIC_KEY=" + c.first.string(),
                                           "-DORVENDAL_SECOND_PUBLIC_KEY=" + c.second.string(),
                                           "-DORVENDAL_EXTRA_CA_BUNDLE=" + c.bundle.string(),
                                           "-DORVENDAL_ANSI_CODE_PAGE=" + c.codePage},
                                          &output);
        EXPECT_EQ(code == 0, c.configured) << output;
        EXPECT_NE(flowing(output).find(c.says), std::string::npos) << output;
        if (!c.configured)
            continue;
        const std::string generated = test::readFile(build / "generated/deployment_values.cpp");
        ASSERT_FALSE(generated.empty());
        // Compared as equal truth values, so a certificate that should not be there fails as much
        // as a missing one.
        EXPECT_EQ(generated.find("BEGIN CERTIFICATE") != std::string::npos, c.trusted != Trusted::Nothing);
        // The bundle is searched for with its real line ends, so the generated source must hold
        // the PEM text verbatim, not escaped.
        EXPECT_EQ(generated.find(bundlePem) != std::string::npos, c.trusted == Trusted::Bundle);
        const std::string demoPem = test::readFile(demoCa);
        // An empty text is found at position 0 of any string, so without the first check an empty
        // demo CA would count as compiled in.
        EXPECT_EQ(!demoPem.empty() && generated.find(demoPem) != std::string::npos, c.trusted == Trusted::DemoCa);
        // A demo CA is made only for a build that trusts it.
        demoCaMade = demoCaMade || c.trusted == Trusted::DemoCa;
        // Once made, the demo CA stays in the shared build directory, so it is expected from the
        // first case that trusts it onwards.
        EXPECT_EQ(fs::exists(demoCa), demoCaMade);
    }
}

// A channel is a folder of every URL the launcher asks for: configure takes
// only names that are one plain folder, and compiles the name in.
TEST(DeploymentConfigure, TakesOnlyChannelNamesThatAreOneFolder)
{
    test::TempDir dir;
    const fs::path build = dir.path() / "build";
    // An empty channel is accepted here, although isChannelName refuses an empty name. The 33
    // letters are one more than the longest name it takes.
    const struct {
        std::string channel;
        bool configured;
    } cases[] = {
        {"linux", true}, {"", true}, {"Linux", false}, {"../x", false}, {std::string(33, 'a'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        fs::remove(build / "generated/deployment_values.cpp");
        std::string output;
        const int code = test::runCommand({ORVENDAL_CMAKE_COMMAND, "-S", ORVENDAL_TEST_SOURCE_DIR, "-B", build.string(),
                                           "-DORVENDAL_BUILD_TESTS=OFF", "-DORVENDAL_CHANNEL=" + c.channel},
                                          &output);
        EXPECT_EQ(code == 0, c.configured) << output;
        if (!c.configured) {
            EXPECT_NE(flowing(output).find("ORVENDAL_CHANNEL: \"" + c.channel + "\" is no channel name"),
                      std::string::npos)
                << output;
            continue;
        }
        // Matches the end of the generated initializer: the channel, then the empty language and
        // language list, as neither is set here. The blanks and line ends count, so a change to
        // the template's layout or a value added after these needs a change here.
        EXPECT_NE(test::readFile(build / "generated/deployment_values.cpp")
                      .find("\"" + c.channel + "\",\n        \"\",\n        {},\n    };"),
                  std::string::npos);
    }
}

// The deployment may fix the player's language or limit those offered, to
// languages the build has a translation of (or English): configure refuses
// any other name and compiles the choice in.
TEST(DeploymentConfigure, TakesOnlyLanguagesThatAreTranslated)
{
    test::TempDir dir;
    const fs::path build = dir.path() / "build";
    const struct {
        std::string option;
        bool configured;
        // Compared character for character, including the comma after the last language of a list.
        std::string compiled; // the two values' part of the generated source
    } cases[] = {
        {"-DORVENDAL_LANGUAGE=ja", true, "\"ja\",\n        {},"},
        {"-DORVENDAL_LANGUAGE=en", true, "\"en\",\n        {},"},
        {"-DORVENDAL_LANGUAGES=de;pt_BR", true, "\"\",\n        {\"de\", \"pt_BR\", },"},
        {"-DORVENDAL_LANGUAGE=xx", false, {}},
        {"-DORVENDAL_LANGUAGES=de;pt-BR", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // Each case passes a single option, so the whole directory goes, cache included. Otherwise
        // the "en" of the second case would still be set in the third, which expects an empty
        // language beside its list.
        fs::remove_all(build);
        std::string output;
        const int code = test::runCommand({ORVENDAL_CMAKE_COMMAND, "-S", ORVENDAL_TEST_SOURCE_DIR, "-B", build.string(),
                                           "-DORVENDAL_BUILD_TESTS=OFF", c.option},
                                          &output);
        EXPECT_EQ(code == 0, c.configured) << output;
        if (!c.configured) {
            // "pt-BR" is refused for its hyphen alone: names must be spelled as the catalogues
            // are, here "pt_BR".
            EXPECT_NE(flowing(output).find("has no translation"), std::string::npos) << output;
            continue;
        }
        EXPECT_NE(test::readFile(build / "generated/deployment_values.cpp").find(c.compiled), std::string::npos);
    }
}

// A Windows build reads published names with the Windows code page of the
// same table: configure maps the iconv name to its identifier, and refuses a
// name Windows has none for, or one whose Windows table reads some bytes
// otherwise than iconv (the publisher's) does.
TEST(DeploymentConfigure, AWindowsBuildMapsTheCodePageOrRefusesIt)
{
    test::TempDir dir;
    const fs::path build = dir.path() / "build";
    struct Case {
        // Kept as text because it is compared with the generated source, not with a number.
        std::string codePage;
        std::string identifier; // empty: refused
    };
    const Case cases[] = {
        {"WINDOWS-1252", "1252"}, {"cp1251", "1251"},     {"ISO-8859-15", "28605"}, {"CP932", "932"},
        {"UTF-8", "65001"},       {"KOI8-R", "20866"},    {"KOI8-U", ""},           {"ISO-8859-7", ""},
        {"MACINTOSH", ""},        {"NO-SUCH-PAGE", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        fs::remove(build / "generated/deployment_values.cpp");
        std::string output;
        // The toolchain file makes this a configure for Windows. cmake settles the toolchain when
        // a build directory is first configured, so this directory must not be shared with a
        // native build.
        const int code = test::runCommand({ORVENDAL_CMAKE_COMMAND, "-S", ORVENDAL_TEST_SOURCE_DIR, "-B", build.string(),
                                           "--toolchain", std::string(ORVENDAL_TEST_SOURCE_DIR) + "/cmake/mingw-w64.cmake",
                                           "-DORVENDAL_BUILD_TESTS=OFF", "-DORVENDAL_ANSI_CODE_PAGE=" + c.codePage},
                                          &output);
        if (c.identifier.empty()) {
            EXPECT_NE(code, 0) << output;
            EXPECT_NE(flowing(output).find("ORVENDAL_ANSI_CODE_PAGE: Windows has no code page that reads \"" +
                                           c.codePage + "\" as iconv does"),
                      std::string::npos)
                << output;
            continue;
        }
        // An assertion here ends the whole test, so the cases after a failed one do not run.
        ASSERT_EQ(code, 0) << output;
        // The identifier is compiled as an unsigned literal: "cp1251" must give 1251u. The closing
        // brace in the search text keeps a longer number from matching.
        EXPECT_NE(test::readFile(build / "generated/deployment_values.cpp")
                      .find("return {ansiCodePageName(), " + c.identifier + "u};"),
                  std::string::npos);
    }
}

} // namespace
} // namespace orvendal
