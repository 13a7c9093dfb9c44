#!/usr/bin/env bash
# Builds the Debian package into build/: zelka_VERSION-REVISION_ARCH.deb (the version is CMake's
# project version), with the three plug-ins under /usr/lib/{vst,lv2,clap}, the factory bank in
# /usr/share/zelka, the program zelka with its desktop entry and man page, and the guide and the
# licence in /usr/share/doc/zelka. The dependencies come from the libraries the files link
# (dpkg-shlibdeps). Prints the package's path last; lintian's verdict before it, when lintian is there.
#
#   scripts/package.sh [--no-build] [--build-dir DIR]
#   ZELKA_DEB_REVISION=1   the Debian revision
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELKA_BUILD_DIR:-$here/build}
build_now=1
while (($#)); do
  case $1 in
    --no-build) build_now=0; shift ;;
    --build-dir)
      (($# >= 2)) || { echo "package.sh: --build-dir needs a folder" >&2; exit 2; }
      build=$2; shift 2 ;;
    --build-dir=*) build=${1#--build-dir=}; shift ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package.sh: unknown option '$1'" >&2; exit 2 ;;
  esac
done
for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "package.sh: $tool is missing: run scripts/install-deps.sh" >&2
    exit 1
  fi
done

if ((build_now)); then
  ZELKA_BUILD_DIR=$build ZELKA_TARGETS="Zelka ZelkaClap zelka zelka_lv2_bundle" "$here/scripts/build.sh" >&2
fi
build=$(cd "$build" && pwd)
upstream=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $upstream ]] || { echo "package.sh: no project version in $build/CMakeCache.txt" >&2; exit 1; }
version=$upstream-${ZELKA_DEB_REVISION:-1}
arch=$(dpkg --print-architecture)
deb=$build/zelka_${version}_${arch}.deb

# The tree of the package, staged outside the build so that nothing in it (the LV2 presets name the
# bank they were written beside) points at a folder that stays.
work=$(mktemp -d "${TMPDIR:-/tmp}/zelka-package.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
root=$work/zelka
for c in vst lv2 clap bank standalone doc; do
  DESTDIR=$root cmake --install "$build" --prefix /usr --component "$c" --strip >/dev/null
done
doc=$root/usr/share/doc/zelka
# The licence is the copyright file, as Debian keeps it.
rm -f -- "$doc/LICENSE"
install -m 644 "$here/packaging/copyright" "$doc/copyright"
# Dated by the last commit, so that the same sources make the same package.
date=$(git -C "$here" log -1 --format=%cD 2>/dev/null || date -R)
sed -e "s/@VERSION@/$version/g" -e "s/@UPSTREAM@/$upstream/g" -e "s/@DATE@/$date/g" \
  "$here/packaging/changelog.in" > "$doc/changelog.Debian"
gzip -9n -- "$doc/changelog.Debian"
gzip -9n -- "$root/usr/share/man/man1/zelka.1"
find "$root" -type d -exec chmod 755 {} +
find "$root" -type f -exec chmod 644 {} +
chmod 755 "$root/usr/bin/zelka"

# The dependencies: dpkg-shlibdeps reads the package list from a debian/control of its own.
mkdir -p "$work/src/debian"
printf 'Source: zelka\n\nPackage: zelka\nArchitecture: any\n' > "$work/src/debian/control"
libraries=()
while IFS= read -r -d '' f; do
  libraries+=("$f")
done < <(find "$root/usr/bin" "$root/usr/lib" -type f \( -name '*.so' -o -name '*.clap' -o -path '*/bin/*' \) -print0)
depends=$(cd "$work/src" && dpkg-shlibdeps -O "${libraries[@]}" 2>"$work/shlibdeps.log" |
  sed -n 's/^shlibs:Depends=//p') || { cat "$work/shlibdeps.log" >&2; exit 1; }
[[ -n $depends ]] || { echo "package.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

mkdir -p "$root/DEBIAN"
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@INSTALLED_SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
  "$here/packaging/control.in" > "$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

rm -f -- "$deb"
dpkg-deb --root-owner-group --build -Zxz "$root" "$deb" >/dev/null
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >&2 || true
fi
echo "$deb"
