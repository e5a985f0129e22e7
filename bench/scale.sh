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
#   bench/scale.sh [BUILD_DIR] [ROUNDS] [MB]      (default build/default, 5, 50)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
runs=${2:-5}
init_mb=${3:-50}
echo_tool=$build/tests/zub_echo
[ -x "$echo_tool" ] || { echo "no $echo_tool: build the default preset first" >&2; exit 1; }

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

# The runs of a set of commands, taken in rounds: each round runs every
# command once, in turn, so that whatever else the machine does falls on
# all of them alike (one command's runs one after the other would meet a
# quiet spell or a busy one together, and the best of a few short runs is
# luckier than the best of a few long ones). For each command, one line
# "cpu_us user_us sys_us peak_kb": the medians of the processor time (user
# and system) and of its two parts, in microseconds, from the run's own
# resource usage (a header run takes about 200 ms), and the largest peak
# resident size in KB.
# Rates are taken from the processor time, which a busy machine disturbs
# less than the wall time. The commands come one a line on stdin, their
# words parted by tabs.
measure_rounds() {
    python3 -c '
import os, statistics, subprocess, sys
runs = int(sys.argv[1])
commands = [line.rstrip("\n").split("\t") for line in sys.stdin if line.strip()]
times = [[] for _ in commands]
peaks = [0] * len(commands)
for _ in range(runs):
    for k, args in enumerate(commands):
        child = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, child.returncode, usage = os.wait4(child.pid, 0)  # this run alone
        times[k].append((usage.ru_utime, usage.ru_stime))
        peaks[k] = max(peaks[k], usage.ru_maxrss)
for k, runs_of in enumerate(times):
    us = lambda values: round(statistics.median(values) * 1e6)
    print(max(1, us([u + s for u, s in runs_of])), us([u for u, _ in runs_of]), us([s for _, s in runs_of]), peaks[k])
' "$runs"
}
# One command alone, as measure_rounds times it.
measure() { printf '%s\n' "$(IFS=$'\t'; echo "$*")" | measure_rounds; }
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

# Every run of the two tables below, taken in the same rounds: zub on the
# header and on each file in each mode, then the compiler on the same files.
header_bytes=$(stat -c %s "$work/big.ii")
header_tokens=$(tokens "$work/big.ii")
modes=(f d m)
files=(f10 f20 f40 p30)
tab() { (IFS=$'\t'; echo "$*"); }
{
    for mode in "${modes[@]}"; do tab "$echo_tool" -x c++ -s big.cpp -i "$mode" "$work/big.ii" "$work/out"; done
    for f in "${files[@]}"; do
        for mode in "${modes[@]}"; do tab "$echo_tool" -x c -i "$mode" "$work/$f.c" "$work/out"; done
    done
    for f in "${files[@]}"; do tab gcc -E "$work/$f.c" -o "$work/out.i"; done
    tab g++ -std=c++20 -fsyntax-only "$work/big.ii"
} > "$work/commands"
mapfile -t results < <(measure_rounds < "$work/commands")
next_result=0
take() { read -r z_us z_user z_sys _ <<< "${results[next_result]}"; next_result=$((next_result + 1)); }

row() {  # row WHAT MODE FILE NAMES TOKENS HEADER_RATE
    local bytes; bytes=$(stat -c %s "$3")
    local file_rate; file_rate=$(rate "$bytes" "$z_us")
    printf '%-26s %-8s %6s %8s %7s %6s %8s %10s %11s %8s\n' "$1" "-i $2" "$(mb "$3")" "$((z_us / 1000))" \
        "$((z_user / 1000))" "$((z_sys / 1000))" "$file_rate" \
        "$([ -n "$4" ] && awk "BEGIN{printf \"%.0f\", $4 / $z_us * 1e6}")" \
        "$(awk "BEGIN{printf \"%.0f\", $5 / $z_us * 1e6}")" "$(awk "BEGIN{printf \"%.2f\", $file_rate / $6}")"
}

echo "MB/s and names per second, processor time, medians of $runs rounds" \
    "(tests/zub_echo -x c, -x c++ -s big.cpp for the header)"
printf '%-26s %-8s %6s %8s %7s %6s %8s %10s %11s %8s\n' "file" "mode" "MB" "cpu ms" "user" "sys" "MB/s" "names/s" \
    "tokens/s" "/header"
declare -A header_rate
for mode in "${modes[@]}"; do
    take
    header_rate[$mode]=$(rate "$header_bytes" "$z_us")
    row "<bits/stdc++.h>" "$mode" "$work/big.ii" "" "$header_tokens" "${header_rate[$mode]}"
done
for f in "${files[@]}"; do
    file=$work/$f.c
    names=$(wc -l < "$file")
    file_tokens=$(tokens "$file")
    case $f in p30) what="prototypes";; *) what="small functions";; esac
    for mode in "${modes[@]}"; do
        take
        row "$what ($names)" "$mode" "$file" "$names" "$file_tokens" "${header_rate[$mode]}"
    done
done
echo "tokens a byte: <bits/stdc++.h> $(awk "BEGIN{printf \"%.3f\", $header_tokens / $header_bytes}")," \
    "small functions $(awk "BEGIN{printf \"%.3f\", $(tokens "$work/f10.c") / $(stat -c %s "$work/f10.c")}")"

echo
echo "the compiler on the same files, processor time, medians of the same rounds"
printf '%-26s %6s %8s %8s\n' "file" "MB" "cpu ms" "MB/s"
for f in "${files[@]}"; do
    take
    printf '%-26s %6s %8s %8s\n' "gcc -E $f.c" "$(mb "$work/$f.c")" "$((z_us / 1000))" \
        "$(rate "$(stat -c %s "$work/$f.c")" "$z_us")"
done
take
printf '%-26s %6s %8s %8s\n' "g++ -fsyntax-only header" "$(mb "$work/big.ii")" "$((z_us / 1000))" \
    "$(rate "$header_bytes" "$z_us")"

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
