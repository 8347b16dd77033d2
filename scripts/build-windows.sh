#!/usr/bin/env bash
# Cross-builds Boardlift for 64-bit Windows with Debian's mingw-w64 and lays out
# dist/windows/Boardlift/ (Boardlift.exe, the Qt and runtime DLLs, fonts/, assets/, extension/)
# and its zip, dist/windows/Boardlift.zip.
#
# The libraries come from Debian's own source packages (qt6-base at the host Qt's version, curl,
# brotli; zlib from libz-mingw-w64-dev, GoogleTest from /usr/src/googletest) and are built once into a cache folder
# outside the checkout ($BOARDLIFT_WINDOWS_CACHE, default /var/cache/boardlift-windows). Each
# library's build is keyed by a hash of its own recipe below, so later runs reuse it and a changed
# recipe rebuilds only that library.
#
#   scripts/build-windows.sh          libraries (when missing), then Boardlift, its tests and dist/
#   scripts/build-windows.sh deps     the libraries only
#   scripts/build-windows.sh prefixes the two library prefixes (Qt, the others) it uses
#
# Environment: WINDOWS_JOBS (compile jobs, default at most 8), WINDOWS_BUILD_DIR (default
# build-windows/), BOARDLIFT_WINDOWS_CACHE, BOARDLIFT_WERROR (ON: a compiler warning in
# Boardlift's own code fails its build; the libraries build as they are).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
what="${1:-all}"

jobs="${WINDOWS_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}"
# the small libraries build beside Qt, with fewer jobs
small_jobs=$(( jobs > 4 ? 4 : jobs ))
cache="${BOARDLIFT_WINDOWS_CACHE:-/var/cache/boardlift-windows}"
if ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; then
  cache="${XDG_CACHE_HOME:-$HOME/.cache}/boardlift-windows"
  mkdir -p "$cache"
fi
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
mingw=x86_64-w64-mingw32
host_qt_version="$(dpkg-query -W -f='${Version}' qt6-base-dev)"

logs="$cache/logs"
mkdir -p "$logs" "$cache/src"

now() { date +%s; }
elapsed() { local s=$(( $(now) - $1 )); printf '%dm%02ds' $((s / 60)) $((s % 60)); }

# --- recipes -------------------------------------------------------------------------------

# The Debian mirror this machine uses, for the deb-src lines of our own sources file.
debian_mirror() {
  local uri
  uri="$(grep -hsE '^(URIs:|deb )' /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list \
         | grep -v security | grep -oE 'https?://[^ ]+' | head -n1 || true)"
  echo "${uri:-http://deb.debian.org/debian}"
}

# apt-get with its own source list, lists and cache under $cache/apt: the machine's lists stay
# as they are.
apt_src() {
  local a="$cache/apt"
  apt-get -o Dir::Etc::SourceList="$a/sources.list" -o Dir::Etc::SourceParts="$a/sources.list.d" \
          -o Dir::State::Lists="$a/lists" -o Dir::Cache="$a/cache" \
          -o APT::Sandbox::User=root "$@"
}

apt_src_ready=0
apt_src_update() {
  [ "$apt_src_ready" = 1 ] && return 0
  local a="$cache/apt" mirror codename
  mirror="$(debian_mirror)"
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
  mkdir -p "$a/sources.list.d" "$a/lists/partial" "$a/cache/archives/partial"
  {
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $codename main"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $codename-updates main"
  } >"$a/sources.list"
  apt_src update -qq
  apt_src_ready=1
}

# Unpacks Debian's source package $1 (optionally at version $2) under $cache/src and prints
# the unpacked folder.
debian_source() {
  local pkg="$1" version="${2:-}" dir="$cache/src/$1"
  if [ ! -f "$dir/.unpacked" ]; then
    apt_src_update >&2
    rm -rf "$dir" && mkdir -p "$dir"
    ( cd "$dir" && apt_src source -qq "${pkg}${version:+=$version}" >"$logs/source-$pkg.log" 2>&1 ) || {
      cat "$logs/source-$pkg.log" >&2; return 1; }
    touch "$dir/.unpacked"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1
}

# cmake for a library installed into $prefix (the group being built).
cross_cmake() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "$@"
}

# Qt 6 base: Core, Gui, Widgets, Network, the windows platform plugin, Schannel TLS, the bundled
# third-party libraries; nothing else. Debian's +dfsg tarball lacks the tablet (wintab) headers.
# PCRE2 without its JIT: with JIT, every thread that matches a regular expression leaves a
# thread_local JIT stack whose destructor runs after mingw-w64 has freed the thread's storage,
# and the program crashes when such a thread ends (the bridge serves each request on a thread).
build_qt() {
  local src b="$cache/build/qtbase"
  src="$(debian_source qt6-base "$host_qt_version")"
  rm -rf "$b"
  # Qt sees none of the other libraries (it has its own zlib and needs no Brotli)
  export BOARDLIFT_WINDOWS_PREFIX="$prefix"
  cross_cmake -S "$src" -B "$b" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DCMAKE_C_FLAGS=-DPCRE2_DISABLE_JIT \
    -DFEATURE_tabletevent=OFF -DINPUT_opengl=no -DINPUT_openssl=no -DFEATURE_schannel=ON \
    -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF -DFEATURE_testlib=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_jpeg=OFF -DFEATURE_brotli=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
  cmake --build "$b" --parallel "$jobs"
  cmake --install "$b"
  rm -rf "$b"
}

