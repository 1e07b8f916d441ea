#!/usr/bin/env bash
# The Debian package: cpack builds velmora_<version>-1_<arch>.deb from the native build, lintian
# checks it (errors fail the suite; its full report is printed), and the package, unpacked into a
# fresh root with dpkg -x, has its files in place and its program shows a photograph under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build/native
for program in src/velmora tools/velmora-registry/velmora-registry tools/velmora-img/velmora-img tests/e2e/velmora-e2e-parent; do
  if [ ! -x "$build/$program" ]; then
    echo "debian-package: $build/$program is not built (Qt 6 Widgets, Xlib, XInput 2 and XRandR are needed)" >&2
    exit 1
  fi
done
cmake --build "$build" --target velmora-package-docs >/dev/null
rm -f "$build"/velmora_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/velmora_*.deb)
echo "debian-package: built $(basename "$deb")"

# lintian warns when run as root: it reads the package as nobody then.
as_user=()
if [ "$(id -u)" -eq 0 ]; then as_user=(runuser -u nobody --); fi
report=$("${as_user[@]}" lintian "$deb" 2>&1 || true)
echo "debian-package: lintian says:"
echo "${report:-  (nothing)}" | sed 's/^/  /'
if grep -q '^E:' <<<"$report"; then
  echo "debian-package: lintian found errors" >&2
  exit 1
fi
exec python3 tests/e2e/package_e2e.py "$deb" "$build"
