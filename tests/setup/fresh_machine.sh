#!/usr/bin/env bash
# fresh_machine.sh SOURCE_DIR SCRATCH_DIR [CMAKE]
#
# Configures, builds and installs the user's preset ("default", the one scripts/run and the
# README's "Installing on Linux" steps use) as on a fresh Debian machine that has only the packages
# scripts/run installs. Every other package of scripts/setup.sh's lists (tests, window managers,
# checks, benchmarks, packaging), with whatever it pulls in that building and running do not, is
# hidden: in a private mount namespace, the top-level directories that hold those packages' files
# (/usr, /etc...) are overlaid with whiteouts over them, so the files are absent rather than
# empty. Directories other packages share stay; only what is the hidden packages' alone goes.
#
# Exits 77 (skipped) where nothing can be hidden: no mount namespace or no overlayfs here.
set -euo pipefail

if [ "${1:-}" = --hidden ]; then
  # Inside the namespace: hide, check that it is hidden, then build.
  scratch=$2 cmake=$3 src=$4
  skip() { echo "skipped: $*" >&2; exit 77; }
  mkdir -p "$scratch/layers"
  mount -t tmpfs -o mode=0755 gv-fresh "$scratch/layers" 2>/dev/null || skip "cannot mount a tmpfs"
  umask 022
  tops=$(cut -d/ -f2 "$scratch/whiteouts" | sort -u)
  for top in $tops; do
    mkdir -p "$scratch/layers/upper/$top" "$scratch/layers/work/$top"
  done
  sed "s|^|$scratch/layers/upper|; s|/[^/]*\$||" "$scratch/whiteouts" | sort -u | xargs -r -d '\n' mkdir -p
  while IFS= read -r path; do
    mknod "$scratch/layers/upper$path" c 0 0 2>/dev/null || skip "cannot make a whiteout (mknod)"
  done <"$scratch/whiteouts"
  for top in $tops; do
    mount -t overlay gv-fresh -o "lowerdir=/$top,upperdir=$scratch/layers/upper/$top,workdir=$scratch/layers/work/$top" "/$top" 2>/dev/null ||
      skip "cannot overlay /$top (overlayfs)"
  done
  while IFS= read -r path; do
    if [[ -e $path || -L $path ]]; then
      echo "still visible after hiding: $path" >&2
      exit 1
    fi
  done <"$scratch/hidden_files"

  log=$scratch/log
  build=$scratch/build
  run() {
    "$@" >>"$log" 2>&1 || {
      cat "$log" >&2
      echo "failed with the test-only packages hidden: $*" >&2
      exit 1
    }
  }
  # A compiler chosen in the caller's environment may be one of the hidden packages.
  unset CC CXX
  run "$cmake" -S "$src" --preset default -B "$build"
  run "$cmake" --build "$build" -j "$(nproc)"
  run "$cmake" --install "$build" --prefix "$scratch/install"
  for program in "$build/app/grayview" "$build/tools/gv_shoot" "$scratch/install/bin/grayview"; do
    [ -x "$program" ] || { cat "$log" >&2; echo "not built: $program" >&2; exit 1; }
  done
  echo "configured, built and installed the default preset: $build/app/grayview, $build/tools/gv_shoot"
  exit 0
fi

src=$(cd "$1" && pwd)
scratch=$2
cmake=${3:-cmake}
source "$src/scripts/setup.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)

# The installed packages a list pulls in, itself included (Depends and Pre-Depends only, as
# apt-get --no-install-recommends installs them).
closure() {
  apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances "$@" 2>/dev/null | grep -v '^[ <]' | sed 's/:.*//' | sort -u
}
# What a fresh machine has after scripts/run: the packages every Debian system has, and the build
# and run packages, with all they pull in.
dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Essential} ${Priority}\n' |
  awk -v installed="$scratch/installed" '$1 == "ii" { print $2 >installed; if ($3 == "yes" || $4 == "required") print $2 }' >"$scratch/base"
sort -o "$scratch/installed" "$scratch/installed"
mapfile -t base <"$scratch/base"
closure "${base[@]}" "${GV_BUILD_PACKAGES[@]}" "${GV_RUN_PACKAGES[@]}" >"$scratch/fresh"
closure "${GV_TEST_PACKAGES[@]}" "${GV_WM_PACKAGES[@]}" "${GV_LONG_PACKAGES[@]}" "${GV_BENCH_PACKAGES[@]}" \
  "${GV_CHECK_PACKAGES[@]}" "${GV_PACKAGE_PACKAGES[@]}" "${GV_WINDOWS_PACKAGES[@]}" | comm -23 - "$scratch/fresh" |
  comm -12 - "$scratch/installed" >"$scratch/hidden"

# The hidden packages' paths, through the top-level links (/bin, /lib...) to where they are, less
# those another package also lists; whiteouts go on the topmost of them. Top-level directories
# count as shared: each is overlaid, never hidden whole.
links=""
for entry in /*; do
  if [ -L "$entry" ] && [ -d "$entry" ]; then links+="$entry=$(readlink -f "$entry") "; fi
done
awk -v links="$links" -v files="$scratch/hidden_files" '
  BEGIN {
    n = split(links, pairs, " ")
    for (i = 1; i <= n; ++i) { split(pairs[i], kv, "="); canon[kv[1]] = kv[2] }
    shared["/"] = 1
  }
  FNR == NR { hidden[$1] = 1; next }
  FNR == 1 { pkg = FILENAME; sub(/.*\//, "", pkg); sub(/\.list$/, "", pkg); sub(/:.*/, "", pkg) }
  $0 == "/." { next }
  {
    rest = $0; sub(/^\/[^\/]*/, "", rest); top = substr($0, 1, length($0) - length(rest))
    path = (top in canon ? canon[top] : top) rest
    if (path !~ /^\/[^\/]+\//) shared[path] = 1
    if (pkg in hidden) mine[path] = 1; else shared[path] = 1
  }
  END {
    for (p in mine) {
      if (p in shared) continue
      print p > files
      parent = p; sub(/\/[^\/]*$/, "", parent)
      if (parent in shared) print p
    }
  }' "$scratch/hidden" /var/lib/dpkg/info/*.list | sort >"$scratch/whiteouts.all"
# Only what is there: a package may list a file it no longer has.
while IFS= read -r path; do
  if [[ -e $path || -L $path ]]; then echo "$path"; fi
done <"$scratch/whiteouts.all" >"$scratch/whiteouts"
touch "$scratch/hidden_files"
echo "hiding $(wc -l <"$scratch/hidden") packages, $(wc -l <"$scratch/hidden_files") paths (listed in $scratch/hidden)"
ns=(unshare --mount)
[ "$(id -u)" -eq 0 ] || ns=(unshare --user --map-root-user --mount)
"${ns[@]}" true 2>/dev/null || { echo "skipped: ${ns[*]} is not allowed here" >&2; exit 77; }
exec "${ns[@]}" bash "$0" --hidden "$scratch" "$cmake" "$src"
