/*
 * Sorts an engine's error name into a failure kind: a table of exact names first, then the
 * certificate prefix, then the general network kind.
 */
#include "LoadFailure.h"

#include <array>
#include <utility>

namespace lookup {

std::optional<LoadFailure> NetErrorFailure(std::string_view name)
{
    using Kind = LoadFailure::Kind;
    // Both spellings take the same path from here on.
    if (name.starts_with("net::"))
        name.remove_prefix(5);
    if (!name.starts_with("ERR_") || name == "ERR_ABORTED")
        return std::nullopt;
    static constexpr std::array<std::pair<std::string_view, Kind>, 9> kKnown{{
        {"ERR_CONNECTION_REFUSED", Kind::Refused},
        {"ERR_NAME_NOT_RESOLVED", Kind::HostNotFound},
        {"ERR_NAME_RESOLUTION_FAILED", Kind::HostNotFound},
        {"ERR_ADDRESS_UNREACHABLE", Kind::HostNotFound},
        {"ERR_TIMED_OUT", Kind::TimedOut},
        {"ERR_CONNECTION_TIMED_OUT", Kind::TimedOut},
        {"ERR_SSL_PROTOCOL_ERROR", Kind::Certificate},
        {"ERR_BAD_SSL_CLIENT_AUTH_CERT", Kind::Certificate},
        {"ERR_SSL_VERSION_OR_CIPHER_MISMATCH", Kind::Certificate},
    }};
    for (const auto &[known, kind] : kKnown) {
        // Whole names are compared, so a longer name that merely contains a known one does not
        // match.
        if (name == known)
            return LoadFailure{kind, 0};
    }
    // Every certificate error's name starts so, whatever its number.
    if (name.starts_with("ERR_CERT_"))
        return LoadFailure{Kind::Certificate, 0};
    // Names such as ERR_INTERNET_DISCONNECTED end here, so an unlisted error is still a failure.
    return LoadFailure{Kind::Network, 0};
}

} // namespace lookup
