# Newcomer's entry points: `make` builds, `make test` builds and runs every test,
# `make demo` writes a sample BBS tree for local node 1 and runs the door in this terminal,
# `make install` installs under PREFIX (DESTDIR honoured; the service files name the programs there),
# `make package` makes the Debian package (for /usr, whatever PREFIX is),
# `make check` runs CI's format and clang-tidy checks on this tree (.ci/run runs everything CI does).
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps configure build test demo install package bench clean format check

all: build

deps:
	@scripts/setup-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 30

# The demo needs only the door and the tool that writes its BBS files, not the tests.
demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target graffo bbsfiles
	@scripts/demo.sh $(BUILD)

install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package: build
	@cmake --build $(BUILD) --target package

# BASELINE=dir: another build (e.g. main's) measured beside this one in the whole-process runs.
bench: build
	@bench/run_all.sh $(BUILD) $(BASELINE)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# clang-tidy reads the build's compile database, so the build is configured first.
check: configure
	@scripts/check-format.sh
	@JOBS=$(JOBS) scripts/tidy.sh $(BUILD)

clean:
	rm -rf $(BUILD)
