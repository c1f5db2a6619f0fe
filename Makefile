# make demo | make test | make build | make bench | make asan | make tsan
# Each target configures, builds and tests through the presets in CMakePresets.json:
# release in build/, asan in build-asan/, tsan in build-tsan/.
SHELL := /bin/bash
JOBS  ?= $(shell nproc)

# ctest's report without the two lines it prints for every test that starts and passes: what is
# left is one line per failing test with its output, the list of failures and the summary.
QUIET_PASSES = grep -v -E '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +\#[0-9]+: .* Passed +[0-9.]+ sec$$'

.PHONY: setup build demo test bench asan tsan clean

setup:
	@scripts/setup

# configure PRESET: the tree of that preset, made or brought up to date.
define configure
	@cmake --preset $(1) >/dev/null
endef

# suite PRESET: configure, build everything, run the tests with the quiet report; ctest's status.
define suite
	$(call configure,$(1))
	@cmake --build --preset $(1) -j $(JOBS)
	@set -o pipefail; ctest --preset $(1) -j $(JOBS) | $(QUIET_PASSES)
endef

build: setup
	$(call configure,release)
	@cmake --build --preset release -j $(JOBS)

# Only the tool and the libraries it loads; the demo also writes the editor's pictures into build/.
demo: setup
	$(call configure,release)
	@cmake --build --preset demo -j $(JOBS)
	build/bin/lumetra demo --pictures build

test: setup
	$(call suite,release)

bench: build
	@for b in build/bin/*_bench; do echo "== $$b"; $$b $(ARGS); done

# Sanitizer builds: address + undefined behaviour, and thread.
asan: setup
	$(call suite,asan)

tsan: setup
	$(call suite,tsan)

clean:
	rm -rf build build-asan build-tsan
