/*
 * Checks the stateless rules around a query: how a number becomes a search address, which
 * addresses count as the search page, which hosts belong to the local network, and which keys the
 * number box accepts. These are plain functions, so tables and loops feed them directly. Only
 * SubmitQuery acts on a browser, and the fake one records the order of its calls.
 */
#include "FakeBrowser.h"
#include "QueryRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct AddressCase {
    std::u16string number;
    std::string address;
};

class SearchAddressCases : public testing::TestWithParam<AddressCase> {};

TEST_P(SearchAddressCases, EncodesTheNumberAsTheOneQueryValue)
{
    EXPECT_EQ(lookup::SearchAddress(GetParam().number), GetParam().address);
}

// Characters other than letters, digits and -_.~ are written as their UTF-8 bytes in upper-case
// hex, so 手 becomes %E6%89%8B. A percent sign is encoded too: "%41" is sent as %2541 and cannot
// turn into an A. A surrogate pair is joined into one character first; a lone half becomes U+FFFD,
// or %EF%BF%BD. The row with a zero unit needs the explicit length 3, because a plain literal
// would end there, and its literal is split so that \0 and 2 do not merge into one octal escape.
const AddressCase kAddresses[] = {
    {u"13.5", "https://www.baidu.com/s?wd=13.5"},
    {u"13800138000", "https://www.baidu.com/s?wd=13800138000"},
    {u"1&x=2#y", "https://www.baidu.com/s?wd=1%26x%3D2%23y"},
    {u" 138 0013\n", "https://www.baidu.com/s?wd=%20138%200013%0A"},
    {u"%41+/?", "https://www.baidu.com/s?wd=%2541%2B%2F%3F"},
    {u"手机", "https://www.baidu.com/s?wd=%E6%89%8B%E6%9C%BA"},
    {u"-_.~Az", "https://www.baidu.com/s?wd=-_.~Az"},
    {u"\U0001F600", "https://www.baidu.com/s?wd=%F0%9F%98%80"},
    {std::u16string(1, char16_t(0xD800)) + u"1", "https://www.baidu.com/s?wd=%EF%BF%BD1"},
    {std::u16string(u"1\0" "2", 3), "https://www.baidu.com/s?wd=1%002"},
};

INSTANTIATE_TEST_SUITE_P(Table, SearchAddressCases, testing::ValuesIn(kAddresses));

struct PageCase {
    const char *address;
    std::string host;
    bool searchPage;
};

class PageAddresses : public testing::TestWithParam<PageCase> {};

TEST_P(PageAddresses, OnlyTheServicesOwnHttpsPageSpeaksForIt)
{
    EXPECT_EQ(lookup::AddressHost(GetParam().address), GetParam().host);
    EXPECT_EQ(lookup::IsSearchPage(GetParam().address), GetParam().searchPage);
}

const PageCase kPages[] = {
    {"https://www.baidu.com/s?wd=13800138000", "www.baidu.com", true},
    {"https://www.baidu.com/s?wd=1&rsv=2#top", "www.baidu.com", true},
    {"https://WWW.Baidu.COM/s", "WWW.Baidu.COM", true},
    {"HTTPS://www.baidu.com:443/s", "www.baidu.com", true},
    {"https://www.baidu.com", "www.baidu.com", true},
    {"http://www.baidu.com/s?wd=1", "www.baidu.com", false},
    {"https://www.baidu.com:8443/s", "www.baidu.com", false},
    {"https://wappass.baidu.com/static/captcha/tuxing.html?backurl=https://www.baidu.com/s",
     "wappass.baidu.com", false},
    {"https://www.baidu.com.evil.example/s", "www.baidu.com.evil.example", false},
    {"https://www.baidu.com@evil.example/s", "evil.example", false},
    {"https://evil.example/www.baidu.com", "evil.example", false},
    {"https://evil.example?https://www.baidu.com/", "evil.example", false},
    {"http://127.0.0.1:8080/fake", "127.0.0.1", false},
    {"https://[::1]:8443/fake", "[::1]", false},
    {"wss://www.baidu.com/s", "www.baidu.com", false},
    {"about:blank", "about:", false},
    {"data:text/html,手机归属地", "data:", false},
};

INSTANTIATE_TEST_SUITE_P(Table, PageAddresses, testing::ValuesIn(kPages));

struct NetworkCase {
    const char *address;
    bool local;
};

class NetworkAddresses : public testing::TestWithParam<NetworkCase> {};

TEST_P(NetworkAddresses, OnlyPublicHostsAreReached)
{
    EXPECT_EQ(lookup::IsLocalNetworkAddress(GetParam().address), GetParam().local) << GetParam().address;
}

