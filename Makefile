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
LIBS    := R_LIBS="$(LIB)$${R_LIBS:+:$$R_LIBS}"
RUN     := $(LIBS) $(RSCRIPT) --vanilla

.PHONY: all tarball install demo test probe check sanitize clean suggests testthat
all: install

# The tarball (R CMD build, with the vignettes) in .build/. install, check
# and sanitize all take it, and make builds it once per run: `make test
# check sanitize` (what CI runs) builds it once for the three.
tarball: suggests
	@mkdir -p "$(BUILD)"
	rm -f "$(BUILD)"/dorvik_*.tar.gz
	cd "$(BUILD)" && $(LIBS) $(R) CMD build --no-manual "$(CURDIR)" >build.log 2>&1 || { cat build.log; exit 1; }

# Installed from the built tarball, so that the vignette is built and found
# by vignette() like that of any installed package.
install: tarball
	@mkdir -p "$(LIB)"
	$(R) CMD INSTALL --no-multiarch --library="$(LIB)" "$(BUILD)"/dorvik_*.tar.gz

demo: install
	$(RUN) tools/demo.R

# Test-only builds of the chart and of the draws, so the tests can drive
# them directly without adding a symbol to the package library. The object
# is removed first: R CMD SHLIB does not see the included sources change.
probe: $(PROBE) $(DPROBE)
$(PROBE): tests/probe/chart_probe.cpp src/chart/category_cusum.cpp src/chart/category_cusum.h
	cd tests/probe && rm -f chart_probe.o && PKG_CXXFLAGS=-std=c++17 $(R) CMD SHLIB -o chart_probe.so chart_probe.cpp
$(DPROBE): tests/probe/draw_probe.cpp src/simulation/draws.cpp src/simulation/draws.h
	cd tests/probe && rm -f draw_probe.o && PKG_CXXFLAGS=-std=c++17 $(R) CMD SHLIB -o draw_probe.so draw_probe.cpp

test: install probe testthat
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
check: tarball testthat
	$(LIBS) R="$(R)" bash tools/check.sh "$(BUILD)"/dorvik_*.tar.gz $(CHECK_ARGS)

# The tarball built with -fsanitize=address,undefined into .san/lib, and the
# whole suite run on it with the sanitizer runtime preloaded into R; a
# failed test or any sanitizer report fails it (tools/sanitize.sh).
sanitize: tarball testthat
	$(LIBS) R="$(R)" RSCRIPT="$(RSCRIPT)" bash tools/sanitize.sh "$(SAN)" "$(BUILD)"/dorvik_*.tar.gz

clean:
	rm -rf "$(LIB)" "$(BUILD)" "$(SAN)" dorvik.Rcheck dorvik_*.tar.gz check.log
	find src tests/probe bench -name '*.o' -o -name '*.so' -o -name '*.d' | xargs rm -f
