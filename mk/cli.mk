# SPDX-License-Identifier: BSD-2-Clause
# The quorvel command. Its tests run it beside Debian's ffmpeg (a real peer
# for Y4M), GNU parallel (the segment recipe) and strace (the output is synced
# before its rename), which a fresh machine lacks.
CLI_TEST_PACKAGES := ffmpeg parallel libpng-dev zlib1g-dev strace

.PHONY: cli-deps
cli-deps:
	@$(ENSURE) $(CLI_TEST_PACKAGES)

unit-test: cli-deps
sanitize-test: cli-deps
