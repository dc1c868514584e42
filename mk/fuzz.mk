# SPDX-License-Identifier: BSD-2-Clause
# Fuzzing and the sanitizer build of the unit suite.
#   make fuzz                 each fuzz target for FUZZ_SECONDS (default 60), in
#                             FUZZ_JOBS processes (default: the cores, at most 8),
#                             one after the other; prints executions, exec/s and
#                             coverage per target and minimises the saved corpus
#                             (-merge=1) for the next run
#   make fuzz-smoke           each for FUZZ_SMOKE_SECONDS (default 10) in one
#                             process from the seeds alone; part of `make test`
#   make sanitize-test        the unit suite under ASan and UBSan; part of `make test`
FUZZ_BUILD ?= build-fuzz
ASAN_BUILD ?= build-asan
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 10
FUZZ_JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)
FUZZ_TARGETS ?= filter_frame fast_path filter_frame_large fast_path_large y4m_stream api_picture
FUZZ_PACKAGES := clang libclang-rt-14-dev
# Any report ends the process with a failure, leaks included.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
                 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: fuzz-build fuzz fuzz-smoke sanitize-test
TEST_STEPS += sanitize-test fuzz-smoke

fuzz-build: deps
	@$(ENSURE) $(FUZZ_PACKAGES)
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DQV_SANITIZE=ON -DQV_FUZZ=ON \
	  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target qv_fuzzers

fuzz: fuzz-build
	$(SANITIZER_ENV) fuzz/run-fuzzers $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_BUILD) $(FUZZ_TARGETS)

# Starts from the seeds alone, so that its time does not grow with what
# earlier runs collected.
fuzz-smoke: fuzz-build
	rm -rf $(FUZZ_BUILD)/fuzz-smoke-corpus
	$(SANITIZER_ENV) FUZZ_CORPUS=fuzz-smoke-corpus FUZZ_MERGE=0 \
	  fuzz/run-fuzzers $(FUZZ_SMOKE_SECONDS) 1 $(FUZZ_BUILD) $(FUZZ_TARGETS)

# -O1 with line tables builds in little more than half the time of -O2 -g and
# still names the line of every report; assertions stay on. GCC's flow
# analysis gives false maybe-uninitialized warnings on sanitized code (inside
# <regex>, for one); the ordinary build keeps the warning.
sanitize-test: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE= -DQV_SANITIZE=ON \
	  "-DCMAKE_CXX_FLAGS=-O1 -g1 -Wno-maybe-uninitialized"
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)
