# Installation of the command and the library, and the tests of what it lays out.
#   make install           installs under PREFIX (default /usr/local), below
#                          DESTDIR when that is set: bin/quorvel, lib/libquorvel.so*
#                          and libquorvel.a, include/quorvel/quorvel.h,
#                          lib/pkgconfig/quorvel.pc, share/man/man1/quorvel.1
#   make install-test      installs into a stage in $(BUILD) and builds and runs a
#                          C program against it, shared and static; part of `make test`
#   make symbols-test      the shared library exports exactly the functions the
#                          header declares, and the header compiles as C and C++;
#                          part of `make test`
#   make man-test          the manual page renders without a warning and documents
#                          every option, range and default of `quorvel --help`;
#                          part of `make test`
PREFIX ?= /usr/local
DESTDIR ?=
INSTALL_TEST_PACKAGES := gcc libc6-dev pkg-config binutils
MAN_TEST_PACKAGES := groff-base
INSTALL_STAGE := $(abspath $(BUILD))/install-stage

.PHONY: install install-test symbols-test man-test
TEST_STEPS += install-test symbols-test man-test

# The pkg-config file is written at configure time with the install prefix:
# configuring again with PREFIX keeps it in step with where the files go.
# A real install as root refreshes the loader's cache, without which the
# loader does not find a new library in /usr/local/lib.
install: build
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	DESTDIR='$(DESTDIR)' cmake --install $(BUILD) --prefix $(PREFIX)
	@if [ -z '$(DESTDIR)' ] && [ "$$(id -u)" -eq 0 ] && command -v ldconfig >/dev/null; then ldconfig; fi

# A second prefix first, to show that the pkg-config file follows PREFIX;
# the default one last, so that the build is left configured for it.
install-test: build
	@$(ENSURE) $(INSTALL_TEST_PACKAGES)
	rm -rf $(INSTALL_STAGE)
	$(MAKE) --no-print-directory install BUILD=$(BUILD) PREFIX=/opt/quorvel DESTDIR=$(INSTALL_STAGE)/other
	$(MAKE) --no-print-directory install BUILD=$(BUILD) PREFIX=/usr/local DESTDIR=$(INSTALL_STAGE)/default
	tests/packaging/install_test.sh $(INSTALL_STAGE) tests/api/installed_client.c

symbols-test: build
	@$(ENSURE) $(INSTALL_TEST_PACKAGES)
	tests/packaging/symbols_test.sh include/quorvel/quorvel.h $(BUILD)/lib/libquorvel.so \
	  $(BUILD)/lib/libquorvel.a

man-test: build
	@$(ENSURE) $(MAN_TEST_PACKAGES)
	tests/packaging/man_test.sh man/quorvel.1 $(BUILD)/cli/quorvel
