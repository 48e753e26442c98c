#!/usr/bin/env bash
# The apt repository: packages of two versions built with scripts/package, published with
# scripts/release apt, served by the local server, and added, installed, upgraded and removed
# with apt in a throw-away Debian root, as a user does it. apt refuses the repository when its
# signature is broken or made with another key.
#
# The root is made with mmdebstrap from Debian's mirror once and kept in a tarball under
# ~/.cache/orvane-lumetra/, with the packages and indexes apt fetched for the program's
# dependencies; apt checks both against the mirror's signed indexes at every run. Every command
# in the root runs in a mount namespace of its own, so no mount outlives it.
#
# The compiler cache and the root cache are the user's, found before lib.sh gives the test a home
# of its own.
export CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir 2>/dev/null || true)}
[ -n "$CCACHE_DIR" ] || unset CCACHE_DIR
cache=${XDG_CACHE_HOME:-$HOME/.cache}/orvane-lumetra/apt-root
if [ "$(id -u)" -ne 0 ]; then
  echo "apt_repository: skipped: a throw-away root needs root (chroot and mount namespaces)"
  exit 77
fi
builds=$(dirname "$ORVANE_STATE")
source "$(dirname "$0")/lib.sh"

old=2.0.36
new=2.0.37
name=orvane-lumetra

# A server of this test's own (state and port), so that it needs no lock against the others.
export ORVANE_STATE=$E2E_TMP/server-state
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
PORT=$((20000 + RANDOM % 20000))
until port_free $PORT; do PORT=$((20000 + RANDOM % 20000)); done
API="https://localhost:$PORT"
start_server

# Both versions, each in a release build folder of its own beside the test build; the compiler
# cache makes the second one compile only the sources that hold the version.
for version in $old $new; do
  deb=$(bash "$ORVANE_SRC/scripts/package" --build-dir "$builds/apt-$version" --out "$E2E_TMP/debs" --version $version) ||
    fail "scripts/package --version $version failed"
  [ "$(dpkg-deb -f "$deb" Version)" = $version ] || fail "the package of $version says $(dpkg-deb -f "$deb" Version)"
  declare "deb_${version//./_}=$deb"
done
echo "apt: packages built at ${SECONDS}s"

keys=$E2E_TMP/keys
release() { bash "$ORVANE_SRC/scripts/release" "$@"; }
fingerprint=$(release repository-key "$keys/repository.asc") || fail "release repository-key failed"
[ "$(stat -c %a "$keys/repository.asc")" = 600 ] || fail "the repository key is readable by others"
[ "$(release repository-key "$keys/repository.asc")" = "$fingerprint" ] || fail "a second call made another key"
release repository-key "$keys/other.asc" >/dev/null || fail "release repository-key failed"
publish() { release apt --deb "$1" --state "$ORVANE_STATE" --key "$keys/repository.asc" --origin "$API"; }
publish "$deb_2_0_36" || fail "release apt failed"
repo=$ORVANE_STATE/downloads/linux/apt
grep -q 'PRIVATE KEY' -r "$ORVANE_STATE/downloads" && fail "a secret key is among the served files"

# --- The throw-away root -------------------------------------------------------------------------

codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=http://deb.debian.org/debian
base=$cache/$codename-apt.tar
mkdir -p "$cache/archives" "$cache/lists"
# Made anew once a month, so that the base keeps near what the mirror holds.
if [ ! -f "$base" ] || [ -n "$(find "$base" -mtime +30)" ]; then
  echo "apt: making the base root of $codename (once)"
  mmdebstrap --variant=apt --format=tar --quiet "$codename" "$base.$$.tar" \
    "deb $mirror $codename main" "deb $mirror $codename-updates main" \
    "deb http://deb.debian.org/debian-security $codename-security main" || fail "mmdebstrap failed"
  mv "$base.$$.tar" "$base"
fi
root=$E2E_TMP/root
mkdir -p "$root"
tar -C "$root" -xf "$base"
cp -a "$cache/lists/." "$root/var/lib/apt/lists/"
cp -a "$cache/archives/." "$root/var/cache/apt/archives/"
# What the test changes in the root to make it fast and keep it to itself: no services started,
# no waiting for each file to reach the disk, no recommended packages (a desktop brings its own),
# the local server's CA for its address.
printf '127.0.0.1 localhost\n::1 localhost\n' >"$root/etc/hosts"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/test-unsafe-io"
mkdir -p "$root/usr/local/share/test-ca"
cp "$ORVANE_STATE/ca.pem" "$root/usr/local/share/test-ca/ca.pem"
printf 'APT::Install-Recommends "false";\nAcquire::https::localhost::CaInfo "/usr/local/share/test-ca/ca.pem";\n' \
  >"$root/etc/apt/apt.conf.d/90test"
# A key apt trusts for every repository: a repository signed with it must still be refused,
# since the sources file names the one key of this repository.
gpg_other=$E2E_TMP/gnupg-other
(umask 077 && mkdir -p "$gpg_other")
gpg --homedir "$gpg_other" --batch --quiet --import "$keys/other.asc"
gpg --homedir "$gpg_other" --batch --armor --export >"$root/etc/apt/trusted.gpg.d/test-other.asc"

