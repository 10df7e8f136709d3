# Timing helpers the benchmarks' scripts share; sourced, not run.

now() { date +%s.%N; }
now_ns() { date +%s%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", b - a }'; }
# The median of the numbers in the files named, or of standard input.
median() { sort -n "$@" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
spread() { sort -n | awk '{ v[NR] = $1 } END { printf "%.2f-%.2f", v[1], v[NR] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# Appends the nanoseconds one run of "$@" (its output thrown away) takes to the file $1.
append_ns() {
    out=$1
    shift
    start=$(now_ns)
    "$@" >/dev/null
    echo $(($(now_ns) - start)) >>"$out"
}

# Prints the seconds one run of "$@" (its output thrown away) takes; the destination
# "$work/out" is cleared and everything synced beforehand, untimed.
timed_fresh() {
    rm -rf "$work/out"
    sync
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    elapsed "$start" "$end"
}
