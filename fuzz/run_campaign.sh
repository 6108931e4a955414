#!/usr/bin/env bash
# A real fuzz campaign: builds the fuzz targets with clang 16 and libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, then fuzzes each target in turn.
#   fuzz/run_campaign.sh [seconds per target] [target...]
# Findings go to build-fuzz/findings/<target>/; copy a crasher into fuzz/crashers/<target>/ so
# the test suite replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(bundle_open project_json manifest packed_model model_codec audio_snapshot)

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
flags="$concepts -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMQ_BENCH=OFF -DMQ_LIBFUZZER=ON \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -g -O1" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DMQ_FUZZER_RUNTIME="-fsanitize=fuzzer" >/dev/null
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}"

for t in "${targets[@]}"; do
  work=build-fuzz/findings/$t
  mkdir -p "$work/corpus"
  echo "fuzz: $t for $seconds s"
  dirs=("$work/corpus")
  for d in fuzz/corpus/"$t" fuzz/crashers/"$t"; do [ -d "$d" ] && dirs+=("$d"); done
  ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 \
    build-fuzz/fuzz/fuzz_"$t" "${dirs[@]}" \
      -max_total_time="$seconds" -rss_limit_mb=3072 -malloc_limit_mb=3072 -timeout=20 \
      -artifact_prefix="$work/" -print_final_stats=1 2>&1 | tail -n 12 | tee "$work/stats.txt"
done
