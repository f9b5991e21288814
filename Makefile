# Two commands do all the set-up on a fresh Debian machine:
#   make run    installs what is missing, builds the editor and its generated
#               assets (nothing else), and starts it in the start folder
#   make test   installs what is missing, builds everything, and runs every test
# make test SANITIZE=1 runs the same suite built with ASan and UBSan.
# make fuzz builds the file loaders' libFuzzer targets with clang (build-fuzz/)
# and runs each for FUZZ_SECONDS seconds (default 60).

SANITIZE ?= 0
BUILD_TYPE ?= RelWithDebInfo
ifeq ($(SANITIZE),1)
BUILD ?= build-sanitize
# -O1 with line tables: sanitizer reports keep their stacks, and the build
# takes a third less time than -O2 -g.
CMAKE_FLAGS := -DKAV_SANITIZE=ON -DKAV_BUILD_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1"
else
BUILD ?= build
CMAKE_FLAGS :=
endif

# The editor's start folder: links to the build's generated assets, and the
# folders of the user's maps, marks and exports, which `make clean` keeps.
START ?= start

FUZZ_SECONDS ?= 60
FUZZ_BUILD ?= build-fuzz

.PHONY: all deps configure build program run test bench fuzz clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS); fi

build: configure
	cmake --build $(BUILD)

# The program and the assets it reads; tests and benchmarks are left to
# `make build` and `make test`.
program: configure
	cmake --build $(BUILD) --target kavrosmith

run: program
	scripts/start-folder $(BUILD) $(START)
	KAVROSMITH_HOME="$(abspath $(START))" $(BUILD)/kavrosmith

test: build
	scripts/run-tests $(BUILD)

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

fuzz: deps
	@if [ ! -f $(FUZZ_BUILD)/build.ninja ]; then \
	  cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAV_FUZZ=ON \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++; fi
	cmake --build $(FUZZ_BUILD)
	fuzz/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The start folder's maps stay; its links to the assets wait for the next build.
clean:
	rm -rf build build-sanitize build-fuzz
