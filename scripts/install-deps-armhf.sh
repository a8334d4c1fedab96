#!/usr/bin/env bash
# The armhf stage's packages: filled in by the cross-build work.
set -euo pipefail
exit 0
