# The two everyday commands: `make test` and `make run`. Both install what is missing first.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
# CI passes WERROR=ON; it is always passed on, so a CI run leaves no -Werror behind in the cache.
WERROR ?= OFF

.PHONY: deps configure build test test-asan run kiosk format-check clean

deps:
	@bash tools/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIVANE_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@JOBS=$(JOBS) bash tools/run-tests $(BUILD)

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMIVANE_SANITIZE=ON -DLUMIVANE_BENCH=OFF \
		-DLUMIVANE_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@JOBS=$(JOBS) bash tools/run-tests $(ASAN_BUILD)

run: build
	@bash tools/run-program $(BUILD)

kiosk: build
	@bash tools/run-kiosk $(BUILD)

format-check:
	@git ls-files '*.cpp' '*.h' | xargs -r clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
