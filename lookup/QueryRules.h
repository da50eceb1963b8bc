#pragma once

#include "LookupBrowser.h"

#include <string>
#include <string_view>

namespace lookup {

inline constexpr std::string_view kSearchHost = "www.baidu.com";
inline constexpr std::u16string_view kEmptyNumberMessage = u"请输入手机号码.";

// The results page for the number: https, path "/s", the number as the one
// value of "wd", percent-encoded as UTF-8 so that nothing typed or pasted
// can change the request. Unreserved characters stay, so «13.5» gives
// «.../s?wd=13.5».
std::string SearchAddress(std::u16string_view number);

// The host of an address as it is written there («wappass.baidu.com» of
// «https://wappass.baidu.com/static/...»), without user or port; for an
// address without a host («about:blank», «data:...»), its scheme and ":".
std::string AddressHost(std::string_view address);

// Whether the address is one of the search service's own pages: https, the
// search host, its default port. Only such a page speaks for the service.
bool IsSearchPage(std::string_view address);

// Whether a request for the address would go to this machine or to a
// network of its own, by the host as written: localhost and its
// subdomains, and literal addresses of loopback, this network (0/8, which
// reaches this machine), the private ranges (10/8, 172.16/12, 192.168/16,
// fc00::/7) and link-local (169.254/16, fe80::/10), IPv4 also in the forms
// a browser reads as one (hex, octal, fewer parts) and inside IPv6 (mapped,
// compatible). A page from the public internet has no business there. A
// name that only resolves to such an address is not seen here.
bool IsLocalNetworkAddress(std::string_view address);

// The number box takes digits, ".", backspace and Enter; any other typed
// character comes back as 0, which drops the keystroke.
char16_t FilterKey(char16_t key);

enum class QueryOutcome {
    EmptyNumber, // nothing to look up; the browser was not touched
    Started,     // the previous load was stopped and the search is loading
};

// The query command: stops the browser and sends it to the number's page.
QueryOutcome SubmitQuery(std::u16string_view number, LookupBrowser &browser);

} // namespace lookup
