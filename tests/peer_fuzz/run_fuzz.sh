#!/bin/sh
# Runs the fuzz target for a bounded time; 77 (skipped) when it was not built.
bin=$1
corpus=$2
[ -x "$bin" ] || { echo "fuzz target not built (no clang)"; exit 77; }
mkdir -p "$corpus"
# Seeds: a join, a data frame holding a login message, an oversize length.
printf '\007\015\000\000\000\003\006\000WK_janviewer' > "$corpus/join"
printf '\377\035\000\000\000\010\001\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000' > "$corpus/data"
printf '\001\377\377\377\377\010' > "$corpus/huge"
exec "$bin" -max_total_time=15 -malloc_limit_mb=64 -rss_limit_mb=1024 -print_final_stats=1 "$corpus"
