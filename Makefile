# Thin wrapper over the CMake presets.
PREFIX ?= /usr/local

.PHONY: all build run test fuzz bench install uninstall package pictures clean

all: build

# The prefix is built in: the program looks for its installed manual there.
build:
	@cmake --preset release -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build --preset release

run: build
	@./build/trovian

test:
	@cmake --preset test >/dev/null
	@cmake --build --preset test
	@ctest --preset test

# A long fuzz run: a million keys through the whole program.
fuzz:
	@cmake --preset test >/dev/null
	@cmake --build --preset test
	@TROVIAN_FUZZ_KEYS=1000000 ./build/test/tests/fuzz_test

bench:
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench
	@for b in build/bench/bench/*_bench; do $$b; done

# The README's pictures of the report, made from docs/report-fixture.csv
# and the extras docs/report-fixture.sh sets, with a fixed date, so that
# they change only when the report does: the first page, a page of items
# and the first page of photos.
pictures: build
	@rm -rf build/pictures && mkdir -p build/pictures
	@cd build/pictures && ../trovian import ../../docs/report-fixture.csv >/dev/null && \
		sh ../../docs/report-fixture.sh ../trovian ../../docs 2>/dev/null && \
		SOURCE_DATE_EPOCH=1766656200 ../trovian report --paper a4 report.pdf >/dev/null && \
		pdftoppm -r 72 -png report.pdf page && \
		mv page-1.png ../../docs/report-first-page.png && \
		mv page-2.png ../../docs/report-items.png && \
		for page in page-*.png; do \
			number=$${page#page-}; number=$${number%.png}; \
			if pdftotext -f $$number -l $$number report.pdf - | grep -q '^Photos and receipts'; then \
				mv $$page ../../docs/report-photos.png; break; \
			fi; \
		done && test -f ../../docs/report-photos.png

install: build
	@DESTDIR="$(DESTDIR)" cmake --install build --strip

# Removes what the last `make install` put in place, as its manifest lists,
# under DESTDIR when it is set, as for the install.
uninstall:
	@DESTDIR="$(DESTDIR)" cmake -DMANIFEST=build/install_manifest.txt -P cmake/uninstall.cmake

# The Debian package, built by dpkg-buildpackage from a copy of the sources
# (what git would commit), so that the build leaves nothing in the tree:
# $(PACKAGE_DIR)/trovian_*.deb and trovian-report_*.deb (the report's
# program), their -dbgsym packages and the .changes.
PACKAGE_DIR ?= build/package
package:
	@rm -rf $(PACKAGE_DIR)/source $(PACKAGE_DIR)/trovian_* $(PACKAGE_DIR)/trovian-dbgsym_* \
		$(PACKAGE_DIR)/trovian-report_* $(PACKAGE_DIR)/trovian-report-dbgsym_*
	@mkdir -p $(PACKAGE_DIR)/source
	@tar -c --exclude-vcs --exclude-vcs-ignores --exclude=./build -f - . | tar -x -C $(PACKAGE_DIR)/source
	@cd $(PACKAGE_DIR)/source && dpkg-buildpackage -us -uc -b
	@rm -rf $(PACKAGE_DIR)/source

clean:
	@rm -rf build
