#!/usr/bin/env bash
# signing.sh CPACK CONFIG PACKAGES NAME OSSLSIGNCODE OPENSSL WINE_SH BASE_PREFIX SCRATCH
#
# The Windows packages made with a certificate named (cmake/Sign.cmake): a self-signed code
# signing certificate of the test's own, the packages made with it into SCRATCH, and the three
# programs a user runs, grayview.exe from the zip, the installer and the uninstaller it installs
# (under Wine, in a prefix copied from BASE_PREFIX), each accepted by osslsigncode verify with that
# certificate as the only authority. The packages made without a certificate (PACKAGES) carry no
# signature at all; and two packagings with the certificate are the same bytes.
set -euo pipefail
cpack=$1 config=$2 packages=$3 name=$4 osslsigncode=$5 openssl=$6 wine_sh=$7 base=$8 scratch=$9

# Never a time-stamp server: the test asks nothing of the network.
unset GRAYVIEW_SIGN_TIMESTAMP GRAYVIEW_SIGN_PASSWORD_FILE
rm -rf "$scratch"
mkdir -p "$scratch"
"$openssl" req -x509 -newkey rsa:2048 -nodes -keyout "$scratch/key.pem" -out "$scratch/cert.pem" \
  -subj "/CN=grayview test signer" -days 2 -addext extendedKeyUsage=codeSigning 2>"$scratch/openssl.log"

status=0
GRAYVIEW_SIGN_CERTIFICATE=$scratch/cert.pem GRAYVIEW_SIGN_KEY=$scratch/key.pem \
  "$cpack" --config "$config" -B "$scratch/packages" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log" >&2
  exit 1
}

verify() {
  if "$osslsigncode" verify -CAfile "$scratch/cert.pem" -in "$1" >"$scratch/verify.log" 2>&1; then
    echo "$(basename "$1"): signed, and the signature verifies"
  else
    echo "$1: not signed by the test's certificate:" >&2
    cat "$scratch/verify.log" >&2
    status=1
  fi
}

# Signed again, the same bytes: the signature's time is the source's.
GRAYVIEW_SIGN_CERTIFICATE=$scratch/cert.pem GRAYVIEW_SIGN_KEY=$scratch/key.pem \
  "$cpack" --config "$config" -B "$scratch/again" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log" >&2
  exit 1
}
for package in "$name.exe" "$name.zip"; do
  cmp -s "$scratch/packages/$package" "$scratch/again/$package" ||
    { echo "$package: signed twice, two different files" >&2; status=1; }
done

(cd "$scratch" && cmake -E tar xf "packages/$name.zip")
verify "$scratch/$name/grayview.exe"
verify "$scratch/packages/$name.exe"

# The uninstaller as the installer puts it in place. The base prefix is made first if no test
# has made it yet (wine.sh holds its lock meanwhile); once made, nothing runs in it.
[ -f "$base/.made" ] || bash "$wine_sh" "$base" cmd /c exit >/dev/null 2>&1
cp -a "$base" "$scratch/prefix"
rm -f "$scratch/prefix/wineserver"
export WINEPREFIX=$scratch/prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k 2>/dev/null || true; rm -rf "$scratch/prefix"' EXIT
wine "$scratch/packages/$name.exe" /S '/D=C:\grayview'
verify "$scratch/prefix/drive_c/grayview/Uninstall.exe"

for unsigned in "$packages/$name.exe" "$packages/$name.zip"; do
  if [ "${unsigned##*.}" = zip ]; then
    (cd "$scratch" && mkdir -p unsigned && cd unsigned && cmake -E tar xf "$unsigned")
    unsigned=$scratch/unsigned/$name/grayview.exe
  fi
  if "$osslsigncode" verify -in "$unsigned" >/dev/null 2>&1; then
    echo "$unsigned: signed, though no certificate was named" >&2
    status=1
  fi
done
exit $status