build_brotli() {
  local src b="$cache/build/brotli"
  src="$(debian_source brotli)"
  rm -rf "$b"
  cross_cmake -S "$src" -B "$b" -DBROTLI_DISABLE_TESTS=ON
  cmake --build "$b" --parallel "$small_jobs"
  cmake --install "$b"
  rm -rf "$b"
}

# libcurl with Schannel (and so the Windows certificate store), SSPI, zlib (Debian's
# libz-mingw-w64-dev) and Brotli.
build_curl() {
  local src b="$cache/build/curl"
  src="$(debian_source curl)"
  rm -rf "$b"
  cross_cmake -S "$src" -B "$b" -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_WINDOWS_SSPI=ON -DCURL_USE_LIBSSH2=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_USE_LIBPSL=OFF -DENABLE_UNICODE=ON \
    -DCURL_ZLIB=ON -DCURL_BROTLI=ON -DCURL_ZSTD=OFF -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON \
    -DBROTLI_INCLUDE_DIR="$prefix/include"
  cmake --build "$b" --parallel "$small_jobs"
  cmake --install "$b"
  rm -rf "$b"
}

build_gtest() {
  local b="$cache/build/googletest"
  rm -rf "$b"
  cross_cmake -S /usr/src/googletest -B "$b" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
  cmake --build "$b" --parallel "$small_jobs"
  cmake --install "$b"
  rm -rf "$b"
}

