#!/usr/bin/env bash
# Installs Zelka where Linux hosts look for it, or removes what an earlier run installed.
#
#   scripts/install.sh                      for the current user:
#                                             ~/.vst/Zelka.so, ~/.lv2/Zelka.lv2/, ~/.clap/Zelka.clap,
#                                             the factory bank in ~/.local/share/zelka (or
#                                             $XDG_DATA_HOME/zelka), the program in ~/.local/bin/zelka
#   scripts/install.sh --prefix DIR         under DIR: lib/vst, lib/lv2, lib/clap, share/zelka, bin,
#                                             with the desktop entry, the man page and the guide
#                                             (--prefix /usr/local for the whole system)
#   scripts/install.sh [...] --uninstall    removes what the install with the same options wrote
#
# Options: --build-dir DIR (default build/, or $ZELKA_BUILD_DIR), --no-build (install what is built
# there now; otherwise the plug-ins are built first, as scripts/build.sh does).
#
# Running it again updates in place: each file is replaced as a whole (a host that has the old
# library loaded keeps it until it closes). A manifest, zelka/install-manifest in the bank's folder,
# lists what was written with its checksum, so that --uninstall removes exactly that: a factory
# program you changed since, and any file of yours (your own presets beside the factory bank), stays
# where it is and is named.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'
}

