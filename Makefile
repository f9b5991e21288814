# Two commands do all the set-up on a fresh Debian machine:
#   make run    installs what is missing, builds, and starts the editor
#   make test   installs what is missing, builds, and runs every test
# make test SANITIZE=1 runs the same suite built with ASan and UBSan.

SANITIZE ?= 0
BUILD_TYPE ?= RelWithDebInfo
ifeq ($(SANITIZE),1)
BUILD ?= build-sanitize
CMAKE_FLAGS := -DKAV_SANITIZE=ON -DKAV_BUILD_BENCH=OFF
else
BUILD ?= build
CMAKE_FLAGS :=
endif

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS); fi

build: configure
	cmake --build $(BUILD)

run: build
	$(BUILD)/kavrosmith

test: build
	scripts/run-tests $(BUILD)

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf build build-sanitize