# Header-only pieces from Debian's packages: Boost (Beast, Asio and what they use), nlohmann-json.
build_headers() {
  mkdir -p "$prefix/include" "$prefix/lib/cmake"
  ln -sfn /usr/include/boost "$prefix/include/boost"
  rm -rf "$prefix/include/nlohmann" "$prefix/lib/cmake/nlohmann_json"
  cp -r /usr/include/nlohmann "$prefix/include/nlohmann"
  mkdir -p "$prefix/lib/cmake/nlohmann_json"
  cat >"$prefix/lib/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" <<'CMAKE'
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
get_filename_component(_nlohmann_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${_nlohmann_prefix}/include")
CMAKE
  cp /usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake "$prefix/lib/cmake/nlohmann_json/"
}

# Everything a recipe depends on besides its own text: the toolchain and the host's versions.
recipe_inputs() {
  cat "$toolchain"
  echo "$host_qt_version"
  dpkg-query -W -f='${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  declare -f debian_mirror apt_src apt_src_update debian_source cross_cmake
}

# The prefix of a group of recipes: named by a hash of their text, so that a changed recipe
# builds a new prefix (the older one is removed).
group_prefix() {
  local group="$1" hash
  shift
  hash="$( { recipe_inputs; declare -f "${@/#/build_}"; } | sha256sum | cut -c1-16)"
  echo "$cache/$group-$hash"
}

# Runs the recipes $2... into the prefix of group $1 unless its stamp is there; the output goes
# to a log, shown when it fails.
build_group() {
  local group="$1" prefix t name rc
  shift
  prefix="$(group_prefix "$group" "$@")"
  if [ -f "$prefix/.complete" ]; then
    echo "windows: $group cached ($prefix)"
    return 0
  fi
  mkdir -p "$prefix"
  for name in "$@"; do
    t="$(now)"
    echo "windows: building $name (log: $logs/$name.log)"
    # a subshell of its own, so that the recipe stops at its first failing command
    set +e
    ( set -e; "build_$name" ) >"$logs/$name.log" 2>&1
    rc=$?
    set -e
    if [ "$rc" != 0 ]; then
      echo "windows: $name FAILED after $(elapsed "$t"); the end of its log:"
      tail -n 60 "$logs/$name.log"
      return 1
    fi
    echo "windows: $name built in $(elapsed "$t")"
  done
  touch "$prefix/.complete"
  # the prefixes of older recipes are of no further use
  find "$cache" -mindepth 1 -maxdepth 1 -name "$group-*" ! -path "$prefix" -exec rm -rf {} +
}

qt_recipes=(qt)
lib_recipes=(headers brotli curl gtest)
qt_prefix="$(group_prefix qt "${qt_recipes[@]}")"
libs_prefix="$(group_prefix libs "${lib_recipes[@]}")"
# the toolchain file searches both
export BOARDLIFT_WINDOWS_PREFIX="$qt_prefix;$libs_prefix"
if [ "$what" = prefixes ]; then
  echo "$qt_prefix"
  echo "$libs_prefix"
  exit 0
fi

# the packages (mingw-w64, its zlib, dpkg-dev, zip) and the fonts that ship beside the program
bash "$root/scripts/setup.sh"

exec 9>"$cache/.lock"
flock 9

build_deps() {
  local t qt_pid status=0
  t="$(now)"
  # Fetch every missing source first (one apt update), then build Qt, the long one, beside the
  # small ones.
  if [ ! -f "$qt_prefix/.complete" ]; then debian_source qt6-base "$host_qt_version" >/dev/null; fi
  if [ ! -f "$libs_prefix/.complete" ]; then
    for p in brotli curl; do debian_source "$p" >/dev/null; done
  fi
  build_group qt "${qt_recipes[@]}" & qt_pid=$!
  build_group libs "${lib_recipes[@]}" || status=1
  wait "$qt_pid" || status=1
  [ "$status" = 0 ] || return 1
  echo "windows: libraries ready in $(elapsed "$t")"
}

# The folders a Windows program of ours finds its DLLs in.
dll_dirs=("$qt_prefix/bin" "$libs_prefix/bin" "/usr/lib/gcc/$mingw/12-posix" "/usr/$mingw/lib")

# The DLLs that the PE files $@ import, directly or through one another, that come from
# dll_dirs (Windows' own DLLs are not among them).
needed_dlls() {
  local -A seen=()
  local queue=("$@") f dll d
  while [ ${#queue[@]} -gt 0 ]; do
    f="${queue[0]}"
    queue=("${queue[@]:1}")
    while read -r dll; do
      [ -n "$dll" ] && [ -z "${seen[$dll]:-}" ] || continue
      seen[$dll]=1
      for d in "${dll_dirs[@]}"; do
        if [ -f "$d/$dll" ]; then
          echo "$d/$dll"
          queue+=("$d/$dll")
          break
        fi
      done
    done < <("$mingw-objdump" -p "$f" | sed -n 's/^\s*DLL Name: //p')
  done
}

# Boardlift and its tests, cross-built against the cached libraries.
build_program() {
  local t launcher=()
  t="$(now)"
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  # pkg-config looks in the cross-built prefix only, never at the host's libraries
  export PKG_CONFIG_LIBDIR="$libs_prefix/lib/pkgconfig" PKG_CONFIG_PATH=""
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_PREFIX_PATH="$qt_prefix;$libs_prefix" \
        -DBOARDLIFT_TESTS="${WINDOWS_TESTS:-ON}" -DBOARDLIFT_BENCH=OFF "${launcher[@]}" \
        -DCMAKE_COMPILE_WARNING_AS_ERROR="${BOARDLIFT_WERROR:-OFF}" \
        -DBOARDLIFT_TEST_DIRS="tests/support;tests/platform;tests/video_dl;tests/browsers;tests/bridge;tests/tools;tests/app/folder" \
        >/dev/null
  if ! cmake --build "$build" --parallel "$jobs" >"$build/build.log" 2>&1; then
    echo "windows: the build of Boardlift FAILED after $(elapsed "$t"):"
    grep -E "error|FAILED" "$build/build.log" | head -40
    echo "  (whole log: $build/build.log)"
    return 1
  fi
  echo "windows: Boardlift and its tests built in $(elapsed "$t") ($build)"
}

# dist/windows/Boardlift/: the program, the Qt plugins it loads, every DLL they need, the
# shipped data; then its zip.
lay_out_dist() {
  local exe="$build/bin/Boardlift.exe" dist="$root/dist/windows/Boardlift" p
  if [ ! -f "$exe" ]; then
    echo "windows: $exe is not built (the program has no executable yet); no dist folder"
    return 0
  fi
  rm -rf "$dist" "$dist.zip"
  mkdir -p "$dist"
  cp "$exe" "$dist/"
  for p in platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qico.dll \
           tls/qschannelbackend.dll; do
    mkdir -p "$dist/$(dirname "$p")"
    cp "$qt_prefix/plugins/$p" "$dist/$p"
  done
  mapfile -t dlls < <(needed_dlls "$dist/Boardlift.exe" "$dist"/*/*.dll | sort -u)
  cp "${dlls[@]}" "$dist/"
  # fonts/, assets/, extension/ by the same rules as the build tree's copy
  cmake -DSRC="$root" -DDST="$dist" -P "$root/cmake/BoardliftShipData.cmake"
  find "$dist" -name '*.dll' -o -name '*.exe' | xargs "$mingw-strip" --strip-unneeded
  ( cd "$(dirname "$dist")" && rm -f Boardlift.zip && zip -qr Boardlift.zip Boardlift )
  echo "windows: $dist: $(du -sh "$dist" | cut -f1), Boardlift.zip $(du -h "$dist.zip" | cut -f1)"
}

if [ "$what" = deps ]; then
  build_deps
  exit 0
fi
total="$(now)"
build_deps
build="${WINDOWS_BUILD_DIR:-$root/build-windows}"
build_program
lay_out_dist
echo "windows: done in $(elapsed "$total")"
