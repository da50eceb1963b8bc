// The matcher against the plain substring search it should keep up with, and
// against patterns that make naive backtracking explode.
#include "Unit_Zelqua_StringSearch.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Times WildcardMatch beside u16string_view::find on the same generated page, once holding the
// literal and once without it, then times WildcardMatch on a run of a's. Each benchmark builds its
// text before the timed loop, checks the last answer after it, and hands the text's length to
// SetThroughput.
constexpr std::size_t kPageUnits = 50000;
constexpr std::u16string_view kLiteral = u"手机号码";

// Text shaped like a search results page: CJK runs, ASCII links and digits,
// and near misses of the literal so the search cannot skip on its first unit.
std::u16string PageText(bool withLiteral)
{
    static constexpr std::u16string_view kChunks[] = {
        u"百度一下，你就知道 ",
        u"https://www.example.com/s?wd=13800138000&ie=utf-8 ",
        u"手机号归属地查询 ",
        u"号码 13912345678 ",
        u"手机 号码 移动 联通 电信 ",
        u"相关搜索 网页 资讯 视频 图片 知道 文库 贴吧 ",
        u"Copyright 2014 All rights reserved. ",
        u"手机号 码段 ",
    };
    std::u16string page;
    page.reserve(kPageUnits);
    for (std::size_t i = 0; page.size() < kPageUnits; ++i)
        page += kChunks[(i * 5 + i / 3) % std::size(kChunks)];
    // The loop stops only after passing the target, so the excess is cut, possibly inside a chunk.
    page.resize(kPageUnits);
    if (withLiteral) {
        // Near the end, as the location block sits below the ads.
        const std::u16string_view block = u"手机归属地 ：手机号码 138 甲地 查询";
        // Overwrites as many units as it inserts, so the page keeps its length. The block starts
        // at 49800 and the literal seven units later, at 49807.
        page.replace(kPageUnits - 200, block.size(), block);
    }
    return page;
}

void SetThroughput(benchmark::State &state, std::size_t units)
{
    // The iteration count is complete only after the timed loop, so this must be called after it.
    // One item is one UTF-16 unit.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * units));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * units * sizeof(char16_t)));
}

void BM_AcceptPattern(benchmark::State &state, bool withLiteral)
{
    const std::u16string page = PageText(withLiteral);
    // With a star on both sides the match succeeds exactly where find would.
    const std::u16string_view pattern = u"*手机号码*";
    bool matched = false;
    for ([[maybe_unused]] auto _ : state) {
        matched = WildcardMatch(page, pattern);
        benchmark::DoNotOptimize(matched);
    }
    if (matched != withLiteral)
        state.SkipWithError("wrong answer");
    SetThroughput(state, page.size());
}

void BM_FindFloor(benchmark::State &state, bool withLiteral)
{
    const std::u16string page = PageText(withLiteral);
    const std::u16string_view view = page;
    std::size_t at = 0;
    for ([[maybe_unused]] auto _ : state) {
        at = view.find(kLiteral);
        benchmark::DoNotOptimize(at);
    }
    if ((at != std::u16string_view::npos) != withLiteral)
        state.SkipWithError("wrong answer");
    SetThroughput(state, page.size());
}

void BM_ManyStars(benchmark::State &state, std::u16string_view pattern, bool expected)
{
    // Parentheses matter: braces would make a string of two units.
    const std::u16string subject(kPageUnits, u'a');
    // Starts as the wrong answer, so the check passes only if the loop has set it.
    bool matched = !expected;
    for ([[maybe_unused]] auto _ : state) {
        matched = WildcardMatch(subject, pattern);
        benchmark::DoNotOptimize(matched);
    }
    if (matched != expected)
        state.SkipWithError("wrong answer");
    SetThroughput(state, subject.size());
}

} // namespace

BENCHMARK_CAPTURE(BM_AcceptPattern, literal_near_end, true);
BENCHMARK_CAPTURE(BM_FindFloor, literal_near_end, true);
BENCHMARK_CAPTURE(BM_AcceptPattern, literal_absent, false);
BENCHMARK_CAPTURE(BM_FindFloor, literal_absent, false);
// No b exists, so naive backtracking could try about 50000^6/720 placements of the six a's.
BENCHMARK_CAPTURE(BM_ManyStars, a_x6_then_b, u"*a*a*a*a*a*a*b", false);
// The trailing star means comparing the subject's last unit cannot settle the match.
BENCHMARK_CAPTURE(BM_ManyStars, a_x6_then_b_star, u"*a*a*a*a*a*a*b*", false);
BENCHMARK_CAPTURE(BM_ManyStars, a_x7_matches, u"*a*a*a*a*a*a*a", true);
BENCHMARK_CAPTURE(BM_ManyStars, with_any, u"*?a*a?a*a*?b*", false);
BENCHMARK_CAPTURE(BM_ManyStars, any_runs, u"*a?a?a?a?a?b*", false);
BENCHMARK_CAPTURE(BM_ManyStars, double_trailing_star, u"*a?*a*b**", false);

BENCHMARK_MAIN();
