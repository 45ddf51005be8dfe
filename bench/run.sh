#!/usr/bin/env bash
# Builds an optimised tree and runs every benchmark once, printing their
# figures: the launcher's start overhead, the HTTP component's probe and
# download against curl, the full update against stock tools, the
# bytes a continued update transfers, the settings reader on a long value,
# an unreachable update host, the instance search (also on a real display),
# the update and the probes of KORVANDEL.exe under Wine against the Linux
# program, and a delta against the full package (a small change and two
# builds of KORVANDEL.exe).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/lib/install-deps.sh"
build=$root/build-bench
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF

echo "== launcher start-up against a bare Qt launcher (nothing to update)"
"$root/scripts/lib/with-display.sh" "$build/bench/launch/launch_overhead_bench" \
  "$build/app/linux/launcher/KORVANDEL" 31
echo "== HTTP file component against curl"
"$build/bench/httpfile/internet_file_bench"
echo "== full update against stock tools"
(cd "$root" && "$build/bench/update/update_bench")
echo "== an update cut at 80 % and continued, against a full update"
(cd "$root" && "$build/bench/update/resume_bench")
echo "== settings file with a long continued value against reading its bytes"
"$build/bench/regfile/settings_file_bench" 300000
echo "== an update host that cannot be reached against a healthy one"
"$root/scripts/lib/with-display.sh" "$build/bench/update_check/unreachable_host_bench" \
  "$build/app/linux/launcher/KORVANDEL" 5
echo "== instance search"
"$build/bench/shutdown/shutdown_bench"
echo "== instance search on a real display, in round trips to its server"
"$root/scripts/lib/with-display.sh" "$build/bench/shutdown/x11_search_bench" 31
echo "== the same update through KORVANDEL.exe under Wine and through the Linux program"
KV_WINDOWS_ARCHS=x86_64 "$root/scripts/build-windows.sh" "$root/build-windows" >/dev/null
"$root/scripts/lib/with-display.sh" "$build/bench/windows/windows_update_bench" \
  "$build/app/linux/launcher/KORVANDEL" "$root/build-windows" 50 3
echo "== a delta against the full package: 1 % of a 50 MB program changed, and KORVANDEL.exe"
echo "   built from ${KV_DELTA_OLD_COMMIT:=HEAD~3} against the current tree"
old_exe=$("$root/bench/delta/old_build.sh" "$KV_DELTA_OLD_COMMIT" "$root/build-bench-old")
"$build/bench/delta/delta_bench" 50 5 "$old_exe" "$root/build-windows/app/windows/KORVANDEL.exe"
