#include "QueryRules.h"

#include "Utf.h"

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

} // namespace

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
