#!/usr/bin/env bash
# The Debian package as a user's machine gets it: built by CPack from the build tree,
# unpacked with dpkg-deb into an empty folder and run from there, without the build
# tree's library path.
#   package_test.sh BUILD_DIR VERSION RECORD_FILE
set -uo pipefail

build=$1
version=$2
records=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Runs a program of the unpacked package from the package's root.
run() {
    (cd "$work/root" && env -u LD_LIBRARY_PATH "$@")
}

# --- Build the package ------------------------------------------------------
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack" >&2
    exit 1
}
deb="$work/out/morvel_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$work/out" >&2; echo "FAIL: no package $deb" >&2; exit 1; }

# --- Its control data ----------------------------------------------------------
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libgsf-1-114 \
    fonts-liberation; do
    [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends does not list $package"
done
[[ "$(dpkg-deb -I "$deb")" == *"Depends: "*libqt6gui6* ]] || fail "dpkg-deb -I does not show the libraries"

# --- Its files -----------------------------------------------------------------
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/morvel usr/bin/morvel-batch \
    usr/share/applications/org.morvel.Morvel.desktop \
    usr/share/metainfo/org.morvel.Morvel.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/org.morvel.Morvel.svg \
    usr/share/icons/hicolor/16x16/apps/org.morvel.Morvel.png \
    usr/share/icons/hicolor/48x48/apps/org.morvel.Morvel.png \
    usr/share/icons/hicolor/256x256/apps/org.morvel.Morvel.png \
    usr/share/man/man1/morvel-batch.1.gz; do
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
        [ -n "$owner" ] || { fail "no installed package holds $library"; continue; }
        [[ ", $depends," == *", $owner"[\ ,]* ]] || fail "$program needs $library of $owner, not in Depends"
    done
done

desktop-file-validate "$work/root/usr/share/applications/org.morvel.Morvel.desktop" \
    || fail "desktop entry not valid"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.morvel.Morvel.metainfo.xml" >"$work/as.log" 2>&1 \
    || { cat "$work/as.log" >&2; fail "AppStream metadata not valid"; }
grep -q "<release version=\"$version\"" "$work/root/usr/share/metainfo/org.morvel.Morvel.metainfo.xml" \
    || fail "AppStream metadata does not name release $version"

manpage=$(gzip -dc "$work/root/usr/share/man/man1/morvel-batch.1.gz")
[[ "$manpage" == *".TH MORVEL-BATCH \"1\""*"morvel-batch $version"* ]] || fail "manual page heading"
for command in import normalise cards print; do
    [[ "$manpage" == *".SS $command"$'\n'*"Usage: morvel\\-batch $command"* ]] \
        || fail "manual page has no section on '$command'"
done

# --- The unpacked programs -----------------------------------------------------
out=$(run usr/bin/morvel-batch --help) || fail "morvel-batch --help failed"
[[ "$out" == "Usage: morvel-batch COMMAND"* ]] || fail "morvel-batch --help printed: $out"
out=$(run usr/bin/morvel-batch --version) || fail "morvel-batch --version failed"
[ "$out" = "morvel-batch $version" ] || fail "morvel-batch --version printed: $out"
out=$(run usr/bin/morvel --version) || fail "morvel --version failed"
[ "$out" = "morvel $version" ] || fail "morvel --version printed: $out"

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

[ "$failures" -eq 0 ] || exit 1
echo "package $(basename "$deb") passed"
