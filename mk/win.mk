# SPDX-License-Identifier: BSD-2-Clause
# The Windows module quorvel.auf: cross-built with Debian's MinGW-w64 (POSIX
# threads) and tested under Wine against the native build.
#   make dll        builds $(WIN_BUILD)/quorvel.auf and the Windows test host
#   make win-test   runs the module's tests under Wine; part of `make test`
WIN_BUILD ?= build-win
WIN_PACKAGES := g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
WINE_PACKAGES := wine wine32:i386

.PHONY: dll win-test
TEST_STEPS += win-test

dll: deps
	@$(ENSURE) $(WIN_PACKAGES)
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/win/mingw-i686.cmake \
	  -DQV_WINDOWS_MODULE=ON $(CMAKE_FLAGS)
	cmake --build $(WIN_BUILD) -j $(JOBS)

# The comparison program is native: it comes from the native build.
win-test: build dll
	@$(ENSURE) $(WINE_PACKAGES)
	cmake -S . -B $(WIN_BUILD) -DQV_NATIVE_WINE_TESTS=$(abspath $(BUILD))/win/quorvel_wine_tests
	cd $(WIN_BUILD)/win && ctest --output-on-failure -j $(JOBS)
