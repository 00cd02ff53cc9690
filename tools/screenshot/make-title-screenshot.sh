#!/usr/bin/env bash
# Makes docs/title-screen.png: applyform's title screen with the position
# menu, from the program's own cells (run headless up to the menu, saved as
# an 80x25 .bin) rendered by ansilove in the PC's 8x16 font.
# Usage: tools/screenshot/make-title-screenshot.sh [build directory]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
command -v ansilove >/dev/null || { echo "ansilove is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target applyform_snapshot >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One key for the title line: the menu then waits with "Modding Position" highlighted.
"$build"/bin/applyform_snapshot 'x' "$work/title-screen.bin"
mkdir -p docs
ansilove -q -t bin -c 80 -o docs/title-screen.png "$work/title-screen.bin"
echo "docs/title-screen.png"
