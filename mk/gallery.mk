# SPDX-License-Identifier: BSD-2-Clause
# The pictures of docs/settings.md, made from clips scripts/gallery makes
# itself, through the command and ffmpeg: make gallery writes docs/gallery/.
GALLERY_DIR ?= docs/gallery
GALLERY_PACKAGES := ffmpeg

.PHONY: gallery
gallery: build
	@$(ENSURE) $(GALLERY_PACKAGES)
	scripts/gallery $(BUILD)/cli/quorvel $(GALLERY_DIR)
