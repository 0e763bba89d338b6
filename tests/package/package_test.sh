#!/usr/bin/env bash
# The Debian package as a user's machine gets it: built by CPack from the build tree,
# checked by lintian, unpacked with dpkg-deb into an empty folder and run from there,
# without the build tree's library path. Built twice more to show that it comes out the
# same: the same bytes from the same build, the same contents whatever SOURCE_DATE_EPOCH.
#   package_test.sh BUILD_DIR VERSION RELEASE_DATE RECORD_FILE
set -uo pipefail

build=$1
version=$2
release_date=$3
records=$4
tests=$(dirname "$(realpath "$0")")

source "$(dirname "$0")/testlib.sh"

# Runs a program of the unpacked package from the package's root.
run() {
    (cd "$work/root" && env -u LD_LIBRARY_PATH "$@")
}

# Builds the package into the folder $1 (with the environment's settings given after it)
# and prints its path.
build_package() {
    local out=$1
    shift
    env "$@" cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1 || {
        cat "$out.log" >&2
        echo "FAIL: cpack" >&2
        exit 1
    }
    local deb="$out/morvel_${version}_$(dpkg --print-architecture).deb"
    [ -f "$deb" ] || { ls "$out" >&2; echo "FAIL: no package $deb" >&2; exit 1; }
    echo "$deb"
}

# What a package holds: every member's type, mode, owner, size and path, and the
# checksum of every file, without the times.
contents() {
    dpkg-deb --fsys-tarfile "$1" | tar -tv --numeric-owner | awk '{ $4 = $5 = ""; print }'
    dpkg-deb -I "$1" md5sums
    dpkg-deb -f "$1"
}

# --- Build the package, twice, and once more at another time --------------------
deb=$(build_package "$work/out" -u SOURCE_DATE_EPOCH)
again=$(build_package "$work/again" -u SOURCE_DATE_EPOCH)
cmp -s "$deb" "$again" || fail "two builds of one tree differ: $(cmp "$deb" "$again")"
# Without SOURCE_DATE_EPOCH, every file is dated the release's day.
stamps=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC0 tar -tv --full-time | grep -v " $release_date 00:00:00 ")
[ -z "$stamps" ] || fail "files not dated $release_date: $stamps"
# Every time stamp is SOURCE_DATE_EPOCH (1800000000: 2027-01-15 08:00:00 UTC): the ar
# members', and those of the control and data files.
later=$(build_package "$work/later" SOURCE_DATE_EPOCH=1800000000)
[ "$(contents "$deb")" = "$(contents "$later")" ] \
    || fail "another SOURCE_DATE_EPOCH changed the contents: $(diff <(contents "$deb") <(contents "$later"))"
stamps=$(
    TZ=UTC0 ar tv "$later" | grep -v ' Jan 15 08:00 2027 '
    dpkg-deb --ctrl-tarfile "$later" | TZ=UTC0 tar -tv --full-time | grep -v ' 2027-01-15 08:00:00 '
    dpkg-deb --fsys-tarfile "$later" | TZ=UTC0 tar -tv --full-time | grep -v ' 2027-01-15 08:00:00 '
)
[ -z "$stamps" ] || fail "not at SOURCE_DATE_EPOCH: $stamps"

# --- What Debian's checker says -------------------------------------------------
lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 \
    || { cat "$work/lintian.log" >&2; fail "lintian found errors or warnings"; }

