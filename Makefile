# Quick start: `make demo` installs the package into a project-local library
# and runs a first estimate; `make test` installs it and runs every test.
# Both first install what they need and R does not ship (knitr and markdown
# for the vignette, testthat for the tests) into that library.
R       ?= R
RSCRIPT ?= Rscript
LIB     := $(CURDIR)/.lib
BUILD   := $(CURDIR)/.build
PROBE   := tests/probe/chart_probe.so
DPROBE  := tests/probe/draw_probe.so
LIBS    := R_LIBS="$(LIB)$${R_LIBS:+:$$R_LIBS}"
RUN     := $(LIBS) $(RSCRIPT) --vanilla

.PHONY: all install demo test probe check clean suggests testthat
all: install

# Installed from the built tarball, so that the vignette is built and found
# by vignette() like that of any installed package.
install: suggests
	@mkdir -p "$(LIB)" "$(BUILD)"
	rm -f "$(BUILD)"/dorvik_*.tar.gz
	cd "$(BUILD)" && $(LIBS) $(R) CMD build --no-manual "$(CURDIR)" >build.log 2>&1 || { cat build.log; exit 1; }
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

# --as-cran wants qpdf (Debian: apt-get install qpdf) for its PDF size check,
# and warns without it.
check: suggests
	@command -v qpdf >/dev/null || echo "note: qpdf is not installed; R CMD check --as-cran will warn that it needs it"
	rm -rf dorvik.Rcheck dorvik_*.tar.gz
	$(LIBS) $(R) CMD build --no-manual .
	$(LIBS) _R_CHECK_FORCE_SUGGESTS_=false $(R) CMD check --as-cran --no-manual dorvik_*.tar.gz

clean:
	rm -rf "$(LIB)" "$(BUILD)" dorvik.Rcheck dorvik_*.tar.gz
	find src tests/probe bench -name '*.o' -o -name '*.so' | xargs rm -f
