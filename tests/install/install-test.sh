#!/usr/bin/env bash
# Install tests, one case per run (tests/install/CMakeLists.txt lists them):
#   user                   scripts/install.sh for a user (a temporary HOME): the files where hosts
#                          look, each format plays "01 Round Bass" from the installed bank; --uninstall
#                          leaves the home as it was
#   prefix                 the same under a prefix whose path has a space
#   update                 a second run replaces the files in place, removes what the new version no
#                          longer has and keeps a factory program you changed
#   uninstall-keeps-yours  --uninstall leaves your presets, a program you changed and other plug-ins,
#                          and names them
#   stale-settings         a user install removed, then one under a prefix: the settings still name
#                          the old bank, and the new copy plays "01 Round Bass" from its own
#   package                scripts/package.sh: the package's fields and files, lintian without errors,
#                          and its unpacked tree played as an install under /usr
#   package-system         as root with ZELKA_PACKAGE_CHECK=1: the package installed on this system,
#                          seen by lv2ls and Qtractor's scanner, played, left alone by install.sh,
#                          purged, nothing left
# Environment: ZELKA_BUILD_DIR (the build), ZELKA_INSTALL_PROBE (zelka_install_probe). Exit 77: skipped.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZELKA_BUILD_DIR:?the build folder}
probe=${ZELKA_INSTALL_PROBE:?zelka_install_probe}
zelka_host=$build/zelka-host
case_name=${1:?a case}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelka-install-test.XXXXXX")
cleanup_steps=()
cleanup() {
  local step
  for step in "${cleanup_steps[@]}"; do eval "$step" || true; done
  rm -rf -- "$tmp"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

# A fresh home: nothing installed, no settings.
n=0
fresh_home() {
  n=$((n + 1))
  export HOME=$tmp/home-$n
  mkdir -p "$HOME"
  unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CONFIG_DIRS LV2_PATH CLAP_PATH VST_PATH LXVST_PATH
}
# Settings of their own for one check (the bank is found the same way).
fresh_settings() {
  n=$((n + 1))
  mkdir -p "$tmp/config-$n"
  echo "$tmp/config-$n"
}
install_zelka() { "$here/scripts/install.sh" --no-build --build-dir "$build" "$@"; }

# What the build's own plug-in plays on program 0: the reference for every installed copy.
reference_peak() {
  XDG_CONFIG_HOME=$(fresh_settings) "$zelka_host" bench "$build/plugin/Zelka.so" --seconds 1 --program 0 |
    sed -n 's/^peak: *//p'
}

# The VST 2.4 copy in zelka-host: starts on "01 Round Bass" (taken from the bank: without one the
# program is "unknown"), sounds as the build's plug-in does on it, and its state names the program's
# file in the expected bank.
check_vst() {  # library, bank folder, [settings folder]
  local lib=$1 bank=$2 config=${3:-$(fresh_settings)} out
  out=$(XDG_CONFIG_HOME=$config "$zelka_host" bench "$lib" --seconds 1) || fail "zelka-host could not play $lib"
  grep -q '^program: *0 "01 Round Bass" (as started)' <<<"$out" || fail "$lib starts on another program: $out"
  [[ $(sed -n 's/^peak: *//p' <<<"$out") == "$reference" ]] || fail "$lib does not sound as 01 Round Bass: $out"
  XDG_CONFIG_HOME=$config "$zelka_host" chunk-save "$lib" --out "$tmp/chunk" >/dev/null
  grep -qF -- "$bank/ZelkaFREE/01 Round Bass.fxp" <(strings "$tmp/chunk") ||
    fail "$lib did not take its program from $bank: $(strings "$tmp/chunk" | grep fxp)"
  echo "ok: VST 2.4 $lib (zelka-host) plays 01 Round Bass from $bank"
}

# The CLAP and LV2 copies in our test hosts.
check_clap() {  # library, bank folder
  XDG_CONFIG_HOME=$(fresh_settings) ZELKA_INSTALLED_CLAP=$1 ZELKA_INSTALLED_BANK=$2 \
    "$probe" --gtest_filter='InstalledClap.*' --gtest_brief=1 >"$tmp/probe.log" 2>&1 ||
    { cat "$tmp/probe.log" >&2; fail "the CLAP host did not play $1"; }
  echo "ok: CLAP $1 (our CLAP host) plays 01 Round Bass from $2"
}
check_lv2() {  # folder holding Zelka.lv2, bank folder
  XDG_CONFIG_HOME=$(fresh_settings) ZELKA_INSTALLED_LV2=$1 ZELKA_INSTALLED_BANK=$2 \
    "$probe" --gtest_filter='InstalledLv2.*' --gtest_brief=1 >"$tmp/probe.log" 2>&1 ||
    { cat "$tmp/probe.log" >&2; fail "the LV2 host did not play $1/Zelka.lv2"; }
  [[ ! -e "$1/Zelka.lv2/Zelka 3 Banks" ]] || fail "the bundle carries a bank of its own"
  # lv2ls sees the bundle on that path alone.
  LV2_PATH=$1 lv2ls | grep -qx 'urn:morvane:zelka' || fail "lv2ls does not list urn:morvane:zelka in $1"
  echo "ok: LV2 $1/Zelka.lv2 (our LV2 host, lv2ls) plays 01 Round Bass and its presets from $2"
}

# Qtractor's own scanner lists both libraries (skipped where Qtractor is not installed).
qtractor_scanner() {
  local p
  for p in /usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan /usr/lib/qtractor/qtractor_plugin_scan; do
    [[ -x $p ]] && { echo "$p"; return 0; }
  done
  return 0
}
check_qtractor() {  # VST library, CLAP library
  local scan line
  scan=$(qtractor_scanner)
  if [[ -z $scan ]]; then
    echo "note: Qtractor is not installed: its scanner was not run"
    return 0
  fi
  for entry in "VST:$1" "CLAP:$2"; do
    line=$(echo "$entry" | XDG_CONFIG_HOME=$(fresh_settings) "$scan" 2>/dev/null | grep "^${entry%%:*}|" || true)
    [[ $line == *"|Zelka Free|0:2|"* && $line == *"|${entry#*:}|"* ]] || fail "Qtractor's scanner on $entry: '$line'"
  done
  echo "ok: Qtractor's scanner lists $1 and $2"
}

check_all() {  # vst folder, lv2 folder, clap folder, bank folder
  check_vst "$1/Zelka.so" "$4"
  check_clap "$3/Zelka.clap" "$4"
  check_lv2 "$2" "$4"
  check_qtractor "$1/Zelka.so" "$3/Zelka.clap"
}

# Every file and folder under a folder, for before/after comparisons.
listing() { (cd "$1" && find . -mindepth 1 | sort); }

reference=$(reference_peak)
[[ -n $reference ]] || fail "no reference render from $build/plugin/Zelka.so"

case $case_name in
  user)
    fresh_home
    before=$(listing "$HOME")
    install_zelka >/dev/null
    bank="$HOME/.local/share/zelka/Zelka 3 Banks"
    for f in .vst/Zelka.so .lv2/Zelka.lv2/manifest.ttl .lv2/Zelka.lv2/Zelka.so .lv2/Zelka.lv2/Zelka_ui.so \
      .clap/Zelka.clap ".local/share/zelka/Zelka 3 Banks/ZelkaFREE/01 Round Bass.fxp" .local/bin/zelka; do
      [[ -f $HOME/$f ]] || fail "~/$f is missing"
    done
    [[ $(find "$bank/ZelkaFREE" -name '*.fxp' | wc -l) == 56 ]] || fail "the bank does not have 56 programs"
    check_all "$HOME/.vst" "$HOME/.lv2" "$HOME/.clap" "$bank"
    install_zelka --uninstall >/dev/null
    [[ $(listing "$HOME") == "$before" ]] || fail "--uninstall left: $(listing "$HOME" | grep -vxF -- "$before")"
    echo "ok: --uninstall left the home as it was"
    ;;

  prefix)
    fresh_home
    prefix="$tmp/a prefix/usr"
    mkdir -p "$tmp/a prefix"
    install_zelka --prefix "$prefix" >/dev/null
    for f in lib/vst/Zelka.so lib/lv2/Zelka.lv2/manifest.ttl lib/clap/Zelka.clap bin/zelka \
      share/applications/zelka.desktop share/man/man1/zelka.1 share/doc/zelka/guide.md; do
      [[ -f $prefix/$f ]] || fail "PREFIX/$f is missing"
    done
    "$prefix/bin/zelka" --version >/dev/null || fail "the installed program does not run"
    check_all "$prefix/lib/vst" "$prefix/lib/lv2" "$prefix/lib/clap" "$prefix/share/zelka/Zelka 3 Banks"
    [[ -z $(listing "$HOME") ]] || fail "a prefix install wrote into the home: $(listing "$HOME")"
    install_zelka --prefix "$prefix" --uninstall >/dev/null
    [[ -z $(listing "$tmp/a prefix") ]] || fail "--uninstall left: $(listing "$tmp/a prefix")"
    echo "ok: --uninstall left the prefix as it was"
    ;;

  update)
    fresh_home
    install_zelka >/dev/null
    data=$HOME/.local/share/zelka
    bank="$data/Zelka 3 Banks"
    # An earlier version's file that this one no longer has, as that version's manifest lists it.
    echo "old program" > "$bank/ZelkaFREE/57 Old Pad.fxp"
    printf 'file\t%s\t%s\n' "$(sha256sum < "$bank/ZelkaFREE/57 Old Pad.fxp" | cut -d' ' -f1)" \
      "$bank/ZelkaFREE/57 Old Pad.fxp" >> "$data/install-manifest"
    # A library of an older build, and a factory program you saved over.
    echo "an older build" > "$HOME/.vst/Zelka.so"
    printf 'file\t%s\t%s\n' "$(sha256sum < "$HOME/.vst/Zelka.so" | cut -d' ' -f1)" "$HOME/.vst/Zelka.so" >> "$data/install-manifest"
    echo "my sound" > "$bank/ZelkaFREE/02 Acid Line.fxp"
    out=$(install_zelka)
    [[ ! -e "$bank/ZelkaFREE/57 Old Pad.fxp" ]] || fail "the old version's program was not removed"
    [[ $(stat -c %s "$HOME/.vst/Zelka.so") -gt 100000 ]] || fail "Zelka.so was not replaced"
    [[ $(cat "$bank/ZelkaFREE/02 Acid Line.fxp") == "my sound" ]] || fail "the program you saved was replaced"
    grep -qF "kept $bank/ZelkaFREE/02 Acid Line.fxp" <<<"$out" || fail "the kept program is not named: $out"
    ! grep -qF "02 Acid Line.fxp" "$data/install-manifest" || fail "the kept program is in the manifest"
    [[ $(grep -c . "$data/install-manifest") == $(sort -u "$data/install-manifest" | grep -c .) ]] ||
      fail "the manifest lists a path twice"
    # A third run writes the same files.
    cp "$data/install-manifest" "$tmp/manifest.before"
    install_zelka >/dev/null
    cmp -s "$tmp/manifest.before" "$data/install-manifest" ||
      fail "a run over an up-to-date install changed the manifest"
    check_vst "$HOME/.vst/Zelka.so" "$bank"
    echo "ok: updated in place"
    ;;

  uninstall-keeps-yours)
    fresh_home
    mkdir -p "$HOME/.vst"
    echo "another plug-in" > "$HOME/.vst/Other.so"
    install_zelka >/dev/null
    bank="$HOME/.local/share/zelka/Zelka 3 Banks"
    mkdir -p "$bank/My Sounds"
    echo "mine" > "$bank/My Sounds/Pad.fxp"
    echo "mine" > "$bank/ZelkaFREE/99 My Lead.fxp"
    changed="$bank/ZelkaFREE/03 Deep Sub.fxp"
    echo "changed" >> "$changed"
    out=$(install_zelka --uninstall)
    for f in "$HOME/.vst/Other.so" "$bank/My Sounds/Pad.fxp" "$bank/ZelkaFREE/99 My Lead.fxp" "$changed"; do
      [[ -f $f ]] || fail "--uninstall removed $f"
    done
    grep -qF "kept $changed" <<<"$out" || fail "the changed program is not named: $out"
    grep -qF "99 My Lead.fxp" <<<"$out" || fail "your preset is not named: $out"
    left=$(cd "$HOME" && find . -type f | sort)
    expected=$(printf '%s\n' "./.vst/Other.so" "./.local/share/zelka/Zelka 3 Banks/My Sounds/Pad.fxp" \
      "./.local/share/zelka/Zelka 3 Banks/ZelkaFREE/99 My Lead.fxp" "./${changed#"$HOME/"}" | sort)
    [[ $left == "$expected" ]] || fail "after --uninstall: $left"
    echo "ok: --uninstall kept your files and named them"
    ;;

  stale-settings)
    fresh_home
    config=$(fresh_settings)
    install_zelka >/dev/null
    check_vst "$HOME/.vst/Zelka.so" "$HOME/.local/share/zelka/Zelka 3 Banks" "$config"
    install_zelka --uninstall >/dev/null
    prefix=$tmp/prefix
    install_zelka --prefix "$prefix" >/dev/null
    # The same settings, which name a default program in the bank that is gone.
    check_vst "$prefix/lib/vst/Zelka.so" "$prefix/share/zelka/Zelka 3 Banks" "$config"
    ;;

  package)
    command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed"
    deb=$("$here/scripts/package.sh" --no-build --build-dir "$build" 2>"$tmp/package.log" | tail -1) ||
      { cat "$tmp/package.log" >&2; fail "package.sh failed"; }
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
    [[ $deb == "$build/zelka_${version}-1_$(dpkg --print-architecture).deb" && -f $deb ]] || fail "no package: '$deb'"
    field() { dpkg-deb -f "$deb" "$1"; }
    [[ $(field Package) == zelka && $(field Version) == "$version-1" && $(field Section) == sound ]] ||
      fail "fields: $(dpkg-deb -f "$deb")"
    depends=$(field Depends)
    for lib in libc6 libcairo2 libxcb1 libfreetype6 libpng16-16 libjack libasound2 liblo7; do
      [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
    done
    [[ $(dpkg-deb -f "$deb" Description | wc -l) -ge 5 ]] || fail "the description is too short"
    contents=$(dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }')
    for f in ./usr/lib/vst/Zelka.so ./usr/lib/clap/Zelka.clap ./usr/lib/lv2/Zelka.lv2/manifest.ttl \
      ./usr/lib/lv2/Zelka.lv2/presets.ttl ./usr/lib/lv2/Zelka.lv2/Zelka.so ./usr/lib/lv2/Zelka.lv2/Zelka_ui.so \
      "./usr/share/zelka/Zelka 3 Banks/ZelkaFREE/01 Round Bass.fxp" ./usr/bin/zelka \
      ./usr/share/applications/zelka.desktop ./usr/share/man/man1/zelka.1.gz ./usr/share/doc/zelka/guide.md \
      ./usr/share/doc/zelka/copyright ./usr/share/doc/zelka/changelog.Debian.gz; do
      grep -qxF -- "$f" <<<"$contents" || fail "the package lacks $f"
    done
    [[ $(grep -c '\.fxp$' <<<"$contents") == 56 ]] || fail "the package does not hold 56 programs"
    unwanted='zelka-host|zelka-factory|zelka-lv2-ttl|\.a$|Zelka.lv2/Zelka 3 Banks|install-manifest|factory-files'
    ! grep -qE "$unwanted" <<<"$contents" || fail "the package holds $(grep -E "$unwanted" <<<"$contents")"
    ! grep -v '^\./usr/' <<<"$contents" | grep -qv '^\./$' || fail "files outside /usr"
    if command -v lintian >/dev/null; then
      lintian --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1 || true
      ! grep -q '^E:' "$tmp/lintian.log" || { cat "$tmp/lintian.log" >&2; fail "lintian reports errors"; }
      echo "ok: lintian: $(grep -c '^W:' "$tmp/lintian.log") warnings, no errors"
    else
      echo "note: lintian is not installed (scripts/install-deps.sh adds it)"
    fi
    # Unpacked, the tree plays as an install under /usr would (the bank found from share/zelka).
    dpkg-deb -x "$deb" "$tmp/root"
    fresh_home
    usr=$tmp/root/usr
    check_all "$usr/lib/vst" "$usr/lib/lv2" "$usr/lib/clap" "$usr/share/zelka/Zelka 3 Banks"
    ;;

  package-system)
    [[ ${ZELKA_PACKAGE_CHECK:-0} == 1 ]] || skip "ZELKA_PACKAGE_CHECK=1 is not set"
    [[ $(id -u) == 0 ]] || skip "not root"
    if dpkg-query -W -f='${Status}' zelka 2>/dev/null | grep -q "ok installed"; then
      skip "a zelka package is installed here already: left alone"
    fi
    deb=$("$here/scripts/package.sh" --no-build --build-dir "$build" 2>"$tmp/package.log" | tail -1) ||
      { cat "$tmp/package.log" >&2; fail "package.sh failed"; }
    cleanup_steps+=("dpkg --purge zelka >/dev/null 2>&1")
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >"$tmp/apt.log" 2>&1 ||
      { cat "$tmp/apt.log" >&2; fail "the package does not install"; }
    files=$(dpkg -L zelka)
    fresh_home
    check_all /usr/lib/vst /usr/lib/lv2 /usr/lib/clap "/usr/share/zelka/Zelka 3 Banks"
    # install.sh leaves the package's files alone.
    for args in "" "--uninstall"; do
      # shellcheck disable=SC2086
      if install_zelka --prefix /usr $args >/dev/null 2>&1; then fail "install.sh --prefix /usr $args ran over the package"; fi
    done
    dpkg --verify zelka >"$tmp/verify.log" 2>&1 && [[ ! -s $tmp/verify.log ]] ||
      fail "the package's files changed: $(cat "$tmp/verify.log")"
    # Where hosts look by default: lv2ls without LV2_PATH.
    lv2ls | grep -qx 'urn:morvane:zelka' || fail "lv2ls does not list urn:morvane:zelka"
    [[ -z $(listing "$HOME") ]] || fail "playing the installed package wrote into the home: $(listing "$HOME")"
    dpkg --purge zelka >"$tmp/purge.log" 2>&1 || { cat "$tmp/purge.log" >&2; fail "dpkg --purge failed"; }
    # Each file gone; each folder gone unless another package has it (/usr/lib/vst, /usr/share/doc).
    left=()
    while IFS= read -r f; do
      [[ $f == /. || ! -e $f ]] && continue
      if [[ -d $f ]] && dpkg-query -S "$f" >/dev/null 2>&1; then continue; fi
      left+=("$f")
    done <<<"$files"
    ((${#left[@]} == 0)) || fail "left after dpkg --purge: ${left[*]}"
    [[ -z $(dpkg-query -W -f='${Status}' zelka 2>/dev/null | grep ' installed') ]] || fail "dpkg still lists zelka"
    echo "ok: installed, played, purged; nothing left"
    ;;

  *) fail "unknown case $case_name" ;;
esac
