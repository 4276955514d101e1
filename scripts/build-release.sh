#!/bin/sh
# Builds the whole tree (benchmarks too) in Release, as users and packagers do, with GCC
# into build-release and with clang into build-release-clang, every warning an error.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release -B build-release -DVELDRIX_BUILD_BENCH=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build-release -j"$(nproc)"
cmake --preset release -B build-release-clang -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELDRIX_BUILD_BENCH=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build-release-clang -j"$(nproc)"
