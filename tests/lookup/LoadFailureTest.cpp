/*
 * Runs lookup::NetErrorFailure over a table that pairs an error name with the failure kind it must
 * give, or with none when the name must not count as a failure. One parameterised body serves the
 * whole table, so a new name needs only a new row. The rows hold that a leading "net::" is
 * optional, that letter case and leading spaces matter, and that an ERR_ name without a kind of
 * its own still becomes Network.
 */
#include "LookupBrowser.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string_view>

using lookup::LoadFailure;
using Kind = lookup::LoadFailure::Kind;

namespace {

struct NetErrorCase {
    std::string_view name;
    std::optional<Kind> kind; // none: no failure
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const NetErrorCase &c, std::ostream *out)
{
    *out << '"' << c.name << '"';
}

class NetErrorNames : public testing::TestWithParam<NetErrorCase> {};

TEST_P(NetErrorNames, GiveTheirFailure)
{
    const NetErrorCase &c = GetParam();
    const std::optional<LoadFailure> failure = lookup::NetErrorFailure(c.name);
    // Presence is compared first and stops the test on a mismatch, so the block below runs only
    // when both sides hold a kind.
    ASSERT_EQ(failure.has_value(), c.kind.has_value()) << c.name;
    if (c.kind && failure) {
        EXPECT_EQ(failure->kind, *c.kind) << c.name;
        // An error name carries no HTTP status, so the field has to stay 0.
        EXPECT_EQ(failure->httpStatus, 0) << c.name;
    }
}

// ERR_ABORTED must match as a whole name: ERR_ABORTED_BY_SOMETHING is still a Network failure. The
// prefix includes the underscore, so "ERR_" alone counts as an error and "ERR" does not, and
// "net::" is taken off once at most.
const NetErrorCase kNetErrors[] = {
    {"net::ERR_CONNECTION_REFUSED", Kind::Refused},
    {"ERR_CONNECTION_REFUSED", Kind::Refused},
    {"net::ERR_NAME_NOT_RESOLVED", Kind::HostNotFound},
    {"ERR_NAME_NOT_RESOLVED", Kind::HostNotFound},
    {"ERR_NAME_RESOLUTION_FAILED", Kind::HostNotFound},
    {"net::ERR_ADDRESS_UNREACHABLE", Kind::HostNotFound},
    {"net::ERR_TIMED_OUT", Kind::TimedOut},
    {"ERR_CONNECTION_TIMED_OUT", Kind::TimedOut},
    {"net::ERR_SSL_PROTOCOL_ERROR", Kind::Certificate},
    {"ERR_SSL_VERSION_OR_CIPHER_MISMATCH", Kind::Certificate},
    {"ERR_BAD_SSL_CLIENT_AUTH_CERT", Kind::Certificate},
    {"net::ERR_CERT_AUTHORITY_INVALID", Kind::Certificate},
    {"ERR_CERT_DATE_INVALID", Kind::Certificate},
    // Certificate errors not listed by name, now or in a later engine.
    {"net::ERR_CERT_REVOKED", Kind::Certificate},
    {"ERR_CERT_WEAK_KEY", Kind::Certificate},
    {"ERR_CERT_SOMETHING_NEW", Kind::Certificate},
    // Any other error is a network error.
    {"net::ERR_CONNECTION_RESET", Kind::Network},
    {"ERR_INTERNET_DISCONNECTED", Kind::Network},
    {"net::ERR_SOMETHING_NEW", Kind::Network},
    {"ERR_ABORTED_BY_SOMETHING", Kind::Network},
    {"ERR_", Kind::Network},
    // A stopped load, and names that are no error.
    {"net::ERR_ABORTED", std::nullopt},
    {"ERR_ABORTED", std::nullopt},
    {"", std::nullopt},
    {"net::", std::nullopt},
    {"OK", std::nullopt},
    {"net::OK", std::nullopt},
    {"ERR", std::nullopt},
    {"err_connection_refused", std::nullopt},
    {" ERR_CONNECTION_REFUSED", std::nullopt},
    {"net::net::ERR_CONNECTION_REFUSED", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, NetErrorNames, testing::ValuesIn(kNetErrors));

} // namespace
