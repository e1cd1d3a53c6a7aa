# Builds for 64-bit ARM Linux on an x86-64 Debian machine and runs the
# results, the tests among them, under QEMU's user-mode emulator:
#   cmake -S . -B build-aarch64 --toolchain cmake/aarch64-linux-gnu.cmake
# Debian: g++-aarch64-linux-gnu qemu-user-static, and the target's libraries
# as packages of the arm64 architecture (dpkg --add-architecture arm64):
# libgtest-dev:arm64 libpng-dev:arm64 libgif-dev:arm64 zlib1g-dev:arm64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The arm64 packages put their libraries and CMake files under
# /usr/lib/aarch64-linux-gnu, which CMake searches by the compiler's own
# architecture; the headers they share with the host's in /usr/include.
# pkg-config is pointed at the arm64 packages' files alone, so that it never
# offers the host's libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} /)

# The cross compiler's own runtime (libstdc++, libgcc) lies under
# /usr/aarch64-linux-gnu, where QEMU_LD_PREFIX has QEMU look first for the
# loader and libraries; the arm64 packages' ones it finds in /usr/lib as
# usual. Set in the environment rather than given as -L, it also reaches the
# programs that a test starts through the shell, which the kernel hands to
# QEMU where binfmt_misc has it registered (see below).
set(CMAKE_CROSSCOMPILING_EMULATOR env QEMU_LD_PREFIX=/usr/aarch64-linux-gnu qemu-aarch64-static)

# The tests that start embers-render through the shell need the kernel to
# hand aarch64 programs to QEMU. Debian registers it at boot where systemd
# runs; elsewhere, as root:
#   mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc  # if not mounted
#   cat /usr/lib/binfmt.d/qemu-aarch64.conf > /proc/sys/fs/binfmt_misc/register
