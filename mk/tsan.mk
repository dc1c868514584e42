# SPDX-License-Identifier: BSD-2-Clause
# Contexts on several threads at once under ThreadSanitizer: the library's
# concurrency tests, the thread pools' (with workers of their own and shared)
# and the command's frame pipeline (its runs of the command under process
# limits left out: they run the built command, not the pipeline in the
# test); part of `make test`.
TSAN_BUILD ?= build-tsan
TSAN_ENV := TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

.PHONY: tsan-test
TEST_STEPS += tsan-test

tsan-test: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE= -DQV_TSAN=ON \
	  "-DCMAKE_CXX_FLAGS=-O1 -g1 -Wno-maybe-uninitialized -Wno-tsan"
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target quorvel_api_tests quorvel_speed_tests \
	  quorvel_cli_tests quorvel_tests
	$(TSAN_ENV) $(TSAN_BUILD)/tests/api/quorvel_api_tests \
	  --gtest_filter='ConcurrentContexts.*:SharedThreads.ManyContexts*'
	$(TSAN_ENV) $(TSAN_BUILD)/tests/quorvel_tests --gtest_filter='SharedThreadPool.*'
	$(TSAN_ENV) $(TSAN_BUILD)/tests/speed/quorvel_speed_tests \
	  --gtest_filter='ThreadPool.*:FrameEquivalence.FramesOfChangingSize*'
	$(TSAN_ENV) $(TSAN_BUILD)/tests/cli/quorvel_cli_tests \
	  --gtest_filter='FramePipeline.*:-FramePipeline.TheCommandRuns*'
