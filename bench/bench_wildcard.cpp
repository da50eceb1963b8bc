#include "Unit_Zelqua_StringSearch.h"
#include <benchmark/benchmark.h>
BENCHMARK_MAIN();
