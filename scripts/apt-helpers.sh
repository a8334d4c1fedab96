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
