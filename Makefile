# SPDX-License-Identifier: GPL-3.0-or-later
# `make run` and `make test` each do the whole set-up: packages, configure, build, then run.
PRESET ?= debug
JOBS ?= $(shell nproc)
BUILD := build/$(PRESET)

.PHONY: run test build deps configure bench clean format

run: build
	$(BUILD)/bin/quilo

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: deps
	cmake --preset release
	cmake --build build/release --target quilo_bench
	build/release/bench/quilo_bench

build: configure
	cmake --build $(BUILD) -j $(JOBS)

configure: deps
	@[ -f $(BUILD)/build.ninja ] || cmake --preset $(PRESET)

deps:
	@bash scripts/install-deps

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
