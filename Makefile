# Thin wrapper over the CMake presets.
PREFIX ?= /usr/local

.PHONY: all build run test fuzz bench install uninstall package clean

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
	@cmake --install build --strip

# Removes what the last `make install` put in place, as its manifest lists.
uninstall:
	@cmake -DMANIFEST=build/install_manifest.txt -P cmake/uninstall.cmake

# The Debian package, built by dpkg-buildpackage from a copy of the sources
# (what git would commit), so that the build leaves nothing in the tree:
# $(PACKAGE_DIR)/trovian_*.deb, its -dbgsym package and the .changes.
PACKAGE_DIR ?= build/package
package:
	@rm -rf $(PACKAGE_DIR)/source $(PACKAGE_DIR)/trovian_* $(PACKAGE_DIR)/trovian-dbgsym_*
	@mkdir -p $(PACKAGE_DIR)/source
	@tar -c --exclude-vcs --exclude-vcs-ignores --exclude=./build -f - . | tar -x -C $(PACKAGE_DIR)/source
	@cd $(PACKAGE_DIR)/source && dpkg-buildpackage -us -uc -b
	@rm -rf $(PACKAGE_DIR)/source

clean:
	@rm -rf build
