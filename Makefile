# The two everyday commands: `make test` and `make run`. Both install what is missing first.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
TSAN_BUILD ?= build-tsan
# The tests that run worker threads (picture decoding ahead of the loads) and the loads around them.
TSAN_TESTS ?= DecodeAhead*:PoolTest*:SetLoading*:SetBudget*:Progress*
JOBS ?= $(shell nproc)
# CI passes WERROR=ON; it is always passed on, so a CI run leaves no -Werror behind in the cache.
WERROR ?= OFF

.PHONY: deps configure build test test-asan test-tsan fuzz run kiosk format-check clean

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

# ThreadSanitizer over the loader tests only: the one engine test program, built in its own folder.
test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIVANE_TSAN=ON -DLUMIVANE_BENCH=OFF \
		-DLUMIVANE_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target engine_tests
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" SDL_AUDIODRIVER=dummy \
		$(TSAN_BUILD)/tests/engine/engine_tests --gtest_filter='$(TSAN_TESTS)' --gtest_brief=1

# The libFuzzer targets, built with clang (not part of CI or `make test`); seeds go into
# $(FUZZ_BUILD)/corpus/<entry>/. tests/fuzz/fuzz_main.cpp says how to run them.
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++ -DLUMIVANE_FUZZ=ON -DLUMIVANE_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@$(FUZZ_BUILD)/tests/fuzz/fuzz_seeds $(FUZZ_BUILD)/corpus $(wildcard examples/kiosk/Menus/Galleries/*.jpg) \
		$(wildcard assets/Bin/BarBox.png assets/Bin/StartButton*.png assets/Bin/Triangle*.png)

run: build
	@bash tools/run-program $(BUILD)

kiosk: build
	@bash tools/run-kiosk $(BUILD)

format-check:
	@git ls-files '*.cpp' '*.h' | xargs -r clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
