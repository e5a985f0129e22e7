#!/usr/bin/env bash
# Cost that grows with the input: the instrumenter alone (tests/zub_echo,
# -i m) on generated C files beside the compiler's preprocessor (gcc -E) on
# the same file, in one run.
#
# 1. Names per second: 10, 20 and 40 MB of small functions (one name each,
#    "static int fN(int a) { return a + N; }"), and 30 MB of prototypes
#    ("int gN(int);"); the rate must stay flat as the file grows. The
#    preprocessed <bits/stdc++.h> is timed beside them (its MB/s, and
#    g++ -fsyntax-only on it).
# 2. Bytes per token: a one-line initialiser of MB megabytes ("{0,0,...}",
#    one token a byte), the peak memory of zub (echo and -i m) and of gcc -E
#    divided by its tokens.
#
#   bench/scale.sh [BUILD_DIR] [RUNS] [MB]      (default build/default, 3, 50)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
runs=${2:-3}
init_mb=${3:-50}
echo_tool=$build/tests/zub_echo
[ -x "$echo_tool" ] || { echo "no $echo_tool: build the default preset first" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

functions() {  # functions COUNT FILE
    awk -v n="$1" 'BEGIN { for (i = 0; i < n; ++i) printf "static int f%d(int a) { return a + %d; }\n", i, i }' > "$2"
}
functions 211000 "$work/f10.c"
functions 418000 "$work/f20.c"
functions 836000 "$work/f40.c"
awk 'BEGIN { for (i = 0; i < 2000000; ++i) printf "int g%d(int);\n", i }' > "$work/p30.c"
printf '#include <bits/stdc++.h>\nint main() { return 0; }\n' > "$work/big.cpp"
g++ -std=c++20 -E "$work/big.cpp" -o "$work/big.ii"

# Best wall time in microseconds and the largest peak resident size in KB
# over the runs: "best_us peak_kb".
measure() {
    local best=0 peak=0
    for _ in $(seq "$runs"); do
        local t0=$EPOCHREALTIME
        /usr/bin/time -f "%M" -o "$work/t" "$@" >/dev/null 2>&1
        local t1=$EPOCHREALTIME
        local us=$(( ${t1/./} - ${t0/./} ))
        (( best == 0 || us < best )) && best=$us
        local kb; kb=$(tail -n 1 "$work/t")
        (( kb > peak )) && peak=$kb
    done
    echo "$best $peak"
}
mb() { awk "BEGIN{printf \"%.1f\", $(stat -c %s "$1") / 1e6}"; }
rate() { awk "BEGIN{printf \"%.1f\", $1 / $2}"; }  # bytes / us = MB/s; names / us = M names/s

echo "names per second, best of $runs runs (zub: tests/zub_echo -x c -i m)"
printf '%-28s %8s %10s %10s %12s %10s %10s\n' "file" "MB" "zub ms" "zub MB/s" "names/s" "gcc -E ms" "gcc MB/s"
for f in f10 f20 f40 p30; do
    file=$work/$f.c
    names=$(wc -l < "$file")
    bytes=$(stat -c %s "$file")
    read -r z_us _ < <(measure "$echo_tool" -x c -i m "$file" "$work/out")
    read -r g_us _ < <(measure gcc -E "$file" -o "$work/out.i")
    case $f in p30) what="prototypes";; *) what="small functions";; esac
    printf '%-28s %8s %10s %10s %12s %10s %10s\n' "$what ($names)" "$(mb "$file")" "$((z_us / 1000))" \
        "$(rate "$bytes" "$z_us")" "$(awk "BEGIN{printf \"%.0f\", $names / $z_us * 1e6}")" "$((g_us / 1000))" \
        "$(rate "$bytes" "$g_us")"
done
bytes=$(stat -c %s "$work/big.ii")
read -r z_us _ < <(measure "$echo_tool" -x c++ -s big.cpp -i m "$work/big.ii" "$work/out")
read -r g_us _ < <(measure g++ -std=c++20 -fsyntax-only "$work/big.ii")
printf '%-28s %8s %10s %10s %12s %10s %10s\n' "<bits/stdc++.h>, -x c++" "$(mb "$work/big.ii")" "$((z_us / 1000))" \
    "$(rate "$bytes" "$z_us")" "" "$((g_us / 1000))" "(g++ -fsyntax-only)"

# The initialiser: "int a[] = {0,0,...,0};", two tokens for every two bytes.
elements=$(( init_mb * 1000000 / 2 ))
awk -v n="$elements" 'BEGIN { printf "int a[] = {"; for (i = 1; i < n; ++i) printf "0,"; print "0};" }' > "$work/init.c"
tokens=$(( 2 * elements + 6 ))
echo
echo "bytes per token: a one-line initialiser of $(mb "$work/init.c") MB, $tokens tokens (peak resident size)"
printf '%-28s %10s %10s %14s\n' "" "ms" "peak MB" "bytes/token"
for mode in echo m; do
    args=(); [ "$mode" = m ] && args=(-i m)
    read -r us kb < <(measure "$echo_tool" -x c "${args[@]}" "$work/init.c" "$work/out")
    printf '%-28s %10s %10s %14s\n' "zub ${args[*]:-(echo)}" "$((us / 1000))" "$((kb / 1024))" \
        "$(awk "BEGIN{printf \"%.1f\", $kb * 1024 / $tokens}")"
done
read -r us kb < <(measure gcc -E "$work/init.c" -o "$work/out.i")
printf '%-28s %10s %10s %14s\n' "gcc -E" "$((us / 1000))" "$((kb / 1024))" "$(awk "BEGIN{printf \"%.1f\", $kb * 1024 / $tokens}")"
