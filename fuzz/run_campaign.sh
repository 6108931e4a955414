#!/usr/bin/env bash
# A real fuzz campaign: builds the fuzz targets with clang 16 and libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, then fuzzes each target.
#   fuzz/run_campaign.sh [-j parallel] [seconds per target] [target...]
# Up to `parallel` targets (default 1) run at once, each at the lowest CPU priority, with its
# whole log in build-fuzz/findings/<target>/log.txt and its final numbers in stats.txt.
# MQ_FUZZ_BUILD_JOBS (default 3) caps the compile jobs of the sanitizer build.
# Findings go to build-fuzz/findings/<target>/; copy a crasher into fuzz/crashers/<target>/ so
# the test suite replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
parallel=1
if [ "${1:-}" = "-j" ]; then
  parallel=$2
  shift 2
fi
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(bundle_open project_json manifest packed_model model_codec audio_snapshot release_feed signature_file)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
need=()
for p in clang-16 libclang-rt-16-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}"
fi

# The build uses libstdc++ 12, as the normal build does. Its <expected> is hidden from
# clang 16, whose __cpp_concepts reads 201907; clang 16 compiles the header once told the
# newer value. (libc++ 16's own std::expected lets a value's tail padding overwrite the
# has-value flag, so sound code crashes under it: the seed project document does at once.)
concepts="-U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined"
# GCC's per-function optimize attribute means nothing to clang.
flags="$concepts -Wno-unknown-attributes -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
# Only instrumented code counts as coverage: against the system's zstd the fuzzer saw nothing
# of the decoder behind the packed-model and codec targets and kept almost no inputs. zstd is
# built here from the distribution's source package, with the same flags, into build-fuzz/deps,
# and the targets link that build (static).
deps=$(pwd)/build-fuzz/deps
sanitize_c="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
source_package() {  # source_package NAME DIR: the bookworm source of NAME unpacked into DIR
  local name=$1 dir=$2 apt=$(pwd)/build-fuzz/apt
  mkdir -p "$apt/lists/partial" "$dir"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" >"$apt/sources.list"
  local opts=(-q -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists="$apt/lists")
  [ -n "$(ls "$apt/lists" 2>/dev/null | grep Sources)" ] || apt-get "${opts[@]}" update >/dev/null
  (cd "$apt" && apt-get "${opts[@]}" source --download-only "$name" >/dev/null 2>&1)
  tar -xf "$(ls "$apt"/"$name"_*.orig.tar.* | grep -v '\.asc$' | head -n1)" -C "$dir" --strip-components=1
}
if [ ! -f "$deps/lib/libzstd.a" ]; then
  rm -rf build-fuzz/src/zstd && source_package libzstd build-fuzz/src/zstd
  cmake -S build-fuzz/src/zstd/build/cmake -B build-fuzz/src/zstd-build -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang-16 -DCMAKE_C_FLAGS="$sanitize_c" -DCMAKE_INSTALL_PREFIX="$deps" \
    -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF \
    -DZSTD_MULTITHREAD_SUPPORT=ON >/dev/null
  nice -n 19 cmake --build build-fuzz/src/zstd-build -j"${MQ_FUZZ_BUILD_JOBS:-3}" >/dev/null
  cmake --install build-fuzz/src/zstd-build >/dev/null
fi
export PKG_CONFIG_PATH="$deps/lib/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"

cmake -S . -B build-fuzz -G Ninja -DCMAKE_PREFIX_PATH="$deps" -DCMAKE_BUILD_TYPE=Debug -DMQ_BENCH=OFF -DMQ_LIBFUZZER=ON \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -g -O1" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DMQ_FUZZER_RUNTIME="-fsanitize=fuzzer" >/dev/null
nice -n 19 cmake --build build-fuzz -j"${MQ_FUZZ_BUILD_JOBS:-3}" --target "${targets[@]/#/fuzz_}"

root=$(pwd)
# clear_shadow_mmap_threshold: the sanitizer zeroes the shadow of a large block by mapping
# fresh pages over it, which here costs milliseconds a block; memset writes the same zeros in
# microseconds. Every check stays as it is.
asan_options=allocator_may_return_null=1:detect_leaks=1:clear_shadow_mmap_threshold=1073741824
# The sanitizer does not follow the distribution's llvm-symbolizer link by itself: named by its
# real path, reports and new-function lines carry function names and lines.
symbolizer=$(readlink -f "$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)" || true)
[ -x "$symbolizer" ] && asan_options+=:external_symbolizer_path=$symbolizer
fuzz_one() {
  local t=$1 work=$root/build-fuzz/findings/$1
  mkdir -p "$work/corpus"
  local dirs=("$work/corpus")
  for d in "$root/fuzz/corpus/$t" "$root/fuzz/crashers/$t"; do [ -d "$d" ] && dirs+=("$d"); done
  echo "fuzz: $t for $seconds s ($(date +%T))"
  # Run inside the findings folder: targets that write files (the model restore) keep them there.
  (cd "$work" && ASAN_OPTIONS="$asan_options" \
    nice -n 19 "$root/build-fuzz/fuzz/fuzz_$t" "${dirs[@]}" \
      -max_total_time="$seconds" -rss_limit_mb=3072 -malloc_limit_mb=3072 -timeout=20 \
      -artifact_prefix="$work/" -print_final_stats=1 >"$work/log.txt" 2>&1) || true
  tail -n 12 "$work/log.txt" >"$work/stats.txt"
  echo "fuzz: $t done ($(date +%T)): $(grep -E 'stat::number_of_executed_units' "$work/stats.txt" || echo 'no stats')"
}

running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
  fuzz_one "$t" &
  running=$((running + 1))
done
wait
