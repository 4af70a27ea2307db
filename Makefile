# Thin wrapper over the CMake presets.
PREFIX ?= /usr/local

.PHONY: all build run test fuzz bench install package pictures clean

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
# with a fixed date, so that they change only when the report does.
pictures: build
	@rm -rf build/pictures && mkdir -p build/pictures
	@cd build/pictures && ../trovian import ../../docs/report-fixture.csv >/dev/null && \
		SOURCE_DATE_EPOCH=1766656200 ../trovian report --paper a4 report.pdf >/dev/null && \
		pdftoppm -r 72 -png -f 1 -l 2 report.pdf page && \
		mv page-1.png ../../docs/report-first-page.png && \
		mv page-2.png ../../docs/report-items.png

install: build
	@cmake --install build

# A Debian package of the program built for /usr: build/package/trovian_*.deb
package:
	@cmake --preset package >/dev/null
	@cmake --build --preset package --target package

clean:
	@rm -rf build
