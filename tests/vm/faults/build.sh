#!/bin/bash
# Builds the fault layer (libvigilon-faults.so, preloaded in the guest) into OUT-DIR, and runs its
# unit test on the recorded drive answers first: a layer that patches wrongly is not booted.
# Usage: build.sh OUT-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
mkdir -p "$out"
cc=${CC:-cc}
flags=(-std=c11 -O2 -g -Wall -Wextra -Werror)
"$cc" "${flags[@]}" -o "$out/faults-test" "$here/faults.c" "$here/faults-test.c"
"$out/faults-test" "$here/recorded"
"$cc" "${flags[@]}" -shared -fPIC -o "$out/libvigilon-faults.so" "$here/faults.c" "$here/preload.c" -ldl
