# SPDX-License-Identifier: BSD-2-Clause
# Packages for users: Debian packages from debian/, and the Windows module
# as a zip.
#   make deb            builds the Debian packages quorvel, libquorvel1,
#                       libquorvel-dev, gstreamer1.0-quorvel, libmlt-quorvel,
#                       obs-quorvel and python3-quorvel
#                       with debhelper from a copy of the tree, into
#                       $(DEB_DIR), and runs lintian on them (an error fails);
#                       installs the packaging tools and the Build-Depends.
#                       Tests are left to `make test` (nocheck); DEB_CHECK=yes
#                       builds and runs them in the package build too
#   make package-test   installs those packages with apt-get as root, checks
#                       them from an empty environment (the element, the MLT
#                       filter, pkg-config and a C client, the command and its
#                       manual page, renders in gst-launch-1.0 and melt equal
#                       to the command's, the OBS module where libobs looks,
#                       `import quorvel` and numpy planes filtered as the
#                       command filters them), removes them and checks that
#                       nothing is left. Not part of `make test`: an element
#                       installed in the system's folder would be found by the
#                       host tests of the build tree
#   make dist-windows   $(DIST_DIR)/quorvel-VERSION-windows.zip: quorvel.auf
#                       from `make dll`, the licence and an install note
VERSION := $(shell sed -n 's/^project.quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
DEB_DIR ?= $(BUILD)/deb
DIST_DIR ?= $(BUILD)/dist
DEB_WORK := $(abspath $(BUILD))/deb-work
DEB_CHECK ?= no
DEB_TOOLS := debhelper devscripts lintian dpkg-dev
# No -dbgsym packages: the folder holds the seven packages alone.
ifeq ($(DEB_CHECK),yes)
DEB_OPTIONS := noddebs parallel=$(JOBS)
DEB_PROFILES :=
else
DEB_OPTIONS := nocheck noddebs parallel=$(JOBS)
DEB_PROFILES := nocheck
endif
PACKAGE_TEST_PACKAGES := $(addsuffix :$(NATIVE_ARCH),gstreamer1.0-tools gstreamer1.0-plugins-base melt) \
  ffmpeg gcc libc6-dev pkg-config binutils man-db dpkg-dev

.PHONY: deb package-test dist-windows

# The package is built from a copy of the tree's files (what git tracks and
# what it does not ignore), so that no build folder of the tree goes in and
# dpkg-buildpackage writes beside the copy, not beside the tree.
deb:
	@$(ENSURE) $(DEB_TOOLS)
	@dpkg-checkbuilddeps $(if $(DEB_PROFILES),-P $(DEB_PROFILES)) 2>/dev/null || { \
	  sudo=; [ "$$(id -u)" -eq 0 ] || sudo=sudo; \
	  $$sudo apt-get update -q >&2; \
	  DEBIAN_FRONTEND=noninteractive $$sudo apt-get build-dep -y -q \
	    $(if $(DEB_PROFILES),-P $(DEB_PROFILES)) ./ >&2; }
	rm -rf $(DEB_WORK) $(DEB_DIR)
	mkdir -p $(DEB_WORK)/quorvel-$(VERSION) $(DEB_DIR)
	if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then \
	  git ls-files -z --cached --others --exclude-standard | \
	    xargs -0 sh -c 'for f; do [ -e "$$f" ] && printf "%s\0" "$$f"; done' sh | \
	    tar --null -T - -cf - | tar -xf - -C $(DEB_WORK)/quorvel-$(VERSION); \
	else \
	  tar --exclude='./build*' --exclude=./out -cf - . | tar -xf - -C $(DEB_WORK)/quorvel-$(VERSION); \
	fi
	cd $(DEB_WORK)/quorvel-$(VERSION) && \
	  DEB_BUILD_OPTIONS='$(DEB_OPTIONS)' DEB_BUILD_PROFILES='$(DEB_PROFILES)' \
	  dpkg-buildpackage -us -uc
	lintian --fail-on error $(DEB_WORK)/quorvel_$(VERSION)_*.changes
	cp $(DEB_WORK)/*.deb $(DEB_DIR)/
	@echo "deb: the packages are in $(DEB_DIR):"; ls -1 $(DEB_DIR)

package-test: deb build
	@$(ENSURE) $(PACKAGE_TEST_PACKAGES)
	tests/packaging/package_test.sh $(DEB_DIR) $(BUILD)/tests/support/quorvel_run_outside \
	  tests/api/installed_client.c

WIN_DIST := quorvel-$(VERSION)-windows
dist-windows: dll
	@$(ENSURE) zip
	rm -rf $(DIST_DIR)/$(WIN_DIST) $(DIST_DIR)/$(WIN_DIST).zip
	mkdir -p $(DIST_DIR)/$(WIN_DIST)
	cp $(WIN_BUILD)/quorvel.auf $(DIST_DIR)/$(WIN_DIST)/
	sed 's/$$/\r/' LICENSE > $(DIST_DIR)/$(WIN_DIST)/LICENSE.txt
	sed 's/$$/\r/' win/INSTALL.txt > $(DIST_DIR)/$(WIN_DIST)/INSTALL.txt
	cd $(DIST_DIR) && zip -q -X -r $(WIN_DIST).zip $(WIN_DIST)
	@echo "dist-windows: $(DIST_DIR)/$(WIN_DIST).zip"; unzip -l $(DIST_DIR)/$(WIN_DIST).zip
