#!/usr/bin/env bash
# djpeg.sh PREFIX DJPEG_EXE DJPEG JPEG SCRATCH
#
# The Windows djpeg under Wine and the Linux djpeg turn JPEG into the same PPM, byte for byte.
set -euo pipefail
prefix=$1 windows_djpeg=$2 linux_djpeg=$3 jpeg=$4 scratch=$5
here=$(dirname "$0")

mkdir -p "$scratch"
rm -f "$scratch/linux.ppm" "$scratch/windows.ppm"
"$linux_djpeg" -ppm -outfile "$scratch/linux.ppm" "$jpeg"
# The build machine's files are on drive Z: under Wine.
bash "$here/wine.sh" "$prefix" "$windows_djpeg" -ppm -outfile "Z:$scratch/windows.ppm" "Z:$jpeg"
cmp "$scratch/linux.ppm" "$scratch/windows.ppm"
echo "same PPM from both: $(stat -c %s "$scratch/linux.ppm") bytes"