# --- Its control data ----------------------------------------------------------
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libgsf-1-114 \
    fonts-liberation; do
    [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends does not list $package"
done
[[ "$(dpkg-deb -I "$deb")" == *"Depends: "*libqt6gui6* ]] || fail "dpkg-deb -I does not show the libraries"

# --- Its files -----------------------------------------------------------------
# bash-completion loads completions from its completionsdir.
completionsdir=$(pkg-config --variable=completionsdir bash-completion 2>/dev/null)
completionsdir=${completionsdir:-/usr/share/bash-completion/completions}
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/morvel usr/bin/morvel-batch \
    usr/share/applications/org.morvel.Morvel.desktop \
    usr/share/metainfo/org.morvel.Morvel.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/org.morvel.Morvel.svg \
    usr/share/icons/hicolor/16x16/apps/org.morvel.Morvel.png \
    usr/share/icons/hicolor/48x48/apps/org.morvel.Morvel.png \
    usr/share/icons/hicolor/256x256/apps/org.morvel.Morvel.png \
    usr/share/man/man1/morvel.1.gz \
    usr/share/man/man1/morvel-batch.1.gz \
    usr/share/doc/morvel/copyright \
    usr/share/doc/morvel/changelog.gz \
    "${completionsdir#/}/morvel-batch"; do
    [ -f "$work/root/$file" ] || fail "the package has no $file"
done
# Everything under /usr, and nothing but the two programs in bin/: settings are the
# user's, never the package's.
outside=$(cd "$work/root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "files outside /usr: $outside"
programs=$(cd "$work/root/usr/bin" && ls | tr '\n' ' ')
[ "$programs" = "morvel morvel-batch " ] || fail "usr/bin holds: $programs"
if find "$work/root" -iname '*.ini' | grep -q .; then fail "the package ships settings files"; fi

# Every library the programs load is there through a dependency: the package that
# holds each needed library (for this architecture) is among Depends.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for program in morvel morvel-batch; do
    binary="$work/root/usr/bin/$program"
    if readelf -d "$binary" | grep -Eq 'RPATH|RUNPATH'; then fail "$program keeps a library path"; fi
    for library in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        owner=$(dpkg -S "*/$multiarch/$library" 2>/dev/null | head -n1 | cut -d: -f1)
        # A few Debian libraries (libzint) live in /usr/lib itself.
        [ -n "$owner" ] || owner=$(dpkg -S "/usr/lib/$library" 2>/dev/null | head -n1 | cut -d: -f1)
        [ -n "$owner" ] || { fail "no installed package holds $library"; continue; }
        [[ ", $depends," == *", $owner"[\ ,]* ]] || fail "$program needs $library of $owner, not in Depends"
    done
done

desktop-file-validate "$work/root/usr/share/applications/org.morvel.Morvel.desktop" \
    || fail "desktop entry not valid"
metainfo="$work/root/usr/share/metainfo/org.morvel.Morvel.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$work/as.log" 2>&1 \
    || { cat "$work/as.log" >&2; fail "AppStream metadata not valid"; }
grep -q "<release version=\"$version\" date=\"$release_date\"" "$metainfo" \
    || fail "AppStream metadata does not name release $version of $release_date"
grep -q "<project_license>GPL-3.0-or-later</project_license>" "$metainfo" || fail "AppStream names no licence"
[ "$(grep -c '<screenshot[ >]' "$metainfo")" = 3 ] || fail "AppStream metadata does not show three screenshots"

# The changelog in Debian's form, its newest entry this version; the copyright file
# machine-readable, under the GPL.
changelog="$work/changelog"
gzip -dc "$work/root/usr/share/doc/morvel/changelog.gz" >"$changelog"
[ "$(dpkg-parsechangelog -l "$changelog" -S Version)" = "$version" ] || fail "the changelog's newest version"
[ "$(TZ=UTC0 date -d "$(dpkg-parsechangelog -l "$changelog" -S Date)" +%F)" = "$release_date" ] \
    || fail "the changelog's newest date"
copyright="$work/root/usr/share/doc/morvel/copyright"
head -n1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "the copyright file is not machine-readable"
grep -q '^License: GPL-3+$' "$copyright" || fail "the copyright file names no GPL-3+"

# The manual pages as man shows them at 80 columns.
bash "$tests/manpages_test.sh" "$work/root/usr/share/man/man1" "$work/root/usr/bin/morvel-batch" \
    || fail "the installed manual pages"

# The installed completion, as bash-completion loads it.
completion="$work/root/$completionsdir/morvel-batch"
out=$(bash -c 'source "$0"; COMP_WORDS=(morvel-batch check --format ""); COMP_CWORD=3; _morvel_batch
               echo "${COMPREPLY[*]}"' "$completion")
[ "$out" = "text json" ] || fail "the installed completion of check --format gave: $out"

# --- The unpacked programs -----------------------------------------------------
out=$(run usr/bin/morvel-batch --help) || fail "morvel-batch --help failed"
[[ "$out" == "Usage: morvel-batch COMMAND"* ]] || fail "morvel-batch --help printed: $out"
out=$(run usr/bin/morvel-batch --version) || fail "morvel-batch --version failed"
[ "$out" = "morvel-batch $version" ] || fail "morvel-batch --version printed: $out"
# The window's --help and --version answer where no display is.
out=$(run env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb usr/bin/morvel --version) \
    || fail "morvel --version failed"
[ "$out" = "morvel $version" ] || fail "morvel --version printed: $out"
out=$(run env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb usr/bin/morvel --help) || fail "morvel --help failed"
[[ "$out" == "Usage: morvel [FILE]"* ]] || fail "morvel --help printed: $out"

cp "$records" "$work/root/employees.csv"
run usr/bin/morvel-batch normalise employees.csv -o normalised.csv || fail "normalise failed"
"$build/app/morvel-batch" normalise "$records" -o "$work/expected.csv"
cmp -s "$work/root/normalised.csv" "$work/expected.csv" \
    || fail "the packaged normalise wrote other bytes than the build tree's"
first=$(head -n1 "$work/root/normalised.csv" | iconv -f CP1251 -t UTF-8)
[[ "$first" == *";инж. Петър Тодоров Петров;"* ]] || fail "normalise wrote the first line: $first"

run usr/bin/morvel-batch cards --sample -o x.pdf || fail "cards --sample failed"
pages=$(pdfinfo "$work/root/x.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
[ "$pages" = 1 ] || fail "cards --sample wrote ${pages:-no} pages"
programs=$(cd "$work/root/usr/bin" && ls | tr '\n' ' ')
[ "$programs" = "morvel morvel-batch " ] || fail "running the programs left files in usr/bin: $programs"

finish "package $(basename "$deb")"