in_root() {
  unshare --mount --propagation private -- bash -c \
    'r=$1; shift; mount --rbind /dev "$r/dev" && mount -t proc proc "$r/proc" && exec chroot "$r" "$@"' \
    in_root "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
# Every file, link and folder of the root.
root_files() { (cd "$root" && find . -xdev \( -path ./proc -o -path ./dev \) -prune -o -print | sort); }
# An index that does not download is an error, not a warning that keeps the old one.
update() { in_root apt-get update -q --error-on=any; }
installed_version() { in_root dpkg-query -W -f='${Version}' $name 2>/dev/null; }
candidate() { in_root apt-cache policy $name | sed -n 's/^ *Candidate: //p'; }
before=$E2E_TMP/files-before
root_files >"$before"

# --- A user adds the repository and installs the program -----------------------------------------

sources=/etc/apt/sources.list.d/$name.sources
curl -fsS --cacert "$ORVANE_STATE/ca.pem" -o "$root$sources" "$API/downloads/linux/apt/$name.sources" ||
  fail "the sources file is not served"
curl -fsS --cacert "$ORVANE_STATE/ca.pem" "$API/downloads/linux/apt/$name.asc" | cmp -s - "$repo/$name.asc" ||
  fail "the public key is not served"
grep -qx "URIs: $API/downloads/linux/apt" "$root$sources" || fail "the sources file names another address"
update || fail "apt-get update failed on the repository"
in_root apt-get install -y -q $name || fail "apt-get install $name failed"
[ "$(installed_version)" = $old ] || fail "apt installed $(installed_version), not $old"
[ "$(in_root $name --version)" = "Orvane Lumetra $old" ] || fail "--version printed: $(in_root $name --version)"
echo "apt: $old installed at ${SECONDS}s"

# What apt fetched from Debian, for the next run; apt checks it against the signed indexes.
in_root apt-get autoclean -q >/dev/null
mkdir -p "$cache/archives.$$" "$cache/lists.$$"
find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' ! -name "${name}_*" -exec cp -a {} "$cache/archives.$$/" \;
find "$root/var/lib/apt/lists" -maxdepth 1 -type f -name 'deb.debian.org_*' -exec cp -a {} "$cache/lists.$$/" \;
rm -rf "$cache/archives" "$cache/lists"
mv "$cache/archives.$$" "$cache/archives"
mv "$cache/lists.$$" "$cache/lists"

# --- A newer version, first with a broken signature, then with another key's --------------------

publish "$deb_2_0_37" || fail "release apt failed for $new"
! publish "$deb_2_0_36" 2>/dev/null || fail "release apt put $old back in place of $new"
dists=$repo/dists/stable
cp "$dists/InRelease" "$E2E_TMP/InRelease.good"
cp "$dists/Release.gpg" "$E2E_TMP/Release.gpg.good"
refused() {
  ! update >"$E2E_TMP/update.log" 2>&1 || { cat "$E2E_TMP/update.log"; return 1; }
  cat "$E2E_TMP/update.log"
  grep -q "$1" "$E2E_TMP/update.log" || return 1
  [ "$(candidate)" = $old ] || return 1
  in_root apt-get install -y -q --only-upgrade $name >/dev/null 2>&1
  [ "$(installed_version)" = $old ]
}
# One changed character in the signed text.
sed 's/^Label: Orvane Lumetra$/Label: Orvane Lumetrb/' "$E2E_TMP/InRelease.good" >"$dists/InRelease"
! cmp -s "$dists/InRelease" "$E2E_TMP/InRelease.good" || fail "the test did not change InRelease"
refused BADSIG || fail "apt took a repository whose signature is wrong"
# The same text signed with the other key, which apt trusts in general but not here.
gpg --homedir "$gpg_other" --batch --yes --clearsign -o "$dists/InRelease" "$dists/Release"
gpg --homedir "$gpg_other" --batch --yes --detach-sign --armor -o "$dists/Release.gpg" "$dists/Release"
gpgconf --homedir "$gpg_other" --kill all
refused NO_PUBKEY || fail "apt took a repository signed with another key"
cp "$E2E_TMP/InRelease.good" "$dists/InRelease"
cp "$E2E_TMP/Release.gpg.good" "$dists/Release.gpg"

# --- The upgrade ----------------------------------------------------------------------------------

update || fail "apt-get update failed on the repository with $new"
[ "$(candidate)" = $new ] || fail "apt offers $(candidate), not $new"
in_root apt-get install -y -q --only-upgrade $name || fail "the upgrade to $new failed"
[ "$(installed_version)" = $new ] || fail "apt upgraded to $(installed_version), not $new"
[ "$(in_root $name --version)" = "Orvane Lumetra $new" ] || fail "--version printed: $(in_root $name --version)"
owned=$E2E_TMP/owned
in_root dpkg-query -L $name >"$owned"
echo "$sources" >>"$owned"
echo "apt: upgraded to $new at ${SECONDS}s"

# --- Removing the package and the sources file leaves nothing behind ----------------------------

in_root apt-get purge -y -q --autoremove $name || fail "apt-get purge failed"
rm "$root$sources"
update || fail "apt-get update failed without the repository"
in_root dpkg-query -W $name >/dev/null 2>&1 && fail "dpkg still knows $name"
[ -z "$(candidate)" ] || [ "$(candidate)" = "(none)" ] || fail "apt still offers $name: $(candidate)"
# Of what the package and the sources file brought, only folders that were there before or that
# other packages hold may stay.
while read -r path; do
  [ -e "$root$path" ] || [ -L "$root$path" ] || continue
  if [ -d "$root$path" ] && [ ! -L "$root$path" ]; then
    grep -qxF ".$path" "$before" && continue
    in_root dpkg-query -S "$path" >/dev/null 2>&1 && continue
  fi
  fail "$path stayed after the purge"
done <"$owned"
# Nor anything else by its name. The packages apt downloaded stay in its
# cache until apt-get clean, as every package's do.
left=$(cd "$root" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./var/cache/apt/archives \) -prune -o \
  -iname "*orvane*" -print)
[ -z "$left" ] || fail "files of $name stayed after it was removed: $left"
! ls "$root/var/lib/apt/lists" | grep -q "^localhost" || fail "apt kept the repository's indexes"
echo "apt: ok in ${SECONDS}s"
