# A thin layer over CMake: `make run` opens the bundled guide, `make test`
# builds and runs every test, `make install` and `make package` install.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?=
PACKAGE_BUILD ?= build-package

# What scripts/deps installs, and whether the build folder has the tests:
# running and installing need the build tools only (the DOS stub is built
# when its toolchain happens to be there), testing the rest.
DEPS = build
TESTING = OFF
test sanitize bench: DEPS = build dos web windows test
test sanitize bench: TESTING = ON
package: DEPS = build dos web windows package

.PHONY: run test build deps configure sanitize bench install package clean

deps:
	@scripts/deps $(DEPS)

# Configures once; `make test` turns the tests on in a folder made without them.
configure: deps
	@if [ ! -f $(BUILD)/CMakeCache.txt ] || \
	    { [ $(TESTING) = ON ] && ! grep -q '^BUILD_TESTING:BOOL=ON$$' $(BUILD)/CMakeCache.txt; }; then \
	  echo "cmake -S . -B $(BUILD) -DBUILD_TESTING=$(TESTING) $(CMAKE_FLAGS)"; \
	  cmake -S . -B $(BUILD) -DBUILD_TESTING=$(TESTING) $(CMAKE_FLAGS); \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The sample document: selfdoc's own user guide, which the build makes from
# doc/guide.txt.
run: build
	$(BUILD)/guide

test: build
	cd $(BUILD) && LANG=C.UTF-8 ctest --output-on-failure -j $(JOBS)

# Once more with warnings as errors and the sanitizers on.
sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="-DSELFDOC_WERROR=ON -DSELFDOC_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

bench: build
	bench/compare $(BUILD)

# Into CMAKE_INSTALL_PREFIX (/usr/local unless configured), or PREFIX=DIR.
install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix "$(PREFIX)")

# The Debian package, from a build of its own for /usr without the tests,
# with the compiler and linker flags Debian builds its packages with
# (dpkg-buildflags, all hardening on).
package: deps
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	cmake -S . -B $(PACKAGE_BUILD) -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" $(CMAKE_FLAGS)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB
	@ls $(PACKAGE_BUILD)/selfdoc_*.deb

clean:
	rm -rf build build-sanitize $(PACKAGE_BUILD)
