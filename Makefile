# Thin wrapper over the CMake presets.
PREFIX ?= /usr/local

.PHONY: all build run test fuzz bench install package clean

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

install: build
	@cmake --install build

# A Debian package of the program built for /usr: build/package/trovian_*.deb
package:
	@cmake --preset package >/dev/null
	@cmake --build --preset package --target package

clean:
	@rm -rf build
