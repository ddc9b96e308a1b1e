# Quick start: `make demo` installs the package into a project-local library
# and runs a first estimate; `make test` installs it and runs every test.
# Both first install what they need and R does not ship (knitr and markdown
# for the vignette, testthat for the tests) into that library.
R       ?= R
RSCRIPT ?= Rscript
LIB     := $(CURDIR)/.lib
BUILD   := $(CURDIR)/.build
SAN     := $(CURDIR)/.san
PROBE   := tests/probe/chart_probe.so
DPROBE  := tests/probe/draw_probe.so
GPROBE  := tests/probe/guard_probe.so
LIBS    := R_LIBS="$(LIB)$${R_LIBS:+:$$R_LIBS}"
RUN     := $(LIBS) $(RSCRIPT) --vanilla

VERSION := $(shell sed -n 's/^Version:[[:space:]]*//p' DESCRIPTION)
TARBALL := $(BUILD)/dorvik_$(VERSION).tar.gz
# The installed package's mark: make installs again only when a source of
# the package is newer. What goes into the tarball: the package's sources
# (PKG_SRC) and its tests; the installed package does not depend on the
# tests, which make test runs from tests/testthat here.
STAMP   := $(LIB)/dorvik/DESCRIPTION
PKG_SRC := DESCRIPTION NAMESPACE $(wildcard NEWS.md .Rbuildignore) \
           $(shell find R man src vignettes inst -type f ! -name '*.o' ! -name '*.so' ! -name '*.d' \
                     ! -name '*.dll' ! -name '*~' 2>/dev/null)
TEST_SRC := $(shell find tests -type f ! -name '*.o' ! -name '*.so' ! -name '*~' \
                     ! -name 'Rplots*.pdf' 2>/dev/null)

.PHONY: all tarball install demo test probe check sanitize clean suggests testthat site site-check pkgdown
all: install

# The tarball (R CMD build, with the vignettes) in .build/. install, check
# and sanitize all take it; it is built again only when a source is newer,
# so `make test check sanitize` (what CI runs) builds it once for the three
# and `make test` after `make demo` builds nothing. suggests is only an
# order-only prerequisite: what it installs does not make the tarball stale.
tarball: $(TARBALL)
$(TARBALL): $(PKG_SRC) $(TEST_SRC) | suggests
	@mkdir -p "$(BUILD)"
	rm -f "$(BUILD)"/dorvik_*.tar.gz
	cd "$(BUILD)" && $(LIBS) $(R) CMD build --no-manual "$(CURDIR)" >build.log 2>&1 || { cat build.log; exit 1; }

# Installed from the built tarball, so that the vignette is built and found
# by vignette() like that of any installed package. A change to the tests
# alone installs nothing again.
install: $(STAMP)
$(STAMP): $(PKG_SRC) | suggests
	@$(MAKE) --no-print-directory tarball
	@mkdir -p "$(LIB)"
	$(R) CMD INSTALL --no-multiarch --library="$(LIB)" "$(TARBALL)"
	@touch "$@"

demo: install
	$(RUN) tools/demo.R

# Test-only builds of the chart, of the draws and of the engine's routine
# guard, so the tests can drive them directly without adding a symbol to
# the package library. The object is removed first: R CMD SHLIB does not
# see the included sources change.
probe: $(PROBE) $(DPROBE) $(GPROBE)
$(PROBE): tests/probe/chart_probe.cpp src/chart/category_cusum.cpp src/chart/category_cusum.h
	cd tests/probe && rm -f chart_probe.o && PKG_CXXFLAGS=-std=c++17 $(R) CMD SHLIB -o chart_probe.so chart_probe.cpp
$(DPROBE): tests/probe/draw_probe.cpp src/simulation/draws.cpp src/simulation/draws.h
	cd tests/probe && rm -f draw_probe.o && PKG_CXXFLAGS=-std=c++17 $(R) CMD SHLIB -o draw_probe.so draw_probe.cpp
$(GPROBE): tests/probe/guard_probe.cpp src/glue/guard.h src/core/caught.h src/core/caught.cpp
	cd tests/probe && rm -f guard_probe.o && PKG_CXXFLAGS=-std=c++17 $(R) CMD SHLIB -o guard_probe.so guard_probe.cpp

# The layers of R/ first (no upward call, no files calling each other
# round): a finding fails the run before the suite starts.
test: install probe | testthat
	$(RSCRIPT) --vanilla tools/layers.R
	$(RUN) tools/run-tests.R

# knitr and markdown (for the vignette), and testthat (for the tests),
# into the project library where R does not have them (from R's
# configured repositories, so not with --vanilla).
suggests:
	@$(LIBS) $(RSCRIPT) tools/install-suggests.R "$(LIB)" knitr markdown
testthat:
	@$(LIBS) $(RSCRIPT) tools/install-suggests.R "$(LIB)" testthat

# R CMD check --as-cran --no-manual of the tarball, its log in check.log;
# an ERROR or a WARNING fails it (tools/check.sh says how it deals with a
# missing qpdf and a machine without a network). CHECK_ARGS: further options
# of R CMD check (CI gives --no-tests: it has just run the whole suite).
CHECK_ARGS ?=
check: $(TARBALL) | testthat
	$(LIBS) R="$(R)" bash tools/check.sh "$(TARBALL)" $(CHECK_ARGS)

# The tarball built with -fsanitize=address,undefined into .san/lib, and the
# whole suite run on it with the sanitizer runtime preloaded into R; a
# failed test or any sanitizer report fails it (tools/sanitize.sh).
sanitize: $(TARBALL) | testthat
	$(LIBS) R="$(R)" RSCRIPT="$(RSCRIPT)" bash tools/sanitize.sh "$(SAN)" "$(TARBALL)"

# The website (pkgdown) in .site/: the README as its home page, the help
# pages grouped by task, the vignettes as articles, NEWS.md
# (tools/site.R). pkgdown comes from the system's R library where it is
# there (Debian: apt-get install r-cran-pkgdown, as .ci/run does), else
# from R's configured repository into .lib/; it needs pandoc.
# site-check opens the pages in headless Chromium and fails on a missing
# page, a broken internal link, an example that errors or an image that
# does not load; its screenshots go to .site-check/ (tools/site-check.R).
site: install | pkgdown
	rm -rf "$(CURDIR)/.site"
	$(RUN) tools/site.R "$(CURDIR)/.site"
site-check: site
	$(RUN) tools/site-check.R "$(CURDIR)/.site" "$(CURDIR)/.site-check"
pkgdown:
	@$(LIBS) $(RSCRIPT) tools/install-suggests.R "$(LIB)" pkgdown httpuv

clean:
	rm -rf "$(LIB)" "$(BUILD)" "$(SAN)" .site .site-check dorvik.Rcheck dorvik_*.tar.gz check.log
	find src tests/probe bench -name '*.o' -o -name '*.so' -o -name '*.d' | xargs rm -f
