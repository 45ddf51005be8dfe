#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and, for each target, replays its seed corpus
# and then fuzzes it for the given number of seconds (default 60).
#
#   bash scripts/fuzz.sh [seconds] [target...]
#
# New inputs go to a scratch folder, never into the tree's corpus; an input
# that breaks a target is kept in build-fuzz/findings/ and the script fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build=${KV_FUZZ_BUILD:-$root/build-fuzz}
corpus=$root/tests/fuzz/corpus

if [ "${KV_SKIP_DEPS:-0}" != 1 ]; then "$root/scripts/lib/install-deps.sh"; fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKV_FUZZ=ON -DKV_SANITIZE=ON -DKV_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target kv_fuzzers -j "${KV_FUZZ_JOBS:-3}"

targets=("$@")
if ((${#targets[@]} == 0)); then
  for dir in "$corpus"/*/; do targets+=("$(basename "$dir")"); done
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kv-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/findings"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for target in "${targets[@]}"; do
  binary=$build/tests/fuzz/$target
  mkdir -p "$scratch/$target"
  options=(-timeout=10 -rss_limit_mb=2048 -max_len=4096 "-artifact_prefix=$build/findings/$target-")
  [ -f "$corpus/$target.dict" ] && options+=("-dict=$corpus/$target.dict")
  echo "== $target: replaying $(ls "$corpus/$target" | wc -l) seeds, then fuzzing ${seconds}s"
  if ! "$binary" "${options[@]}" -runs=0 "$corpus/$target" >"$scratch/$target.log" 2>&1 ||
     ! "$binary" "${options[@]}" -max_total_time="$seconds" -print_final_stats=0 \
         "$scratch/$target" "$corpus/$target" >>"$scratch/$target.log" 2>&1; then
    tail -40 "$scratch/$target.log"
    failed+=("$target")
    continue
  fi
  grep -E '^Done [0-9]+ runs' "$scratch/$target.log" | tail -1 || true
done

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]} (inputs kept in $build/findings/)" >&2
  exit 1
fi
echo "all fuzz targets held"
