# Shared by the install scripts (sourced, not run).

# Prints those of the given packages that are not installed.
missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

# Updates the package lists once per run; updated=0 forces the next call.
updated=0
apt_update() {
  if [ "$updated" -eq 0 ]; then
    apt-get update -qq
    updated=1
  fi
}

# Installs the given packages that are missing.
install_missing() {
  local need
  need=$(missing "$@")
  if [ -n "$need" ]; then
    apt_update
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $need
  fi
}

# Prints the installed version of a package, or nothing.
installed_version() {
  dpkg-query -W -f='${Status} ${Version}\n' "$1" 2>/dev/null | sed -n 's/^install ok installed //p'
}

# download_unpack <folder> <stamp> <package[=version]...> [-- <member>...]
# Fetches the packages' .deb files with apt-get download and unpacks them
# into the folder with dpkg -x, or only the given members (tar patterns, as
# ./boot/vmlinuz-*) when some follow "--".  The folder is replaced whole; its
# stamp file holds <stamp>, and a folder whose stamp already says so is left
# as it is.  Fails when a package cannot be fetched.
download_unpack() {
  local folder=$1 stamp=$2
  shift 2
  local packages=() members=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do packages+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  members=("$@")
  if [ -f "$folder/.kordo-version" ] && [ "$(cat "$folder/.kordo-version")" = "$stamp" ]; then
    return 0
  fi
  local work
  work=$(mktemp -d)
  # apt-get download writes into the current folder and, as root, drops to
  # the _apt user, who must be able to write there.
  chmod 777 "$work"
  if ! (cd "$work" && apt-get download -qq "${packages[@]}"); then
    rm -rf "$work"
    return 1
  fi
  rm -rf "$folder"
  mkdir -p "$folder"
  local deb
  for deb in "$work"/*.deb; do
    if [ ${#members[@]} -gt 0 ]; then
      dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$folder" --wildcards "${members[@]}"
    else
      dpkg -x "$deb" "$folder"
    fi
  done
  rm -rf "$work"
  echo "$stamp" > "$folder/.kordo-version"
  echo "unpacked ${packages[*]} into $folder"
}
