#!/usr/bin/env bash
# Compares the pictures of two builds' screenshots/ folders (written by screenshots_test) pixel
# by pixel: prints each picture found in both with the number of pixels that differ, and ends
# non-zero when any differs or a picture of the first is missing from the second.
#
#   bench/mainwindow/comparepictures.sh OLD_SCREENSHOTS NEW_SCREENSHOTS [GLOB]   default glob: *.png
set -euo pipefail

old=$1
new=$2
glob=${3:-*.png}
status=0
shopt -s nullglob
for picture in "$old"/$glob; do
    name=$(basename "$picture")
    if [[ ! -f "$new/$name" ]]; then
        echo "$name: missing in $new"
        status=1
        continue
    fi
    # compare writes the count of differing pixels to standard error and ends 1 when they differ.
    differing=$(compare -metric AE "$picture" "$new/$name" null: 2>&1 || true)
    echo "$name: $differing pixels differ"
    [[ "$differing" == 0 ]] || status=1
done
exit $status
