#!/bin/sh
# Prints the linker flags that keep the exports of the dorvik library to its
# four entry points, for the link command given as the arguments (src/Makevars
# passes $(SHLIB_LINK)); run from src/ while the library is linked.
# - Windows: nothing; R links the library with src/dorvik-win.def, which
#   lists the four entry points.
# - macOS: the exported-symbols list exports/dorvik.exp.
# - elsewhere: the version script exports/dorvik.ver, if the linker takes one
#   (GNU ld, gold, lld, mold: tried on a small probe library made with the
#   same link command); otherwise nothing, with a warning: the library then
#   exports all its global symbols, and R still finds the entry points by
#   name.
case `uname -s 2>/dev/null` in
  MINGW* | MSYS* | CYGWIN* | Windows*) exit 0 ;;
  Darwin) echo "-Wl,-exported_symbols_list,exports/dorvik.exp"; exit 0 ;;
esac

probe="exports/probe$$"
echo "{ local: *; };" > "$probe.ver"
if "$@" -o "$probe.so" entry_points.o -Wl,--version-script="$probe.ver" \
     > /dev/null 2>&1; then
  echo "-Wl,--version-script=exports/dorvik.ver"
else
  echo "dorvik: the linker takes no version script; the library exports all its symbols" >&2
fi
rm -f "$probe.ver" "$probe.so"
