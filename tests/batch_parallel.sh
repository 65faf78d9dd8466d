#!/usr/bin/env bash
# The README's way of spreading a batch over several machines with GNU
# parallel, run here: the two "machines" are folders of this one, reached
# through a stand-in for ssh (fakessh.sh), so that the sources really go out
# and the results really come back (--trc). The results must be the bytes a
# plain batch writes. Status 77 (skipped) when parallel, rsync or ImageMagick
# is missing.
#   batch_parallel.sh PROGRAM WORK-FOLDER
set -euo pipefail
program=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
for tool in parallel rsync convert; do
  command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done

rm -rf "$work"
mkdir -p "$work/bin" "$work/pictures" "$work/direct" "$work/machines"
ln -s "$program" "$work/bin/brindlecap-fernquill"
cd "$work/pictures"
convert -size 97x61 gradient:navy-orange BMP3:one.bmp
convert -size 40x300 gradient:green-white -rotate 90 BMP3:two.BMP
convert -size 33x33 xc:white -fill red -draw 'circle 16,16 16,4' BMP3:'three four.bmp'
convert -size 250x20 gradient:black-yellow BMP3:'five(5).bmp'
sources=(one.bmp two.BMP 'three four.bmp' 'five(5).bmp')

export PATH="$work/bin:$PATH" FAKE_REMOTE="$work/machines"
# rsync 3.2.4 and later quote the names they pass on themselves, and parallel
# quotes them too: --old-args leaves it to parallel.
export PARALLEL_RSYNC_OPTS='-rlDzR --old-args'
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
parallel --will-cite --ssh "$here/fakessh.sh" --sshlogin 1/alpha,1/beta,: \
  --trc '{.}(Fernquill).bmp' brindlecap-fernquill --batch --jobs=1 --quiet {} ::: "${sources[@]}"

brindlecap-fernquill --batch --quiet --output-dir="$work/direct" "${sources[@]}"
status=0
for result in "$work/direct"/*; do
  name=$(basename "$result")
  if ! cmp "$result" "$name"; then
    echo "$name: not the plain batch's bytes"
    status=1
  fi
done
[ "$(ls "$work/direct" | wc -l)" -eq 4 ] || { echo "the plain batch wrote $(ls "$work/direct")"; status=1; }
# --trc cleans up: nothing stays on the machines.
left=$(find "$work/machines" -type f)
[ -z "$left" ] || { echo "left on the machines: $left"; status=1; }
exit $status
