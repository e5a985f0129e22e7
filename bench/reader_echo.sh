#!/usr/bin/env bash
# Reader benchmark: reads and echoes the preprocessed <bits/stdc++.h> through
# the real reader (tests/tools/zub_echo) and, in the same run, has g++ check
# the syntax of the same file. Prints MB/s and peak memory of both.
#
#   bench/reader_echo.sh [BUILD_DIR] [RUNS]      (default build/default, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
runs=${2:-5}
echo_tool=$build/tests/zub_echo
[ -x "$echo_tool" ] || { echo "no $echo_tool: build the default preset first" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#include <bits/stdc++.h>\nint main() { return 0; }\n' > "$work/big.cpp"
g++ -std=c++20 -E "$work/big.cpp" -o "$work/big.ii"
bytes=$(stat -c %s "$work/big.ii")

# Best wall time (seconds) and its peak resident size (KB) over the runs.
measure() {
    local best="" best_kb=""
    for _ in $(seq "$runs"); do
        /usr/bin/time -f "%e %M" -o "$work/t" "$@" >/dev/null 2>&1
        read -r secs kb < "$work/t"
        if [ -z "$best" ] || awk "BEGIN{exit !($secs < $best)}"; then best=$secs; best_kb=$kb; fi
    done
    echo "$best $best_kb"
}

read -r echo_s echo_kb < <(measure "$echo_tool" -x c++ -s big.cpp "$work/big.ii" "$work/echo.cpp")
read -r gxx_s gxx_kb < <(measure g++ -std=c++20 -fsyntax-only "$work/big.ii")
mb=$(awk "BEGIN{printf \"%.2f\", $bytes / 1e6}")
rate() { awk "BEGIN{ if ($1 > 0) printf \"%.0f\", $bytes / 1e6 / $1; else print \"inf\" }"; }
printf 'input: preprocessed <bits/stdc++.h>, %s MB, best of %s runs\n' "$mb" "$runs"
printf '%-24s %8s s %8s MB/s %8s MB peak\n' "zub reader (read+echo)" "$echo_s" "$(rate "$echo_s")" "$((echo_kb / 1024))"
printf '%-24s %8s s %8s MB/s %8s MB peak\n' "g++ -fsyntax-only" "$gxx_s" "$(rate "$gxx_s")" "$((gxx_kb / 1024))"
