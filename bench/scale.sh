#!/usr/bin/env bash
# Cost that grows with the input: the instrumenter alone (tests/zub_echo)
# on generated C files beside the compiler's preprocessor (gcc -E) on the
# same file, in one run.
#
# 1. Names per second: 10, 20 and 40 MB of small functions (one name each,
#    "static int fN(int a) { return a + N; }"), and 30 MB of prototypes
#    ("int gN(int);"), in -i f, the default mode (-i d) and -i m; the rate
#    must stay flat as the file grows. The preprocessed <bits/stdc++.h> is
#    timed in the same modes: each file's MB/s is shown beside the header's
#    (the ratio), with the tokens a second of both (the small functions
#    hold about 1.5 times as many tokens a byte as the header), and g++
#    -fsyntax-only on the header. Each processor time is shown with its
#    user and system parts: the system part is mostly the kernel's
#    providing of the memory that a run takes, page by page.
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

# Over the runs: the best processor time (user and system) in
# microseconds, the user and system times of that run, and the largest
# peak resident size in KB: "cpu_us user_us sys_us peak_kb". Rates are
# taken from the processor time, which a machine busy with other work
# disturbs less than the wall time; the times come from getrusage, to the
# microsecond (a header run takes about 200 ms).
measure() {
    python3 - "$runs" "$@" <<'PY'
import resource, subprocess, sys
runs, args = int(sys.argv[1]), sys.argv[2:]
best, peak = None, 0
for _ in range(runs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    user = round((after.ru_utime - before.ru_utime) * 1e6)
    system = round((after.ru_stime - before.ru_stime) * 1e6)
    if best is None or user + system < sum(best):
        best = (user, system)
    peak = max(peak, after.ru_maxrss)
print(max(1, sum(best)), best[0], best[1], peak)
PY
}
mb() { awk "BEGIN{printf \"%.1f\", $(stat -c %s "$1") / 1e6}"; }
rate() { awk "BEGIN{printf \"%.1f\", $1 / $2}"; }  # bytes / us = MB/s; names / us = M names/s

# Tokens of a file, as the lexer splits them roughly: names and numbers,
# string and character literals, single punctuation characters; line
# markers and directives left out.
tokens() {
    python3 - "$1" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="latin-1").read()
text = "\n".join(line for line in text.split("\n") if not line.lstrip().startswith("#"))
print(len(re.findall(r"""[A-Za-z_]\w*|\.?\d[\w.]*|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'|\S""", text)))
PY
}

# The header first, in each mode: its MB/s is the measure of the others.
header_bytes=$(stat -c %s "$work/big.ii")
header_tokens=$(tokens "$work/big.ii")
declare -A header_rate
modes=(f d m)
mode_args() { echo "-i $1"; }

echo "MB/s and names per second, processor time, best of $runs runs (tests/zub_echo -x c, -x c++ -s big.cpp for the header)"
printf '%-26s %-8s %6s %8s %7s %6s %8s %10s %11s %8s\n' "file" "mode" "MB" "cpu ms" "user" "sys" "MB/s" "names/s" \
    "tokens/s" "/header"
for mode in "${modes[@]}"; do
    # shellcheck disable=SC2046
    read -r z_us z_user z_sys _ < <(measure "$echo_tool" -x c++ -s big.cpp $(mode_args "$mode") "$work/big.ii" "$work/out")
    header_rate[$mode]=$(rate "$header_bytes" "$z_us")
    printf '%-26s %-8s %6s %8s %7s %6s %8s %10s %11s %8s\n' "<bits/stdc++.h>" "$(mode_args "$mode")" \
        "$(mb "$work/big.ii")" "$((z_us / 1000))" "$((z_user / 1000))" "$((z_sys / 1000))" "${header_rate[$mode]}" "" \
        "$(awk "BEGIN{printf \"%.0f\", $header_tokens / $z_us * 1e6}")" "1.00"
done
for f in f10 f20 f40 p30; do
    file=$work/$f.c
    names=$(wc -l < "$file")
    bytes=$(stat -c %s "$file")
    file_tokens=$(tokens "$file")
    case $f in p30) what="prototypes";; *) what="small functions";; esac
    for mode in "${modes[@]}"; do
        # shellcheck disable=SC2046
        read -r z_us z_user z_sys _ < <(measure "$echo_tool" -x c $(mode_args "$mode") "$file" "$work/out")
        printf '%-26s %-8s %6s %8s %7s %6s %8s %10s %11s %8s\n' "$what ($names)" "$(mode_args "$mode")" "$(mb "$file")" \
            "$((z_us / 1000))" "$((z_user / 1000))" "$((z_sys / 1000))" "$(rate "$bytes" "$z_us")" "$(awk "BEGIN{printf \"%.0f\", $names / $z_us * 1e6}")" \
            "$(awk "BEGIN{printf \"%.0f\", $file_tokens / $z_us * 1e6}")" \
            "$(awk "BEGIN{printf \"%.2f\", $(rate "$bytes" "$z_us") / ${header_rate[$mode]}}")"
    done
done
echo "tokens a byte: <bits/stdc++.h> $(awk "BEGIN{printf \"%.3f\", $header_tokens / $header_bytes}")," \
    "small functions $(awk "BEGIN{printf \"%.3f\", $(tokens "$work/f10.c") / $(stat -c %s "$work/f10.c")}")"

echo
echo "the compiler on the same files, processor time, best of $runs runs"
printf '%-26s %6s %8s %8s\n' "file" "MB" "cpu ms" "MB/s"
for f in f10 f20 f40 p30; do
    file=$work/$f.c
    read -r g_us _ < <(measure gcc -E "$file" -o "$work/out.i")
    printf '%-26s %6s %8s %8s\n' "gcc -E $f.c" "$(mb "$file")" "$((g_us / 1000))" "$(rate "$(stat -c %s "$file")" "$g_us")"
done
read -r g_us _ < <(measure g++ -std=c++20 -fsyntax-only "$work/big.ii")
printf '%-26s %6s %8s %8s\n' "g++ -fsyntax-only header" "$(mb "$work/big.ii")" "$((g_us / 1000))" \
    "$(rate "$header_bytes" "$g_us")"

# The initialiser: "int a[] = {0,0,...,0};", two tokens for every two bytes.
elements=$(( init_mb * 1000000 / 2 ))
awk -v n="$elements" 'BEGIN { printf "int a[] = {"; for (i = 1; i < n; ++i) printf "0,"; print "0};" }' > "$work/init.c"
tokens=$(( 2 * elements + 6 ))
echo
echo "bytes per token: a one-line initialiser of $(mb "$work/init.c") MB, $tokens tokens (peak resident size)"
printf '%-28s %10s %10s %14s\n' "" "cpu ms" "peak MB" "bytes/token"
for mode in echo m; do
    args=(); [ "$mode" = m ] && args=(-i m)
    read -r us _ _ kb < <(measure "$echo_tool" -x c "${args[@]}" "$work/init.c" "$work/out")
    printf '%-28s %10s %10s %14s\n' "zub ${args[*]:-(echo)}" "$((us / 1000))" "$((kb / 1024))" \
        "$(awk "BEGIN{printf \"%.1f\", $kb * 1024 / $tokens}")"
done
read -r us _ _ kb < <(measure gcc -E "$work/init.c" -o "$work/out.i")
printf '%-28s %10s %10s %14s\n' "gcc -E" "$((us / 1000))" "$((kb / 1024))" "$(awk "BEGIN{printf \"%.1f\", $kb * 1024 / $tokens}")"
