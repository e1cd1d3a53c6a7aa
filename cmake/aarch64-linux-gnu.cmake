# Builds for 64-bit ARM Linux on an x86-64 Debian machine and runs the
# results, the tests among them, under QEMU's user-mode emulator:
#   cmake -S . -B build-aarch64 --toolchain cmake/aarch64-linux-gnu.cmake
# The compiler is clang, which targets any processor, linking with lld
# against Debian's arm64 packages installed beside the host's through
# multiarch (dpkg --add-architecture arm64): libc6-dev:arm64,
# libstdc++-12-dev:arm64, libgcc-12-dev:arm64, libgtest-dev:arm64,
# libpng-dev:arm64, libgif-dev:arm64, zlib1g-dev:arm64 (scripts/deps/aarch64.txt).
# GCC's cross compiler (g++-aarch64-linux-gnu) is not needed: on Debian 12
# it conflicts with gcc-multilib, and these packages conflict with nothing.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_EXE_LINKER_FLAGS_INIT -fuse-ld=lld)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -fuse-ld=lld)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -fuse-ld=lld)

# The arm64 packages put their libraries and CMake files under
# /usr/lib/aarch64-linux-gnu, which CMake searches by the target's
# architecture; the headers they share with the host's in /usr/include.
# pkg-config is pointed at the arm64 packages' files alone, so that it never
# offers the host's libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} /)

# The programs ask for the arm64 loader, /lib/ld-linux-aarch64.so.1, which
# libc6:arm64 installs, and it finds the arm64 libraries where multiarch puts
# them: QEMU runs them as they are.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)

# The tests that start embers-render through the shell need the kernel to
# hand aarch64 programs to QEMU. Debian registers it at boot where systemd
# runs; elsewhere, as root:
#   mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc  # if not mounted
#   cat /usr/lib/binfmt.d/qemu-aarch64.conf > /proc/sys/fs/binfmt_misc/register
