#pragma once

#include <optional>
#include <string_view>

namespace lookup {

// Why a page could not be loaded. A page the server answered with an error
// status was loaded, but is reported as failed too.
struct LoadFailure {
    enum class Kind {
        Refused,      // connection refused
        HostNotFound, // the name does not resolve
        TimedOut,     // no end within kLoadTimeLimit, or the network's own timeout
        Unresponsive, // loaded, but its text was not given within kLoadTimeLimit
        Certificate,  // the server's certificate is not valid
        HttpStatus,   // the server answered with status 400 or above
        Network,      // any other network error
    };

    Kind kind = Kind::Network;
    int httpStatus = 0; // for HttpStatus

    bool operator==(const LoadFailure &) const = default;
};

// The failure of an engine's network error, by its name ("net::ERR_CONNECTION_REFUSED"
// or "ERR_CONNECTION_REFUSED"). Nothing for a load that was only stopped (ERR_ABORTED)
// and for a name that is no error.
std::optional<LoadFailure> NetErrorFailure(std::string_view name);

} // namespace lookup
