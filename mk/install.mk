# SPDX-License-Identifier: BSD-2-Clause
# Installation of the command, the library, the host plug-ins and the docs,
# and the tests of what it lays out.
#   make install           installs under PREFIX (default /usr/local), in
#                          LIBDIR below it (default lib; lib/x86_64-linux-gnu
#                          for a multiarch tree), below DESTDIR when that is
#                          set; any of them may hold spaces: bin/quorvel,
#                          LIBDIR/libquorvel.so* and libquorvel.a,
#                          include/quorvel/quorvel.h, LIBDIR/pkgconfig/quorvel.pc,
#                          share/man/man1/quorvel.1, share/doc/quorvel/, the
#                          GStreamer plug-in and the MLT module (for PREFIX
#                          /usr where the system's GStreamer and MLT look,
#                          else LIBDIR/gstreamer-1.0, LIBDIR/mlt-7 and
#                          share/mlt-7), the Kdenlive and Shotcut descriptions
#   make uninstall         removes exactly what `make install` lays down for
#                          the same PREFIX, LIBDIR and DESTDIR, and the folders
#                          that leaves empty below PREFIX
#   make install-test      installs into stages in $(BUILD) (/usr/local, /opt,
#                          the multiarch /usr tree, /usr with plain lib, a
#                          prefix and a DESTDIR with a space), checks each
#                          tree, builds and runs a C program against one,
#                          shared and static, and checks that uninstall
#                          leaves nothing; part of `make test`
#   make symbols-test      the shared library exports exactly the functions the
#                          header declares, and the header compiles as C and C++;
#                          part of `make test`
#   make man-test          the manual page renders without a warning and documents
#                          every option, range and default of `quorvel --help`;
#                          part of `make test`
PREFIX ?= /usr/local
LIBDIR ?= lib
DESTDIR ?=
INSTALL_TEST_PACKAGES := gcc libc6-dev pkg-config binutils
MAN_TEST_PACKAGES := groff-base
INSTALL_STAGE := $(abspath $(BUILD))/install-stage
MULTIARCH := $(shell gcc -print-multiarch 2>/dev/null)
# Configures the build for the install's PREFIX and LIBDIR: the pkg-config
# file and the hosts' folders follow them.
INSTALL_CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(call shq,$(PREFIX)) \
  -DCMAKE_INSTALL_LIBDIR=$(call shq,$(LIBDIR)) >/dev/null

.PHONY: install uninstall install-test symbols-test man-test
TEST_STEPS += install-test symbols-test man-test

# A real install as root refreshes the loader's cache, without which the
# loader does not find a new library in /usr/local/lib.
install: build
	$(INSTALL_CONFIGURE)
	DESTDIR=$(call shq,$(DESTDIR)) cmake --install $(BUILD)
	@if [ -z $(call shq,$(DESTDIR)) ] && [ "$$(id -u)" -eq 0 ] && command -v ldconfig >/dev/null; then ldconfig; fi

uninstall: build
	$(INSTALL_CONFIGURE)
	scripts/uninstall $(BUILD) $(call shq,$(DESTDIR)) $(call shq,$(PREFIX))
	@if [ -z $(call shq,$(DESTDIR)) ] && [ "$$(id -u)" -eq 0 ] && command -v ldconfig >/dev/null; then ldconfig; fi

# Each layout is installed, checked, then uninstalled; the default prefix
# last, so that the build is left configured for it.
install-test: build
	@$(ENSURE) $(INSTALL_TEST_PACKAGES)
	rm -rf $(INSTALL_STAGE)
	$(MAKE) --no-print-directory install BUILD=$(BUILD) PREFIX=/opt/quorvel DESTDIR=$(INSTALL_STAGE)/other
	$(MAKE) --no-print-directory install BUILD=$(BUILD) PREFIX=/usr LIBDIR=lib/$(MULTIARCH) \
	  DESTDIR=$(INSTALL_STAGE)/multiarch
	$(MAKE) --no-print-directory install BUILD=$(BUILD) PREFIX=/usr LIBDIR=lib DESTDIR=$(INSTALL_STAGE)/usr-lib
	$(MAKE) --no-print-directory install BUILD=$(BUILD) PREFIX='/opt/q q' DESTDIR='$(INSTALL_STAGE)/with space'
	$(MAKE) --no-print-directory install BUILD=$(BUILD) PREFIX=/usr/local DESTDIR=$(INSTALL_STAGE)/default
	tests/packaging/install_test.sh $(INSTALL_STAGE) tests/api/installed_client.c $(MULTIARCH)
	$(MAKE) --no-print-directory uninstall BUILD=$(BUILD) PREFIX=/opt/quorvel DESTDIR=$(INSTALL_STAGE)/other
	$(MAKE) --no-print-directory uninstall BUILD=$(BUILD) PREFIX=/usr LIBDIR=lib/$(MULTIARCH) \
	  DESTDIR=$(INSTALL_STAGE)/multiarch
	$(MAKE) --no-print-directory uninstall BUILD=$(BUILD) PREFIX=/usr LIBDIR=lib DESTDIR=$(INSTALL_STAGE)/usr-lib
	$(MAKE) --no-print-directory uninstall BUILD=$(BUILD) PREFIX='/opt/q q' DESTDIR='$(INSTALL_STAGE)/with space'
	$(MAKE) --no-print-directory uninstall BUILD=$(BUILD) PREFIX=/usr/local DESTDIR=$(INSTALL_STAGE)/default
	tests/packaging/install_test.sh --uninstalled $(INSTALL_STAGE)

symbols-test: build
	@$(ENSURE) $(INSTALL_TEST_PACKAGES)
	tests/packaging/symbols_test.sh include/quorvel/quorvel.h $(BUILD)/lib/libquorvel.so \
	  $(BUILD)/lib/libquorvel.a

man-test: build
	@$(ENSURE) $(MAN_TEST_PACKAGES)
	tests/packaging/man_test.sh man/quorvel.1 $(BUILD)/cli/quorvel
