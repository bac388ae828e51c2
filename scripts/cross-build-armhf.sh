#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cross-build-armhf.sh [--no-test] [build dir [pytest arguments...]]: the armhf run of
# scripts/cross-build.sh, under its former name.
exec bash "$(dirname "$0")/cross-build.sh" armhf "$@"
