#!/usr/bin/env bash
# Renders every SVG picture under the folder (default resources/images) with rsvg-convert, an SVG
# reader other than the program's own, and fails naming each file it cannot render.
set -euo pipefail

folder="${1:-$(dirname "$0")/../resources/images}"

if ! command -v rsvg-convert >/dev/null; then
    echo "rsvg-convert is missing: install librsvg2-bin (scripts/install-deps.sh)." >&2
    exit 1
fi

output="$(mktemp)"
trap 'rm -f "$output"' EXIT

checked=0
failed=0

while IFS= read -r -d '' file; do
    checked=$((checked + 1))

    if ! rsvg-convert --format png --output "$output" "$file" 2>/dev/null || [ ! -s "$output" ]; then
        echo "Cannot render: $file" >&2
        failed=$((failed + 1))
    fi
done < <(find "$folder" -name '*.svg' -print0 | sort -z)

if [ "$checked" -eq 0 ]; then
    echo "No SVG pictures found under $folder." >&2
    exit 1
fi

echo "Rendered $((checked - failed)) of $checked SVG pictures."
[ "$failed" -eq 0 ]
