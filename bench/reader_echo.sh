#!/usr/bin/env bash
# Reader and instrumenter benchmark: reads and echoes the preprocessed
# <bits/stdc++.h> through the real reader (tests/tools/zub_echo), instruments
# it as -i f and -i m would with no file excluded, so that every function of
# the headers gets probes, and, in the same run, has g++ check the syntax of
# the same file. Prints the best and the median time of each over the runs,
# the MB/s and the peak memory of each (aims: -i f 60 MB/s, -i m 50 MB/s, a
# peak under a quarter of the compiler's).
#
#   bench/reader_echo.sh [BUILD_DIR] [RUNS]      (default build/default, 9)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
runs=${2:-9}
echo_tool=$build/tests/zub_echo
[ -x "$echo_tool" ] || { echo "no $echo_tool: build the default preset first" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#include <bits/stdc++.h>\nint main() { return 0; }\n' > "$work/big.cpp"
g++ -std=c++20 -E "$work/big.cpp" -o "$work/big.ii"
bytes=$(stat -c %s "$work/big.ii")

# Wall time of each run in microseconds (bash's clock) and the peak resident
# size in KB; prints "best_us median_us peak_kb".
measure() {
    local times=() peak=0
    for _ in $(seq "$runs"); do
        rm -f "$work/out"
        local t0=$EPOCHREALTIME
        /usr/bin/time -f "%M" -o "$work/t" "$@" >/dev/null 2>&1
        local t1=$EPOCHREALTIME
        times+=($(( (${t1/./} - ${t0/./}) )))
        local kb; kb=$(tail -n 1 "$work/t")
        (( kb > peak )) && peak=$kb
    done
    local sorted; sorted=$(printf '%s\n' "${times[@]}" | sort -n)
    echo "$(head -n 1 <<<"$sorted") $(sed -n "$(( (runs + 1) / 2 ))p" <<<"$sorted") $peak"
}

read -r echo_best echo_med echo_kb < <(measure "$echo_tool" -x c++ -s big.cpp "$work/big.ii" "$work/out")
read -r f_best f_med f_kb < <(measure "$echo_tool" -x c++ -s big.cpp -i f "$work/big.ii" "$work/out")
read -r m_best m_med m_kb < <(measure "$echo_tool" -x c++ -s big.cpp -i m "$work/big.ii" "$work/out")
read -r gxx_best gxx_med gxx_kb < <(measure g++ -std=c++20 -fsyntax-only "$work/big.ii")
ms() { awk "BEGIN{printf \"%.1f\", $1 / 1000}"; }
rate() { awk "BEGIN{ printf \"%.0f\", $bytes / $1 }"; }  # bytes per microsecond = MB/s
printf 'input: preprocessed <bits/stdc++.h>, %.2f MB; best and median of %s runs\n' "$(awk "BEGIN{print $bytes / 1e6}")" "$runs"
printf '%-24s %11s %11s %11s %9s\n' "" "best" "median" "rate(best)" "peak"
printf '%-24s %8s ms %8s ms %6s MB/s %6s MB peak\n' "zub reader (read+echo)" "$(ms "$echo_best")" "$(ms "$echo_med")" \
    "$(rate "$echo_best")" "$((echo_kb / 1024))"
printf '%-24s %8s ms %8s ms %6s MB/s %6s MB peak\n' "instrument -i f" "$(ms "$f_best")" "$(ms "$f_med")" \
    "$(rate "$f_best")" "$((f_kb / 1024))"
printf '%-24s %8s ms %8s ms %6s MB/s %6s MB peak\n' "instrument -i m" "$(ms "$m_best")" "$(ms "$m_med")" \
    "$(rate "$m_best")" "$((m_kb / 1024))"
printf '%-24s %8s ms %8s ms %6s MB/s %6s MB peak\n' "g++ -fsyntax-only" "$(ms "$gxx_best")" "$(ms "$gxx_med")" \
    "$(rate "$gxx_best")" "$((gxx_kb / 1024))"
printf 'peak of -i f / g++: %s; of -i m / g++: %s (aim: under 0.25)\n' \
    "$(awk "BEGIN{printf \"%.2f\", $f_kb / $gxx_kb}")" "$(awk "BEGIN{printf \"%.2f\", $m_kb / $gxx_kb}")"
