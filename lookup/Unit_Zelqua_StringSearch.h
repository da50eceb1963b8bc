#pragma once

#include <string_view>

// Wildcard matching over UTF-16 code units: "*" is any run (the empty run
// included), "?" is exactly one unit, everything else stands for itself,
// compared exactly. A 0 code unit ends either text.
//
// One quirk is kept on purpose: once the subject is used up, only an empty
// pattern rest or a lone "*" matches, so «» does not match «**» and «abc»
// does not match «abc**».
//
// Works in place on the two views: no copy, no heap, constant stack, and
// no length limit. Worst case O(len(Subject) * len(Pattern)); a pattern of
// literals between stars costs one substring search per literal.
bool WildcardMatch(std::u16string_view Subject, std::u16string_view Pattern);
