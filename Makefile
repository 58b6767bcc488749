# A thin layer over CMake: `make run` opens the bundled guide, `make test`
# builds and runs every test.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test build deps sanitize bench clean

deps:
	@scripts/deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The sample document: selfdoc's own user guide, built from doc/guide.txt.
$(BUILD)/guide: build doc/guide.txt
	$(BUILD)/selfdoc build doc/guide.txt -o $@ --title "selfdoc User Guide" --background "SELFDOC" --lines-per-page 60

run: $(BUILD)/guide
	$(BUILD)/guide

test: build
	cd $(BUILD) && LANG=C.UTF-8 ctest --output-on-failure -j $(JOBS)

# Once more with warnings as errors and the sanitizers on.
sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="-DSELFDOC_WERROR=ON -DSELFDOC_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

bench: build
	bench/compare $(BUILD)

clean:
	rm -rf build build-sanitize
