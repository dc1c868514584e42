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
BASE_PACKAGES := g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libpng-dev

# Extra test steps that the mk/ fragments append to.
TEST_STEPS :=

.PHONY: all deps build test unit-test demo clean format
all: build

deps:
	@$(ENSURE) $(BASE_PACKAGES)

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

unit-test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

-include $(sort $(wildcard mk/*.mk))

test: unit-test $(TEST_STEPS)

demo: build
	$(BUILD)/cli/quorvel --demo $(or $(DIR),out)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-*
