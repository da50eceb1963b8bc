#include "QueryRules.h"

#include "Utf.h"

#include <algorithm>

namespace lookup {

namespace {

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
        || c == '.' || c == '_' || c == '~';
}

std::string PercentEncode(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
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
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::size_t hostEnd = 0;
    if (!authority.empty() && authority.front() == '[') {
        hostEnd = authority.find(']');
        hostEnd = hostEnd == std::string_view::npos ? authority.size() : hostEnd + 1;
    } else {
        hostEnd = std::min(authority.find(':'), authority.size());
    }
    parts.host = authority.substr(0, hostEnd);
    if (hostEnd < authority.size() && authority[hostEnd] == ':')
        parts.port = authority.substr(hostEnd + 1);
    return parts;
}

} // namespace

std::string AddressHost(std::string_view address)
{
    const AddressParts parts = SplitAddress(address);
    if (!parts.host.empty())
        return std::string(parts.host);
    return std::string(parts.scheme) + ':';
}

bool IsSearchPage(std::string_view address)
{
    const AddressParts parts = SplitAddress(address);
    return SameIgnoringAsciiCase(parts.scheme, "https") && SameIgnoringAsciiCase(parts.host, kSearchHost)
        && (parts.port.empty() || parts.port == "443");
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
    const bool passes = key == 8 || key == 13 || key == u'.' || (key >= u'0' && key <= u'9');
    return passes ? key : u'\0';
}

QueryOutcome SubmitQuery(std::u16string_view number, LookupBrowser &browser)
{
    if (number.empty())
        return QueryOutcome::EmptyNumber;
    browser.Stop();
    browser.Navigate(SearchAddress(number));
    return QueryOutcome::Started;
}

} // namespace lookup
