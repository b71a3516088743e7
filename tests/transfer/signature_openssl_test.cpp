// What only the OpenSSL backend can get wrong.

#include "transfer/signature.h"

#include "transfer/signature_fixture.h"

#include <gtest/gtest.h>
#include <openssl/err.h>

namespace orvendal {
namespace {

using test::Signatures;
using test::versionDocument;

// OpenSSL keeps failed calls in a per-thread error queue, so each refusal must leave it empty.
TEST_F(Signatures, FailuresLeaveNoErrorsForLaterCalls)
{
    // Entries left by earlier code in this thread would fail the first check.
    ERR_clear_error();
    const std::string signature = Signatures::signature("first", "version");
    EXPECT_FALSE(verifyWithKey(versionDocument, signature, "not a key"));
    // Peeking removes nothing, so a leftover would show in later checks too.
    EXPECT_EQ(ERR_peek_error(), 0u);
    EXPECT_FALSE(verifyWithKey(versionDocument + "x", signature, publicKey("first")));
    EXPECT_EQ(ERR_peek_error(), 0u);
    EXPECT_FALSE(verifyWithKey(versionDocument, signature.substr(1), publicKey("first")));
    EXPECT_EQ(ERR_peek_error(), 0u);
}

} // namespace
} // namespace orvendal
