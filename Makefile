# SPDX-License-Identifier: GPL-3.0-or-later
# `make run` and `make test` each do the whole set-up: packages, configure, build, then run.
PRESET ?= debug
JOBS ?= $(shell nproc)
BUILD := build/$(PRESET)
# Only read by sanitizer builds (PRESET=asan).
export LSAN_OPTIONS ?= suppressions=$(CURDIR)/tests/sanitizer/lsan.supp

.PHONY: run test build deps configure bench measure measure-wayland screenshots deb clean format

# Only the application and its guardian: no tests or benchmarks before it starts.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target quilo
	$(BUILD)/bin/quilo

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: deps
	cmake --preset release
	cmake --build build/release --target quilo_bench quilo_wayland_bench quilo_gnome_bench
	build/release/bench/quilo_bench
	build/release/bench/quilo_wayland_bench
	build/release/bench/quilo_gnome_bench

# Quilo beside the peers on a private Xorg (bench/README.md); IDLE=20 shortens the intervals.
measure: deps
	JOBS=$(JOBS) bash bench/measure-app.sh --readme bench/README.md $(if $(IDLE),--idle $(IDLE)) $(if $(RUNS),--runs $(RUNS))

# Quilo's idle cost under a headless sway, beside gammastep (bench/README.md); IDLE=20 shortens the intervals.
measure-wayland: deps
	JOBS=$(JOBS) bash bench/measure-wayland.sh $(if $(IDLE),--idle $(IDLE)) $(if $(RUNS),--runs $(RUNS))

# The Debian package, checked with lintian: build/deb/quilo_<version>_<arch>.deb.
deb:
	@bash scripts/install-deps --package
	bash scripts/build-deb build/deb

# The software-centre screenshots, rendered from the views into data/screenshots.
screenshots: configure
	cmake --build $(BUILD) --target quilo_screenshots
	$(BUILD)/data/screenshots/quilo_screenshots data/screenshots

build: configure
	cmake --build $(BUILD) -j $(JOBS)

configure: deps
	@[ -f $(BUILD)/build.ninja ] || cmake --preset $(PRESET)

deps:
	@bash scripts/install-deps

format:
	find src tests bench data -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
