# The web page, sourced by scripts/web and scripts/test after lib.sh: the
# site built by emscripten (the web preset) into build-web/site/, and its
# tests (after scripts/web --build, as the README says to build it): the core's, the palette's, the conversion's and the page's own C++ under
# node, then the page in headless Chromium against the native programs of
# the dev build, and the site's figures (size and speed) for the log.
site_dir="$root/build-web/site"

# npm comes with Node.js from some sources, whose nodejs package Debian's
# npm conflicts with; Debian's is installed only where there is no npm.
ensure_npm() {
  command -v npm >/dev/null || apt_install npm
}

# The site's build takes the page's video muxer from npm.
build_site() {
  ensure_npm || return 1
  (cd "$root" && cmake --preset web >/dev/null && cmake --build --preset web -j "$(nproc)")
}

# npm ci installs exactly what web/test/package-lock.json pins.
browser_test_packages() {
  ensure_npm || return 1
  (cd "$root/web/test" && npm ci --no-audit --no-fund)
}

web_suite() {
  "$root/scripts/web" --build || return 1
  (cd "$root" && ctest --preset web -j "$(nproc)") || return 1
  browser_test_packages || return 1
  (cd "$root/web/test" && EMBERS_SITE="$site_dir" EMBERS_BUILD="$build_dir" node --test ./*.test.mjs) || return 1
  (cd "$root/web/test" && EMBERS_SITE="$site_dir" node measure.mjs)
}
