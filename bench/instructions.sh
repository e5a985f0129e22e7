#!/usr/bin/env bash
# Instructions per input byte, counted under valgrind's callgrind (steady
# from run to run, unlike times on a busy machine): the echo and -i f, -i d
# and -i m of 84,000 small functions (3.9 MB of C) beside the preprocessed
# <bits/stdc++.h>, and the ratio of the two rates (1.0: the small
# functions go at the header's MB/s).
#
#   bench/instructions.sh [BUILD_DIR]      (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
echo_tool=$build/tests/zub_echo
[ -x "$echo_tool" ] || { echo "no $echo_tool: build the default preset first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "needs valgrind" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk 'BEGIN { for (i = 0; i < 84000; ++i) printf "static int f%d(int a) { return a + %d; }\n", i, i }' > "$work/small.c"
printf '#include <bits/stdc++.h>\nint main() { return 0; }\n' > "$work/big.cpp"
g++ -std=c++20 -E "$work/big.cpp" -o "$work/big.ii"

# The instructions of one run of the echo tool.
count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$echo_tool" "$@" "$work/out" 2>&1 |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

small_bytes=$(stat -c %s "$work/small.c")
big_bytes=$(stat -c %s "$work/big.ii")
printf '%-6s %24s %24s %8s\n' mode "small functions" "header" ratio
for mode in echo f d m; do
    args=()
    [ "$mode" = echo ] || args=(-i "$mode")
    s=$(count -x c "${args[@]}" "$work/small.c")
    h=$(count -x c++ -s big.cpp "${args[@]}" "$work/big.ii")
    awk -v m="$mode" -v s="$s" -v h="$h" -v sb="$small_bytes" -v hb="$big_bytes" 'BEGIN {
        printf "%-6s %9.1f M (%5.1f a byte) %9.1f M (%5.1f a byte) %8.3f\n", m, s / 1e6, s / sb, h / 1e6, h / hb, (h / hb) / (s / sb) }'
done
