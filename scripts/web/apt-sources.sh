# Debian source packages through apt without touching the system's apt setup: a private sources folder,
# lists folder and cache, built from the machine's own Debian mirror entries. Sourced by scripts/web.sh.
# shellcheck shell=bash

# fuselab_web_src_entries: prints deb822 "deb-src" stanzas for the machine's Debian archive entries, those
# whose suite belongs to this release (bookworm, bookworm-updates, bookworm-security); other vendors'
# repositories often publish no sources, and a missing index would fail the update.
fuselab_web_src_entries() {
    local codename
    codename="$(. /etc/os-release && printf '%s' "${VERSION_CODENAME:-}")"
    [[ -n "$codename" ]] || fuselab_die "web: /etc/os-release names no release codename"
    {
        # One-line entries: "deb [options] URI SUITE COMPONENT..."
        if [[ -f /etc/apt/sources.list ]]; then
            awk '$1 == "deb" {
                    i = 2; opts = ""
                    if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
                    uri = $i; suite = $(i + 1); comps = ""
                    for (j = i + 2; j <= NF && $j !~ /^#/; j++) comps = comps " " $j
                    signed = ""
                    if (match(opts, /signed-by=[^] ]+/)) signed = substr(opts, RSTART + 10, RLENGTH - 10)
                    print uri "\t" suite "\t" substr(comps, 2) "\t" signed
                }' /etc/apt/sources.list
        fi
        # deb822 files: stanzas separated by blank lines.
        local f
        for f in /etc/apt/sources.list.d/*.sources; do
            [[ -f "$f" ]] || continue
            awk 'function flush() {
                    if (types ~ /(^| )deb( |$)/ && enabled != "no")
                        { n = split(suites, s, " "); for (k = 1; k <= n; k++) print uris "\t" s[k] "\t" comps "\t" signed }
                    types = uris = suites = comps = signed = enabled = ""
                 }
                 /^[ \t]*#/ { next }
                 /^[ \t]*$/ { flush(); next }
                 { key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
                   if (key == "types") types = $0; else if (key == "uris") uris = $0
                   else if (key == "suites") suites = $0; else if (key == "components") comps = $0
                   else if (key == "signed-by") signed = $0; else if (key == "enabled") enabled = tolower($0) }
                 END { flush() }' "$f"
        done
    } | awk -F'\t' -v codename="$codename" '
        $2 == codename || index($2, codename "-") == 1 {
            if (seen[$1 "\t" $2]++) next
            print "Types: deb-src"; print "URIs: " $1; print "Suites: " $2; print "Components: " $3
            if ($4 != "") print "Signed-By: " $4
            print ""
        }'
}

# fuselab_web_apt DIR TOOL ARGS...: runs apt-get or apt-cache with the private sources, lists and cache
# under DIR.
fuselab_web_apt() {
    local dir="$1" tool="$2" sandbox=()
    shift 2
    # As root apt downloads as its _apt user, who may not reach the cache; the download is checked
    # against the signed lists either way.
    if ((EUID == 0)); then
        sandbox=(-o APT::Sandbox::User=root)
    fi
    "$tool" "${sandbox[@]}" -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$dir/sources" \
        -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache" "$@"
}

# fuselab_web_apt_setup DIR: writes the private sources and refreshes their lists (once a day at most).
fuselab_web_apt_setup() {
    local dir="$1" entries
    mkdir -p "$dir/sources" "$dir/lists/partial" "$dir/cache/archives/partial"
    entries="$(fuselab_web_src_entries)"
    [[ -n "$entries" ]] || fuselab_die "web: found no Debian archive entry in /etc/apt/sources.list or /etc/apt/sources.list.d/"
    local file="$dir/sources/debian-src.sources"
    if [[ ! -f "$file" ]] || [[ "$(cat "$file")" != "$entries" ]]; then
        printf '%s\n' "$entries" >"$file"
        rm -f "$dir/lists/updated"
    fi
    if [[ -z "$(find "$dir/lists/updated" -mmin -1440 2>/dev/null)" ]]; then
        fuselab_web_apt "$dir" apt-get -q update
        touch "$dir/lists/updated"
    fi
}
