/*
 * Builds file contents and environment variable names that can be recomputed wherever they are
 * needed.
 */
#include "support/transfer_servers.h"

namespace orvendal::test {

std::string bytePattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

std::string manyFile(int n)
{
    std::string bytes = bytePattern(8193 + static_cast<std::size_t>(n));
    // bytePattern starts with 0 at any size; this byte carries the file's number.
    bytes[0] = static_cast<char>(n);
    return bytes;
}

std::string certificateCaseVariable(const std::string& name)
{
    // "ip-only" gives ORVENDAL_TEST_NGINX_CERTIFICATE_IP_ONLY.
    std::string variable = "ORVENDAL_TEST_NGINX_CERTIFICATE_";
    for (char c : name)
        variable += c == '-' ? '_' : static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return variable;
}

} // namespace orvendal::test
