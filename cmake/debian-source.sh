#!/usr/bin/env bash
# debian-source.sh PACKAGE VERSION WORK_DIR SOURCE_DIR
#
# Unpacks Debian's source package PACKAGE at VERSION into SOURCE_DIR, with Debian's patches
# applied. The machine's apt configuration is left as it is: the deb lines of its own sources
# become deb-src lines in a private sources list under WORK_DIR, with private package lists and
# cache there too. apt checks the downloaded files against the signed Sources index, and
# dpkg-source checks them again against the checksums in the .dsc as it unpacks.
#
# Once SOURCE_DIR holds that version it is kept: a rebuild does not fetch again.
set -euo pipefail

package=$1 version=$2 work=$3 source=$4
stamp=$source/.debian-source-version
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$package $version" ]; then
  echo "$package $version: already unpacked in $source"
  exit 0
fi

apt=$work/apt
rm -rf "$apt" "$work/download"
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d" "$work/download"

# One-line sources: "deb [options] URI SUITE COMPONENT..." becomes "deb-src ...".
shopt -s nullglob
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$list" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list"
done >"$apt/sources.list"
# deb822 sources: each enabled stanza whose Types has deb is kept with Types: deb-src.
for list in /etc/apt/sources.list.d/*.sources; do
  awk 'BEGIN { RS = ""; ORS = "\n\n"; FS = "\n" }
       {
         deb = 0; enabled = 1; out = ""
         for (i = 1; i <= NF; i++) {
           line = $i
           if (line ~ /^#/) continue
           if (tolower(line) ~ /^types:/) {
             if (line ~ /[: ]deb( |$)/) deb = 1
             line = "Types: deb-src"
           }
           if (tolower(line) ~ /^enabled:[[:space:]]*no/) enabled = 0
           out = out line "\n"
         }
         if (deb && enabled) printf "%s\n", out
       }' "$list" >"$apt/sources.list.d/$(basename "$list")"
done
shopt -u nullglob
if ! grep -qs . "$apt/sources.list" "$apt"/sources.list.d/*.sources; then
  echo "debian-source.sh: the machine's apt sources have no deb lines to take deb-src lines from" >&2
  exit 1
fi

options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
  -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=$(id -un)")
echo "$package $version: fetching Debian's source package"
apt-get -q "${options[@]}" update >"$work/apt-update.log" 2>&1 || {
  cat "$work/apt-update.log" >&2
  exit 1
}
# --download-only: apt-get's own unpacking would pass dpkg-source --no-check.
(cd "$work/download" && apt-get -q "${options[@]}" source --download-only "$package=$version")

dsc=$(ls "$work/download"/*.dsc)
rm -rf "$source"
dpkg-source -x "$dsc" "$source"
echo "$package $version" >"$stamp"
rm -rf "$work/download" "$apt"
