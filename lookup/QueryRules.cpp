/*
 * Builds the search address for a number, starts the query, and judges addresses by their text
 * alone. SplitAddress cuts an address into views, on which the host name, search page and local
 * network checks rest. The local check reads numeric hosts itself, in the spellings browsers
 * accept, and compares the result with fixed ranges. No name is resolved here, so an ordinary name
 * that leads to a local machine is not noticed.
 */
#include "QueryRules.h"

#include "Utf.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace lookup {

namespace {

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
        || c == '.' || c == '_' || c == '~';
}

// Each byte outside the unreserved set becomes three characters, its high and low half in hex:
// "+86" gives "%2B86".
std::string PercentEncode(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        // Where char is signed, a UTF-8 byte above 0x7F would be negative and index outside kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

// The parts are views into the address given to SplitAddress, so that text must outlive them.
struct AddressParts {
    std::string_view scheme;
    std::string_view host; // empty for an address without an authority
    std::string_view port;
};

AddressParts SplitAddress(std::string_view address)
{
    AddressParts parts;
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos)
        return parts;
    parts.scheme = address.substr(0, colon);
    std::string_view rest = address.substr(colon + 1);
    if (rest.substr(0, 2) != "//")
        return parts;
    rest.remove_prefix(2);
    // A backslash ends the authority too, because browsers read it as a slash in web addresses.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
    // Drops user information: "u@host:443" leaves "host:443", from which come host "host" and port
    // "443".
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::size_t hostEnd = 0;
    // An IPv6 host has colons of its own, so it ends at its bracket, which stays part of the host.
    if (!authority.empty() && authority.front() == '[') {
        hostEnd = authority.find(']');
        hostEnd = hostEnd == std::string_view::npos ? authority.size() : hostEnd + 1;
    } else {
        // Without a port, find gives npos and min turns that into the whole length.
        hostEnd = std::min(authority.find(':'), authority.size());
    }
    parts.host = authority.substr(0, hostEnd);
    if (hostEnd < authority.size() && authority[hostEnd] == ':')
        parts.port = authority.substr(hostEnd + 1);
    return parts;
}


// A number of an IPv4 address as a browser reads it: 0x hex, a leading 0
// octal, else decimal ("0x" alone is 0).
std::optional<std::uint32_t> ParseIpv4Number(std::string_view part)
{
    if (part.empty())
        return std::nullopt;
    unsigned base = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        base = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        base = 8;
        part.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (const char c : part) {
        const char lower = AsciiLower(c);
        // Starts out as an invalid digit, so a character that is neither digit nor hex letter
        // fails the test below, as does the 8 in "08".
        unsigned digit = base;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (lower >= 'a' && lower <= 'f')
            digit = unsigned(lower - 'a' + 10);
        if (digit >= base)
            return std::nullopt;
        value = value * base + digit;
        // Checked at every digit, so the 64-bit value cannot overflow however long the text is.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return std::uint32_t(value);
}

// One to four numbers, the last filling the bytes the others leave; a
// trailing dot is allowed.
std::optional<std::uint32_t> ParseIpv4(std::string_view host)
{
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    std::array<std::uint32_t, 4> parts{};
    std::size_t count = 0;
    while (true) {
        const std::size_t dot = host.find('.');
        // A fifth part is refused before it could be written past the array.
        if (count == parts.size())
            return std::nullopt;
        const std::optional<std::uint32_t> number = ParseIpv4Number(host.substr(0, dot));
        if (!number)
            return std::nullopt;
        parts[count++] = *number;
        if (dot == std::string_view::npos)
            break;
        host.remove_prefix(dot + 1);
    }
    std::uint32_t address = 0;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (parts[i] > 255)
            return std::nullopt;
        // The first part takes the top byte: "10.1" puts 10 in bits 24 to 31, and the last part,
        // 1, fills the rest, giving 0x0A000001.
        address |= parts[i] << (8 * (3 - i));
    }
    const std::uint32_t last = parts[count - 1];
    // With two parts the last may use 24 bits, with four only 8. A single part may use all 32, and
    // is left out because shifting by 32 is undefined.
    if (count > 1 && last >> (8 * (5 - count)) != 0)
        return std::nullopt;
    return address | last;
}

bool IsLocalIpv4(std::uint32_t address)
{
    const auto in = [address](std::uint32_t network, int bits) {
        return address >> (32 - bits) == network >> (32 - bits);
    };
    return in(0x00000000, 8) || in(0x7F000000, 8) || in(0x0A000000, 8) || in(0xAC100000, 12)
        || in(0xC0A80000, 16) || in(0xA9FE0000, 16);
}

using Ipv6 = std::array<std::uint16_t, 8>;

