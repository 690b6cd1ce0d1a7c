#!/usr/bin/env bash
# Counts the engine's writable objects per floor (per folder under src/): every data object that
# a compiled engine file defines in a writable section (.data, .bss and their thread-local forms;
# not .data.rel.ro, which is read-only once loaded): globals, file-local variables, static members
# and function-local statics. The compiler's own objects (guard variables, exception-table
# references) are left out. An object defined in a header (an inline variable, a static of an
# inline function) is counted once, for the first file that defines it.
#
# Reads the object files of a built tree's two engine libraries, one compile per file or unity
# batches (a batch's object is put in the folder of the files it includes).
# Usage: scripts/writable-objects.sh [BUILD_DIR] [--list]
#   --list also prints each object (demangled) and its file, by floor.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
list=0
for argument in "$@"; do
    case $argument in
    --list) list=1 ;;
    *) build=$argument ;;
    esac
done
objects=$build/src/CMakeFiles
[ -d "$objects" ] || { echo "no object files under $objects (build the tree first)" >&2; exit 1; }

# The source file behind an object file, relative to src/.
source_of() {
    local object=$1 relative
    relative=${object#"$objects"/kestle_*.dir/}
    relative=${relative%.o}
    case $relative in
    *.cpp) echo "$relative" ;;
    *) # a unity batch: its source includes the folder's files by full path
        sed -n 's|^#include "\(.*\)"$|\1|p' "${object%.o}" | head -1 | sed "s|^$root/src/||; s|[^/]*$|(batch)|" ;;
    esac
}

found=$(mktemp)
map=$(mktemp)
trap 'rm -f "$found" "$map"' EXIT
# The objects the two libraries are made of (a tree built before may hold others no longer used).
if command -v ninja >/dev/null && [ -f "$build/build.ninja" ]; then
    (cd "$build" && ninja -t query src/libkestle_engine.a src/libkestle_platform.a) |
        sed -n 's|^ *\(src/CMakeFiles/.*\.o\)$|'"$build"'/\1|p' | sort -u >"$map.objects"
else
    find "$objects"/kestle_engine.dir "$objects"/kestle_platform.dir -name '*.o' | sort >"$map.objects"
fi
while IFS= read -r object; do
    source=$(source_of "$object")
    [ -n "$source" ] && printf '%s\t%s\n' "$object" "$source"
done <"$map.objects" >"$map"
xargs nm -f sysv --defined-only <"$map.objects" | awk -F'|' -v map="$map" '
    function trim(s) { gsub(/^ +| +$/, "", s); return s }
    BEGIN { while ((getline line < map) > 0) { split(line, f, "\t"); sources[f[1]] = f[2] } }
    /^Symbols from / { object = substr($0, 14); sub(/:$/, "", object); source = sources[object]
                       floor = source; sub(/\/.*/, "", floor); if (floor == source) floor = "main"; next }
    source != "" && trim($4) == "OBJECT" {
        name = trim($1); class = trim($3); section = trim($7)
        if (section !~ /^\.(data|bss|tdata|tbss)(\.|$)/ || section ~ /^\.data\.rel\.ro/) next
        if (name ~ /^(DW\.ref\.|_ZGV)/) next
        # A file-local object is its file'"'"'s; any other is defined once, wherever it appears.
        key = (class ~ /^[a-z]$/ && class != "u") ? source ":" name : name
        if (!seen[key]++) print floor "\t" name "\t" source
    }' | sort -t$'\t' -k1,1 -k2,2 >"$found"
rm -f "$map.objects"

printf '%-12s %s\n' floor objects
cut -f1 "$found" | uniq -c | awk '{ printf "%-12s %d\n", $2, $1; total += $1 } END { printf "%-12s %d\n", "total", total }'
if [ $list = 1 ]; then
    c++filt <"$found" | sort -t$'\t' -k1,1 -k3,3 -k2,2 | awk -F'\t' '{ printf "%-12s %-50s %s\n", $1, $2, $3 }'
fi
