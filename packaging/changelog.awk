# Turns CHANGELOG.md into the two release lists the package carries, so that both say
# what the one file says:
#   awk -v form=debian -v package=NAME -v maintainer="NAME <MAIL>" -v out=FILE \
#       -f changelog.awk CHANGELOG.md
#     the package's changelog in Debian's format, newest first, each item wrapped within
#     80 columns (a native package's changelog.gz is read in that format by dpkg and
#     lintian);
#   awk -v form=appstream -v screenshots=URL -v out=FILE -f changelog.awk \
#       CHANGELOG.md TEMPLATE.xml
#     the AppStream metadata: the template with its line holding @RELEASES@ replaced by
#     the <releases> list, and @SCREENSHOTS_URL@ by the address of the screenshots.
# CHANGELOG.md: after any introduction, a heading "## VERSION (YYYY-MM-DD)" per version,
# each followed by items, one per "- " line, continued on lines indented by two spaces.
# Anything else under a heading stops the build, so the file keeps a form both lists
# can be made from.

function fail(message) {
    printf "%s:%d: %s\n", FILENAME, FNR, message > "/dev/stderr"
    failed = 1
    exit 1
}

function trim(text) {
    sub(/^[ \t]+/, "", text)
    sub(/[ \t]+$/, "", text)
    return text
}

function xml(text) {
    gsub(/&/, "\\&amp;", text)
    gsub(/</, "\\&lt;", text)
    gsub(/>/, "\\&gt;", text)
    return text
}

# Day of the week, 0 for Sunday, of a date in the Gregorian calendar.
function weekday(y, m, d,    t) {
    split("0 3 2 5 0 3 5 1 4 6 2 4", t, " ")
    if (m < 3)
        y--
    return (y + int(y / 4) - int(y / 100) + int(y / 400) + t[m] + d) % 7
}

# "Thu, 17 Dec 2026 00:00:00 +0000" for "2026-12-17".
function rfc2822(date,    part, days, months) {
    split(date, part, "-")
    split("Sun Mon Tue Wed Thu Fri Sat", days, " ")
    split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", months, " ")
    return sprintf("%s, %02d %s %04d 00:00:00 +0000", days[weekday(part[1] + 0, part[2] + 0, part[3] + 0) + 1],
                   part[3] + 0, months[part[2] + 0], part[1] + 0)
}

# Columns of UTF-8 text, read as bytes (LC_ALL=C): every byte but continuation bytes.
function columns(text) {
    gsub(/[\200-\277]/, "", text)
    return length(text)
}

# The item's words as lines of at most `width` columns after their prefix: "  * " on the
# first, four spaces on the rest.
function wrapped(text, width,    words, n, i, line, result) {
    n = split(text, words, " ")
    line = ""
    result = ""
    for (i = 1; i <= n; i++) {
        if (line != "" && columns(line) + 1 + columns(words[i]) > width) {
            result = result (result == "" ? "  * " : "    ") line "\n"
            line = words[i]
        } else {
            line = line (line == "" ? "" : " ") words[i]
        }
    }
    return result (result == "" ? "  * " : "    ") line "\n"
}

FNR == 1 { file++ }

file == 1 && /^## / {
    if (!match($0, /^## [0-9][0-9.]* \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/))
        fail("a version's heading is \"## VERSION (YYYY-MM-DD)\"")
    releases++
    split($0, heading, /[ ()]+/)
    version[releases] = heading[2]
    date[releases] = heading[3]
    items[releases] = 0
    next
}

file == 1 && releases > 0 {
    if ($0 ~ /^- /) {
        items[releases]++
        item[releases, items[releases]] = trim(substr($0, 3))
    } else if ($0 ~ /^  [^ ]/ && items[releases] > 0) {
        item[releases, items[releases]] = item[releases, items[releases]] " " trim($0)
    } else if (trim($0) != "") {
        fail("under a version's heading only items (\"- \") and their indented lines")
    }
    next
}

file == 2 {
    if ($0 !~ /@RELEASES@/) {
        url = xml(screenshots)
        gsub(/&/, "\\\\&", url)
        gsub(/@SCREENSHOTS_URL@/, url)
        print > out
        next
    }
    placed = 1
    print "  <releases>" > out
    for (r = 1; r <= releases; r++) {
        printf "    <release version=\"%s\" date=\"%s\">\n", version[r], date[r] > out
        print "      <description>" > out
        print "        <ul>" > out
        for (i = 1; i <= items[r]; i++)
            printf "          <li>%s</li>\n", xml(item[r, i]) > out
        print "        </ul>" > out
        print "      </description>" > out
        print "    </release>" > out
    }
    print "  </releases>" > out
}

END {
    if (failed)
        exit 1
    if (releases == 0) {
        print "CHANGELOG.md names no version (\"## VERSION (YYYY-MM-DD)\")" > "/dev/stderr"
        exit 1
    }
    for (r = 1; r <= releases; r++)
        if (items[r] == 0) {
            printf "CHANGELOG.md: version %s lists nothing it brought\n", version[r] > "/dev/stderr"
            exit 1
        }
    if (form == "debian") {
        for (r = 1; r <= releases; r++) {
            printf "%s%s (%s) unstable; urgency=medium\n\n", (r > 1 ? "\n" : ""), package, version[r] > out
            for (i = 1; i <= items[r]; i++)
                printf "%s", wrapped(item[r, i], 76) > out
            printf "\n -- %s  %s\n", maintainer, rfc2822(date[r]) > out
        }
    } else if (form == "appstream") {
        if (!placed) {
            print "changelog.awk: the template has no @RELEASES@ line" > "/dev/stderr"
            exit 1
        }
    } else {
        print "changelog.awk: form is debian or appstream" > "/dev/stderr"
        exit 1
    }
}
