// The window search's cost: the wildcard test on titles of the longest
// compared length, and one search over a crowded desktop.

#include <benchmark/benchmark.h>

#include <string>

#include "fakes/fake_window_system.h"
#include "launcher/is_like.h"
#include "launcher/running_instances.h"

namespace {

void BM_IsLikeClientTitle(benchmark::State& state) {
  const std::string title = "KORVANDEL™ " + std::string(243, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(kv::IsLike(title, kv::kClientTitlePattern));
}
BENCHMARK(BM_IsLikeClientTitle);

// Many stars against a near miss: the case where naive backtracking
// explodes. The range is the number of stars.
void BM_IsLikeManyStarsNearMiss(benchmark::State& state) {
  const std::string text(254, 'a');
  std::string pattern;
  for (int64_t i = 0; i < state.range(0); ++i) pattern += "*a";
  pattern += "b";
  for (auto _ : state) benchmark::DoNotOptimize(kv::IsLike(text, pattern));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_IsLikeManyStarsNearMiss)->RangeMultiplier(4)->Range(1, 64)->Complexity();

void BM_FindWindowLikeAmongManyWindows(benchmark::State& state) {
  kv::FakeWindowSystem windows;
  for (int64_t i = 0; i < state.range(0); ++i) {
    windows.AddWindow("Document " + std::to_string(i) + " - Editor", "EditorWindow",
                      static_cast<kv::ProcessId>(100 + i));
  }
  windows.AddWindow("KORVANDEL™ Fleet Manager", kv::kClientWindowClass, 99);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        kv::FindWindowLike(windows, 0, kv::kClientTitlePattern, kv::kClientWindowClass));
  }
}
BENCHMARK(BM_FindWindowLikeAmongManyWindows)->Arg(50)->Arg(500);

}  // namespace