const NetworkCase kNetworks[] = {
    // What a results page needs, and the public internet.
    {"https://www.baidu.com/s?wd=13800138000", false},
    {"https://wappass.baidu.com/static/captcha/tuxing.html", false},
    {"wss://www.baidu.com/socket", false},
    {"http://8.8.8.8/", false},
    {"http://1.1.1.1:8080/x", false},
    {"http://172.15.255.255/", false},
    {"http://172.32.0.0/", false},
    {"http://192.167.1.1/", false},
    {"http://169.253.1.1/", false},
    {"http://11.0.0.1/", false},
    {"http://[2001:db8::1]/", false},
    {"http://[2606:4700::1111]:443/", false},
    {"http://[::ffff:8.8.8.8]/", false},
    {"http://[::ffff:808:808]/", false},
    {"http://[fbff::1]/", false},
    {"http://[fe00::1]/", false},
    {"http://localhost.example/", false},
    {"http://mylocalhost/", false},
    {"http://127.example/", false},
    {"http://10.0.0.1.example/", false},
    {"about:blank", false},
    {"data:text/html,<p>127.0.0.1</p>", false},
    {"blob:https://www.baidu.com/0f3c", false},
    {"https://evil.example/?u=http://127.0.0.1/", false},
    // Loopback and this machine, however written.
    {"http://127.0.0.1:8080/", true},
    {"http://127.0.0.2/", true},
    {"http://127.255.255.254/", true},
    {"ws://127.0.0.1:9222/devtools", true},
    {"https://user:pw@127.0.0.1/", true},
    {"http://0.0.0.0:631/", true},
    {"http://0/", true},
    {"http://2130706433/", true},
    {"http://0x7f.1/", true},
    {"http://0177.0.0.1/", true},
    {"http://127.1/", true},
    {"http://127.0.0.1./", true},
    {"http://localhost:3000/", true},
    {"http://LOCALHOST/", true},
    {"http://localhost./", true},
    {"http://app.localhost/", true},
    {"wss://a.b.localhost:8443/", true},
    {"http://[::1]:8080/", true},
    {"http://[0:0:0:0:0:0:0:1]/", true},
    {"http://[::]/", true},
    {"http://[::ffff:127.0.0.1]/", true},
    {"http://[::ffff:7f00:1]/", true},
    {"http://[::ffff:192.168.1.1]/", true},
    {"http://[::ffff:a00:1]/", true},
    {"http://[::127.0.0.1]/", true},
    // Private networks.
    {"http://10.0.0.1/", true},
    {"http://10.255.255.255/", true},
    {"http://172.16.0.1/", true},
    {"http://172.31.255.255/", true},
    {"http://192.168.1.1/", true},
    {"http://3232235777/", true},
    {"http://[fc00::1]/", true},
    {"http://[fd12:3456:789a::1]/", true},
    {"http://[FD00::1]/", true},
    // Link-local.
    {"http://169.254.169.254/latest/meta-data/", true},
    {"http://[fe80::1]/", true},
    {"http://[fe80::1%25eth0]/", true},
    {"http://[febf::1]/", true},
    // Not an address a browser could read: nothing is sent to it.
    {"http://[::1::2]/", true},
    {"http://[12345::]/", true},
};

INSTANTIATE_TEST_SUITE_P(Table, NetworkAddresses, testing::ValuesIn(kNetworks));

TEST(FilterKey, TypingLeavesOnlyWhatTheBoxTakes)
{
    std::u16string box;
    for (const char16_t key : std::u16string_view(u"1a3.-5")) {
        // FilterKey returns the key itself or 0, so the result can serve directly as the
        // condition. From "1a3.-5" the letter and the minus sign drop out, which leaves 13.5.
        if (const char16_t kept = lookup::FilterKey(key))
            box.push_back(kept);
    }
    EXPECT_EQ(box, u"13.5");
}

TEST(FilterKey, EveryCodeUnitFollowsTheRule)
{
    // The counter is wider than char16_t on purpose: a 16-bit one would wrap from 0xFFFF to 0 and
    // the loop would never end.
    for (unsigned code = 0; code <= 0xFFFF; ++code) {
        const auto key = static_cast<char16_t>(code);
        // Codes 8 and 13 are backspace and carriage return, which must pass for editing and Enter
        // to work.
        const bool passes = code == 8 || code == 13 || code == '.' || (code >= '0' && code <= '9');
        ASSERT_EQ(lookup::FilterKey(key), passes ? key : u'\0') << "code " << code;
    }
}

TEST(SubmitQuery, EmptyNumberLeavesBrowserAlone)
{
    FakeBrowser browser;
    EXPECT_EQ(lookup::SubmitQuery(u"", browser), lookup::QueryOutcome::EmptyNumber);
    EXPECT_TRUE(browser.calls.empty());
}

TEST(SubmitQuery, StopsThePreviousLoadBeforeNavigating)
{
    FakeBrowser browser;
    EXPECT_EQ(lookup::SubmitQuery(u"13.5", browser), lookup::QueryOutcome::Started);
    EXPECT_EQ(lookup::SubmitQuery(u"139", browser), lookup::QueryOutcome::Started);
    // The first query also calls Stop, although this browser has loaded nothing yet: the call does
    // not depend on an earlier query.
    const std::vector<std::string> expected = {
        "Stop", "Navigate https://www.baidu.com/s?wd=13.5",
        "Stop", "Navigate https://www.baidu.com/s?wd=139",
    };
    EXPECT_EQ(browser.calls, expected);
}

} // namespace
