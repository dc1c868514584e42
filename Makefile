# SPDX-License-Identifier: BSD-2-Clause
# Front door: `make demo` runs the command on its built-in sample clip,
# `make test` runs every test. Both install the Debian packages they need.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
ENSURE := scripts/ensure-packages
# Packages of the machine's own architecture: $(addsuffix :$(NATIVE_ARCH),...).
# A machine that holds only another architecture's copy of a package (the
# i386 ones that come with Wine) must still get the native one.
NATIVE_ARCH := $(shell dpkg --print-architecture 2>/dev/null)
# BUILD_TESTING=OFF (CMake's switch) builds the products alone, and needs
# none of the test packages. Not given, it stays what the build folder was
# configured with (ON for a new one).
ifeq ($(origin BUILD_TESTING),undefined)
BUILD_TESTING := $(or $(shell sed -n 's/^BUILD_TESTING:BOOL=//p' $(BUILD)/CMakeCache.txt 2>/dev/null),ON)
endif
TESTING_OFF := $(filter OFF off 0 NO no FALSE false,$(BUILD_TESTING))
PRODUCT_PACKAGES := g++ cmake make pkg-config libpng-dev
TESTING_PACKAGES := libgtest-dev libgmock-dev libbenchmark-dev
BASE_PACKAGES := $(PRODUCT_PACKAGES) $(if $(TESTING_OFF),,$(TESTING_PACKAGES))
# Shell quoting of a make value that may hold spaces: $(call shq,$(VAR)).
shq = '$(subst ','\'',$(1))'

# Extra test steps that the mk/ fragments append to.
TEST_STEPS :=

.PHONY: all deps build test unit-test demo clean format
all: build

deps:
	@$(ENSURE) $(BASE_PACKAGES)

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DBUILD_TESTING=$(BUILD_TESTING)
	cmake --build $(BUILD) -j $(JOBS)

# The host programs' tests (label host) are their own steps: gst-test, mlt-test.
unit-test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE host

-include $(sort $(wildcard mk/*.mk))

test: unit-test $(TEST_STEPS)

demo: build
	$(BUILD)/cli/quorvel --demo $(or $(DIR),out)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-*