prefix=""
uninstall=0
build_now=1
build=${ZELKA_BUILD_DIR:-$here/build}
while (($#)); do
  case $1 in
    --prefix)
      (($# >= 2)) || { echo "install.sh: --prefix needs a folder" >&2; exit 2; }
      prefix=$2; shift 2 ;;
    --prefix=*) prefix=${1#--prefix=}; shift ;;
    --uninstall) uninstall=1; shift ;;
    --build-dir)
      (($# >= 2)) || { echo "install.sh: --build-dir needs a folder" >&2; exit 2; }
      build=$2; shift 2 ;;
    --build-dir=*) build=${1#--build-dir=}; shift ;;
    --no-build) build_now=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "install.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
done

# Where each part goes. A path with a tab or a line break cannot be written into the manifest.
checked_path() {  # what, path
  if [[ -z $2 || $2 == *$'\n'* || $2 == *$'\t'* ]]; then
    echo "install.sh: unusable $1: '$2'" >&2; exit 2
  fi
  realpath -m -- "$2"
}
if [[ -n $prefix ]]; then
  prefix=$(checked_path "prefix" "$prefix")
  vst_dir=$prefix/lib/vst
  lv2_dir=$prefix/lib/lv2
  clap_dir=$prefix/lib/clap
  data_dir=$prefix/share/zelka
  bin_dir=$prefix/bin
  share_dir=$prefix/share
  where="under $prefix"
else
  [[ -n ${HOME:-} ]] || { echo "install.sh: HOME is not set" >&2; exit 2; }
  home=$(checked_path "home folder" "$HOME")
  data_home=${XDG_DATA_HOME:-$home/.local/share}
  # The plug-ins look in $XDG_DATA_HOME only when it is absolute, as the XDG rules say.
  [[ $data_home == /* ]] || data_home=$home/.local/share
  vst_dir=$home/.vst
  lv2_dir=$home/.lv2
  clap_dir=$home/.clap
  data_dir=$(checked_path "data folder" "$data_home/zelka")
  bin_dir=$home/.local/bin
  share_dir=""
  where="for $(id -un) (in $home)"
fi
manifest=$data_dir/install-manifest
bank_dir="$data_dir/Zelka 3 Banks"

# Every file the manifest may name lies in one of these folders; a folder it names may also be one
# that holds them (~/.local, made for ~/.local/share/zelka).
roots=("$vst_dir" "$lv2_dir" "$clap_dir" "$data_dir" "$bin_dir")
[[ -n $share_dir ]] && roots+=("$share_dir/applications" "$share_dir/man" "$share_dir/doc/zelka")
inside_roots() {  # path
  local r
  for r in "${roots[@]}"; do
    [[ $1 == "$r" || $1 == "$r"/* ]] && return 0
  done
  return 1
}
holds_a_root() {  # folder
  local r
  for r in "${roots[@]}"; do
    [[ $r == "$1"/* ]] && return 0
  done
  return 1
}

sha() { sha256sum -- "$1" | cut -d' ' -f1; }

# The manifest: "file<TAB>sha256<TAB>path" for each file written, "dir<TAB>-<TAB>path" for each folder
# made. Read into old_sha[path] and old_dirs.
declare -A old_sha=()
old_dirs=()
read_manifest() {
  [[ -f $manifest ]] || return 0
  local kind sum path
  while IFS=$'\t' read -r kind sum path; do
    [[ -n $path ]] || continue
    if [[ $kind == file ]] && inside_roots "$path"; then
      old_sha[$path]=$sum
    elif [[ $kind == dir ]] && { inside_roots "$path" || holds_a_root "$path"; }; then
      old_dirs+=("$path")
    else
      echo "install.sh: $manifest names $path, outside what it installs; ignored" >&2
    fi
  done < "$manifest"
}

# Removes the folders in the list that are empty, deepest first; names the files left in the others.
remove_empty_dirs() {  # dirs...
  local d
  while IFS= read -r d; do
    [[ -d $d ]] || continue
    if rmdir -- "$d" 2>/dev/null; then
      continue
    fi
    # Not empty: the files left in it were not written by this script (or changed since).
    local left
    left=$(find "$d" -mindepth 1 -maxdepth 1 ! -type d -printf '%f, ' | sed 's/, $//')
    [[ -n $left ]] && echo "  kept $d: it holds files the install did not write ($left)"
  done < <(printf '%s\n' "$@" | awk '{ print length($0) "\t" $0 }' | sort -t$'\t' -k1,1rn -k2 | cut -f2- | uniq)
}

# A package manager's files are not ours to replace or remove.
if command -v dpkg-query >/dev/null && dpkg-query -S "$vst_dir/Zelka.so" >/dev/null 2>&1; then
  echo "install.sh: $vst_dir/Zelka.so belongs to the zelka package: update or remove the package instead" >&2
  exit 1
fi

if ((uninstall)); then
  if [[ ! -f $manifest ]]; then
    echo "Zelka is not installed $where (no $manifest): nothing to remove."
    exit 0
  fi
  read_manifest
  echo "Removing Zelka $where"
  removed=0
  for path in "${!old_sha[@]}"; do
    [[ -e $path || -L $path ]] || continue
    if [[ -f $path && $(sha "$path") == "${old_sha[$path]}" ]]; then
      rm -f -- "$path"
      removed=$((removed + 1))
    else
      echo "  kept $path: it changed since it was installed"
    fi
  done
  rm -f -- "$manifest"
  remove_empty_dirs "${old_dirs[@]}"
  echo "Removed $removed files."
  exit 0
fi

if ((build_now)); then
  echo "Building into $build"
  ZELKA_BUILD_DIR=$build ZELKA_TARGETS="Zelka ZelkaClap zelka zelka_lv2_bundle" "$here/scripts/build.sh"
fi
for f in plugin/Zelka.so plugin/Zelka.clap plugin/zelka lv2/Zelka.lv2/Zelka.so "plugin/Zelka 3 Banks/ZelkaFREE"; do
  if [[ ! -e $build/$f ]]; then
    echo "install.sh: $build/$f is missing: build first (scripts/build.sh), or drop --no-build" >&2
    exit 1
  fi
done

# Staged by CMake's install rules under a private prefix, then copied into place file by file.
stage=$(mktemp -d "${TMPDIR:-/tmp}/zelka-install.XXXXXX")
trap 'rm -rf -- "$stage"' EXIT
components=(vst lv2 clap bank standalone)
[[ -n $prefix ]] && components+=(doc)
for c in "${components[@]}"; do
  cmake --install "$build" --prefix "$stage/root" --component "$c" --strip >/dev/null
done

# The staged path's destination ("" for what this mode leaves out).
destination() {  # path relative to the staged prefix
  case $1 in
    lib/vst/*) echo "$vst_dir/${1#lib/vst/}" ;;
    lib/lv2/*) echo "$lv2_dir/${1#lib/lv2/}" ;;
    lib/clap/*) echo "$clap_dir/${1#lib/clap/}" ;;
    share/zelka/*) echo "$data_dir/${1#share/zelka/}" ;;
    bin/*) echo "$bin_dir/${1#bin/}" ;;
    share/applications/* | share/man/* | share/doc/zelka/*) [[ -n $share_dir ]] && echo "$share_dir/${1#share/}" ;;
    *) ;;
  esac
  return 0
}

read_manifest
new_manifest=$stage/manifest
: > "$new_manifest"
declare -A written=()  # each destination of this version, written or kept
made_dirs=("${old_dirs[@]}")
kept=()

make_dirs() {  # folder: makes it and each missing parent, remembering those it made
  local d=$1 missing=()
  while [[ ! -d $d ]]; do
    missing+=("$d")
    d=$(dirname -- "$d")
  done
  ((${#missing[@]})) || return 0
  mkdir -p -- "$1"
  made_dirs+=("${missing[@]}")
}

echo "Installing Zelka $where"
while IFS= read -r -d '' staged; do
  rel=${staged#"$stage/root/"}
  dest=$(destination "$rel")
  [[ -n $dest ]] || continue
  sum=$(sha "$staged")
  if [[ $dest == "$bank_dir"/* && -f $dest && $(sha "$dest") != "$sum" ]]; then
    # A program file that differs from the new one: replaced only when it is still the one the last
    # install wrote; a program saved over it since (or put there by hand) is yours and stays.
    if [[ -z ${old_sha[$dest]:-} || $(sha "$dest") != "${old_sha[$dest]}" ]]; then
      kept+=("$dest")
      written[$dest]=1
      continue
    fi
  fi
  make_dirs "$(dirname -- "$dest")"
  # Replaced as a whole: a new file renamed over the old one.
  install -m "$(stat -c %a -- "$staged")" -- "$staged" "$dest.zelka-new"
  mv -f -- "$dest.zelka-new" "$dest"
  written[$dest]=1
  printf 'file\t%s\t%s\n' "$sum" "$dest" >> "$new_manifest"
done < <(find "$stage/root" \( -type f -o -type l \) -print0 | sort -z)

# Files an earlier install wrote that this version no longer has.
for path in "${!old_sha[@]}"; do
  [[ -n ${written[$path]:-} ]] && continue
  if [[ -f $path && $(sha "$path") == "${old_sha[$path]}" ]]; then
    rm -f -- "$path"
  elif [[ -e $path ]]; then
    kept+=("$path")
  fi
done

make_dirs "$data_dir"
for d in "${made_dirs[@]}"; do
  [[ -d $d ]] && printf 'dir\t-\t%s\n' "$d" >> "$new_manifest"
done
sort -u -o "$new_manifest" "$new_manifest"
install -m 644 -- "$new_manifest" "$manifest"

echo "  VST 2.4   $vst_dir/Zelka.so"
echo "  LV2       $lv2_dir/Zelka.lv2"
echo "  CLAP      $clap_dir/Zelka.clap"
echo "  bank      $bank_dir"
echo "  program   $bin_dir/zelka"
for path in "${kept[@]}"; do
  echo "  kept $path: it is not the file an install wrote (yours), so it was not replaced"
done
# A bank beside a library comes before the installed one: say so when one is there.
for lib_dir in "$vst_dir" "$clap_dir"; do
  if [[ -d "$lib_dir/Zelka 3 Banks" ]]; then
    echo "  note: $lib_dir/Zelka 3 Banks (copied there by hand?) is the bank the plug-in in $lib_dir uses," \
      "before $bank_dir"
  fi
done
if [[ -z $prefix && :$PATH: != *":$bin_dir:"* ]]; then
  echo "  note: $bin_dir is not in your PATH; start the program as $bin_dir/zelka"
fi
echo "Let your hosts scan their plug-ins again. To remove: scripts/install.sh${prefix:+ --prefix \"$prefix\"} --uninstall"
