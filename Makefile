# Newcomer's entry points: `make` builds, `make test` builds and runs every test,
# `make demo` writes a sample BBS tree for local node 1 and runs the door in this terminal,
# `make install` installs under PREFIX (DESTDIR honoured), `make package` makes the Debian package.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps configure build test demo install package bench clean format

all: build

deps:
	@scripts/setup-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# The demo needs only the door and the tool that writes its BBS files, not the tests.
demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target graffo bbsfiles
	@scripts/demo.sh $(BUILD)

install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package: build
	@cmake --build $(BUILD) --target package

bench: build
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b"; done

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
