# The same frames on every processor, sourced by scripts/test after lib.sh:
# the core, embers-render and the core's tests cross-built for aarch64 and
# run under QEMU, and built on x86-64 with long double as double (so that
# nothing leans on the x87's 80-bit format). Each build's tests must pass
# and its embers-render must write the dev build's raw frames to the byte,
# for the samples and for a picture of 4680 points.

# A 320 x 200 BMP of 8 bits per pixel with no colour table whose first 4680
# pixels in the file (the bottom rows of the screen) are black.
write_points_picture() {
  {
    printf 'BM\x36\xFA\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00'                   # file header, pixels at 54
    printf '\x28\x00\x00\x00\x40\x01\x00\x00\xC8\x00\x00\x00\x01\x00\x08\x00'     # 40, 320, 200, 1 plane, 8 bits
    printf '\x00\x00\x00\x00\x00\xFA\x00\x00\x13\x0B\x00\x00\x13\x0B\x00\x00'     # no compression, 64000 bytes
    printf '\x00\x00\x00\x00\x00\x00\x00\x00'
    head -c 4680 /dev/zero
    head -c 59320 /dev/zero | tr '\0' '\1'
  } >"$1"
}

# same_raw_frames DESCRIPTION COMMAND...: COMMAND is an embers-render; its
# raw frames for each picture and seed must be those of the dev build's.
same_raw_frames() {
  local what="$1" picture seed expected got scratch
  shift
  scratch="$(mktemp -d)" || return 1
  write_points_picture "$scratch/points-4680.bmp"
  local failed=0
  for picture in "$root"/samples/*.bmp "$scratch/points-4680.bmp"; do
    for seed in 1 4242; do
      expected="$("$build_dir/app/embers-render" "$picture" --seed "$seed" -q --format raw -o - | sha256sum)"
      got="$("$@" "$picture" --seed "$seed" -q --format raw -o - | sha256sum)"
      if [ "$got" = "$expected" ]; then
        echo "same frames ($what): $(basename "$picture") seed $seed: ${got%% *}"
      else
        echo "DIFFERENT frames ($what): $(basename "$picture") seed $seed: ${got%% *}, not ${expected%% *}" >&2
        failed=1
      fi
    done
  done
  rm -rf "$scratch"
  return "$failed"
}

# Skipped, with the reason, where the arm64 packages cannot be installed
# beside what the machine has.
aarch64_suite() {
  install_packages aarch64 || return "$step_skipped"
  (cd "$root" && cmake --preset aarch64 && cmake --build --preset aarch64 -j "$(nproc)" &&
    ctest --preset aarch64 -j "$(nproc)") || return 1
  same_raw_frames aarch64 qemu-aarch64-static "$root/build-aarch64/app/embers-render"
}

long_double_64_suite() {
  (cd "$root" && cmake --preset long-double-64 && cmake --build --preset long-double-64 -j "$(nproc)" &&
    ctest --preset long-double-64 -j "$(nproc)") || return 1
  same_raw_frames "long double as double" "$root/build-ld64/app/embers-render"
}
