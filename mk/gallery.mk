# SPDX-License-Identifier: BSD-2-Clause
# The pictures of the manuals, into docs/gallery/:
#   make gallery           the pictures of docs/settings.md, made from clips
#                          scripts/gallery makes itself, through the command
#                          and ffmpeg
#   make editor-pictures   the filter's panels in docs/editors.md: Debian's
#                          Kdenlive and Shotcut under Xvfb, with the built
#                          module and the editors' descriptions staged in a
#                          private folder (nothing installed), opening
#                          projects that carry the filter. Not part of
#                          `make test`: a documentation target, and the
#                          editors are large.
GALLERY_DIR ?= docs/gallery
GALLERY_PACKAGES := ffmpeg
EDITOR_PICTURES_PACKAGES := $(addsuffix :$(NATIVE_ARCH),kdenlive shotcut) xvfb imagemagick \
  xdotool dbus-daemon ffmpeg tesseract-ocr

.PHONY: gallery editor-pictures
gallery: build
	@$(ENSURE) $(GALLERY_PACKAGES)
	scripts/gallery $(BUILD)/cli/quorvel $(GALLERY_DIR)

editor-pictures: build
	@$(ENSURE) $(EDITOR_PICTURES_PACKAGES)
	scripts/editor-pictures $(BUILD) $(GALLERY_DIR)