// Eight groups of hex, "::" for a run of zeros, an IPv4 address in the
// last two.
std::optional<Ipv6> ParseIpv6(std::string_view text)
{
    Ipv6 groups{};
    std::size_t count = 0;
    // The number of groups read before the "::"; empty while none has been seen.
    std::optional<std::size_t> gap;
    if (text.substr(0, 2) == "::") {
        gap = 0;
        text.remove_prefix(2);
    } else if (text.empty() || text.front() == ':') {
        return std::nullopt;
    }
    while (!text.empty()) {
        const std::size_t colon = text.find(':');
        const std::string_view piece = text.substr(0, colon);
        if (piece.find('.') != std::string_view::npos) {
            const std::optional<std::uint32_t> v4 = ParseIpv4(piece);
            // The IPv4 form must come last and needs two free groups.
            if (!v4 || colon != std::string_view::npos || count > groups.size() - 2)
                return std::nullopt;
            groups[count++] = std::uint16_t(*v4 >> 16);
            groups[count++] = std::uint16_t(*v4 & 0xFFFF);
            break;
        }
        if (piece.empty() || piece.size() > 4 || count == groups.size())
            return std::nullopt;
        std::uint16_t group = 0;
        for (const char c : piece) {
            const char lower = AsciiLower(c);
            if (c >= '0' && c <= '9')
                group = std::uint16_t(group * 16 + (c - '0'));
            else if (lower >= 'a' && lower <= 'f')
                group = std::uint16_t(group * 16 + (lower - 'a' + 10));
            else
                return std::nullopt;
        }
        groups[count++] = group;
        if (colon == std::string_view::npos)
            break;
        text.remove_prefix(colon + 1);
        // A single colon at the end is an error; after "::" the text may end, since the second
        // colon is removed below.
        if (text.empty())
            return std::nullopt;
        if (text.front() == ':') {
            if (gap)
                return std::nullopt;
            gap = count;
            text.remove_prefix(1);
        }
    }
    if (!gap)
        return count == groups.size() ? std::optional(groups) : std::nullopt;
    // The "::" has to stand for at least one group.
    if (count == groups.size())
        return std::nullopt;
    // The groups after the gap move to the end.
    std::copy_backward(groups.begin() + std::ptrdiff_t(*gap), groups.begin() + std::ptrdiff_t(count), groups.end());
    // Must follow the move, as it overwrites the old places. In "fe80::1" gap is 1 and count 2:
    // the 1 goes to the last group, and groups 1 to 6 become zero.
    std::fill(groups.begin() + std::ptrdiff_t(*gap), groups.end() - std::ptrdiff_t(count - *gap), std::uint16_t(0));
    return groups;
}

bool IsLocalIpv6(const Ipv6 &g)
{
    const std::uint32_t low = std::uint32_t(g[6]) << 16 | g[7];
    const bool zeroPrefix = std::all_of(g.begin(), g.begin() + 5, [](std::uint16_t group) { return group == 0; });
    // The IPv4-compatible and mapped forms are the IPv4 address they hold;
    // :: and ::1 fall in 0/8 that way.
    if (zeroPrefix && (g[5] == 0 || g[5] == 0xFFFF))
        return IsLocalIpv4(low);
    return (g[0] & 0xFE00) == 0xFC00 // unique local
        || (g[0] & 0xFFC0) == 0xFE80 // link-local
        || (g[0] & 0xFFC0) == 0xFEC0; // the old site-local
}

} // namespace

std::string AddressHost(std::string_view address)
{
    const AddressParts parts = SplitAddress(address);
    if (!parts.host.empty())
        return std::string(parts.host);
    // An address without a host is named by its scheme: "about:blank" gives "about:".
    return std::string(parts.scheme) + ':';
}

bool IsSearchPage(std::string_view address)
{
    const AddressParts parts = SplitAddress(address);
    // The port must be absent or the https default, 443; scheme and host match in any case.
    return SameIgnoringAsciiCase(parts.scheme, "https") && SameIgnoringAsciiCase(parts.host, kSearchHost)
        && (parts.port.empty() || parts.port == "443");
}

bool IsLocalNetworkAddress(std::string_view address)
{
    std::string host(SplitAddress(address).host);
    std::transform(host.begin(), host.end(), host.begin(), AsciiLower);
    if (host.empty())
        return false;
    if (host.front() == '[') {
        std::string_view inside(host);
        inside.remove_prefix(1);
        // Ends at a "%" as well, leaving out a zone such as the one in "[fe80::1%25eth0]".
        inside = inside.substr(0, inside.find_first_of("]%"));
        // An address the browser could not read is none to send anything to.
        const std::optional<Ipv6> parsed = ParseIpv6(inside);
        return !parsed || IsLocalIpv6(*parsed);
    }
    std::string_view name(host);
    if (name.back() == '.')
        name.remove_suffix(1);
    // ".localhost" has 10 characters, so the length test asks for something before the dot.
    if (name == "localhost" || (name.size() > 10 && name.substr(name.size() - 10) == ".localhost"))
        return true;
    // Catches short and hex spellings too: "127.1" and "0x7f000001" are both 127.0.0.1. A host
    // that does not parse is an ordinary name, and not local.
    const std::optional<std::uint32_t> parsed = ParseIpv4(host);
    return parsed && IsLocalIpv4(*parsed);
}

std::string SearchAddress(std::u16string_view number)
{
    std::string address = "https://";
    address += kSearchHost;
    address += "/s?wd=";
    address += PercentEncode(ToUtf8(number));
    return address;
}

char16_t FilterKey(char16_t key)
{
    // 8 is backspace and 13 is Enter, which arrive as characters like the digits do.
    const bool passes = key == 8 || key == 13 || key == u'.' || (key >= u'0' && key <= u'9');
    return passes ? key : u'\0';
}

QueryOutcome SubmitQuery(std::u16string_view number, LookupBrowser &browser)
{
    if (number.empty())
        return QueryOutcome::EmptyNumber;
    // An empty number has returned already and leaves a running load alone. The Stop must come
    // before Navigate, or it would cancel the query it makes room for.
    browser.Stop();
    browser.Navigate(SearchAddress(number));
    return QueryOutcome::Started;
}

} // namespace lookup
