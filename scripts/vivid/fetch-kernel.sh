#!/bin/bash
# Fetches Debian's kernel package (the one linux-image-amd64 depends on) into
# a cache folder, unpacks it without installing it, and keeps the kernel image
# and the modules a test needs with their dependencies, in load order.
#
#   fetch-kernel.sh CACHE_DIR [MODULE...]
#
# The modules are vivid when none are named. Prints the prepared folder:
# vmlinuz, modules/*.ko and modules/order (one module name a line,
# dependencies first). Exits 77 when the package cannot be had, 1 when it
# can but lacks what the test needs. Several tests may share one cache.
set -euo pipefail

cache=${1:?cache folder}
shift
wanted=("${@:-vivid}")
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
exec 9>"$cache/.lock"
flock 9

say() { echo "fetch-kernel: $*" >&2; }

# The metapackage names the real package; without apt lists fall back to a
# package downloaded before.
pkg=$(apt-cache depends linux-image-amd64 2>/dev/null |
      sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*-amd64\)$/\1/p' | head -n1 || true)
if [ -z "$pkg" ]; then
  deb=$(ls -1 "$cache"/linux-image-*-amd64_*.deb 2>/dev/null | sort -V | tail -n1 || true)
  if [ -z "$deb" ]; then
    say "no kernel package known to apt and none cached"
    exit 77
  fi
  pkg=$(basename "$deb" | sed 's/_.*//')
fi

set_name=$(IFS=+; echo "${wanted[*]}")
prepared="$cache/$pkg+$set_name"
if [ -f "$prepared/ready" ]; then
  echo "$prepared"
  exit 0
fi

deb=$(ls -1 "$cache/${pkg}"_*.deb 2>/dev/null | sort -V | tail -n1 || true)
if [ -z "$deb" ]; then
  dl=$(mktemp -d "$cache/download.XXXXXX")
  if ! (cd "$dl" && apt-get download "$pkg" >/dev/null 2>"$dl/err"); then
    say "apt-get download $pkg failed: $(tail -n1 "$dl/err")"
    rm -rf "$dl"
    exit 77
  fi
  mv "$dl"/"${pkg}"_*.deb "$cache/"
  rm -rf "$dl"
  deb=$(ls -1 "$cache/${pkg}"_*.deb | sort -V | tail -n1)
fi

work=$(mktemp -d "$cache/unpack.XXXXXX")
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"

out="$work/prepared"
mkdir -p "$out/modules"
kimg=$(ls -1 "$work"/root/boot/vmlinuz-* | head -n1)
cp "$kimg" "$out/vmlinuz"
moddir=$(ls -d "$work"/root/lib/modules/*/ | head -n1)
basename "$moddir" >"$out/version"

# Module index: the kernel treats '-' and '_' in module names alike.
declare -A path_of
while IFS= read -r f; do
  n=${f##*/}; n=${n%%.ko*}
  path_of[${n//-/_}]=$f
done < <(find "$moddir" -name '*.ko' -o -name '*.ko.xz' -o -name '*.ko.zst' -o -name '*.ko.gz')

# Copies one module out as a plain .ko and prints its dependencies.
extract() {
  local src=$1 dst=$2
  case $src in
    *.ko.xz) xz -dc "$src" >"$dst" ;;
    *.ko.zst) zstd -qdc "$src" >"$dst" ;;
    *.ko.gz) gzip -dc "$src" >"$dst" ;;
    *) cp "$src" "$dst" ;;
  esac
  tr '\0' '\n' <"$dst" | sed -n 's/^depends=//p' | head -n1 | tr ',' ' '
}

declare -A state
order=()
visit() {
  local name=$1 key=${1//-/_}
  case ${state[$key]:-} in
    done) return 0 ;;
    busy) say "dependency loop at $name"; exit 1 ;;
  esac
  local src=${path_of[$key]:-}
  if [ -z "$src" ]; then
    say "module $name not in $pkg"
    exit 1
  fi
  state[$key]=busy
  local base
  base=${src##*/}; base=${base%%.ko*}
  local deps
  deps=$(extract "$src" "$out/modules/$base.ko")
  local d
  for d in $deps; do visit "$d"; done
  state[$key]=done
  order+=("$base")
}
for m in "${wanted[@]}"; do visit "$m"; done
printf '%s\n' "${order[@]}" >"$out/modules/order"

touch "$out/ready"
rm -rf "$prepared"
mv "$out" "$prepared"
say "prepared $pkg ($(wc -l <"$prepared/modules/order") modules)"
echo "$prepared"
