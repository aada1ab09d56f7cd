#!/usr/bin/env bash
# Signs Windows programs in place (Authenticode, SHA-256) with a PKCS#12 certificate whose password is
# in the environment's FORMIQA_SIGN_PASSWORD. The password reaches osslsigncode through a file only
# this user can read, so it is on no command line: no process list or build log shows it. With
# FORMIQA_SIGN_TIMESTAMP (a time-stamping server's address) the signature is countersigned, so it
# stays valid after the certificate expires. Usage: windows/sign.sh <certificate.p12> <program.exe>...
set -euo pipefail
certificate=$1
shift
private=$(mktemp -d)  # mode 700
trap 'rm -rf "$private"' EXIT
password=()  # a certificate without a password has none: osslsigncode refuses an empty password file
if [ -n "${FORMIQA_SIGN_PASSWORD:-}" ]; then
  printf '%s' "$FORMIQA_SIGN_PASSWORD" > "$private/password"
  password=(-readpass "$private/password")
fi
for program in "$@"; do
  osslsigncode sign -pkcs12 "$certificate" "${password[@]}" -h sha256 -n Formiqa \
    ${FORMIQA_SIGN_TIMESTAMP:+-ts "$FORMIQA_SIGN_TIMESTAMP"} -in "$program" -out "$private/signed" >/dev/null
  # Copied over, not moved: the program keeps its own mode.
  cp "$private/signed" "$program"
done
