#!/usr/bin/env bash
# Installs (as root, apt-get) every Debian package that scripts/packages.txt names and that is not
# installed yet, then checks that clang builds and runs a program with each sanitizer the scripts
# use. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t wanted < <(grep -v -E '^\s*(#|$)' scripts/packages.txt)
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another install holding the package manager's lock is waited for, not failed on.
  lock=(-o DPkg::Lock::Timeout=900)
  apt-get "${lock[@]}" update -qq
  apt-get "${lock[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi

# clang installs without its sanitizer runtimes (a package of their own), and a build that lacks
# one fails only at its configure step, far into the test command. So a one-line program is built
# and run here with each sanitizer.
. scripts/sanitizers.sh
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'int main() { return 0; }\n' >"$probe/probe.cpp"
for name in "${sanitizer_names[@]}"; do
  if ! clang++ -fsanitize="$name" "$probe/probe.cpp" -o "$probe/probe" >"$probe/log" 2>&1 \
      || ! "$probe/probe" >>"$probe/log" 2>&1; then
    cat "$probe/log" >&2
    echo "setup.sh: clang cannot build and run a program with -fsanitize=$name, which the test" \
         "command's sanitized replay needs: is clang's sanitizer runtime (libclang-rt-14-dev of" \
         "scripts/packages.txt) installed?" >&2
    exit 1
  fi
done
