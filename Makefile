# make run   installs what is missing, builds, opens the window
# make test  installs what is missing, builds, runs every test
# make check-sanitize  every test again, built with AddressSanitizer and UBSan
# make check-thread  the calculation and window tests, built with ThreadSanitizer
# make fuzz  builds the libFuzzer targets with clang and runs each FUZZ_SECONDS seconds
# make package  builds the Debian package (build/tsccalc_<version>_<arch>.deb) with CPack
BUILD ?= build
SAN_BUILD ?= build-sanitize
THREAD_BUILD ?= build-thread
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Debian 12 packages in three groups. RUN_DEPS: what building and running the window needs (the
# compiler, Qt, the JSON library, the fonts, what renders the icon and writes the manual pages);
# `make run` installs only these. TEST_DEPS: what the tests and benchmarks add. CI_DEPS: what CI
# adds to build, validate, install and try the package (.ci/run installs them with `make ci-deps`);
# the tests of the menu entry and the metainfo run where their validators are installed.
RUN_DEPS := cmake make g++ pkg-config qt6-base-dev qt6-svg-dev qt6-qpa-plugins qt6-translations-l10n libgl-dev \
            nlohmann-json3-dev libeigen3-dev fonts-ipafont-gothic fonts-ipafont-mincho librsvg2-bin help2man
TEST_DEPS := libgtest-dev libgmock-dev libbenchmark-dev python3 python3-mpmath ccache locales
CI_DEPS := dpkg-dev file desktop-file-utils appstream man-db xvfb xauth xdotool lintian devscripts
# The fuzz targets: clang with libFuzzer and the sanitizer runtimes, nlohmann-json for the
# calculation library.
FUZZ_DEPS := cmake make clang libclang-rt-14-dev nlohmann-json3-dev libeigen3-dev ccache
# What `deps` installs; each target below names its own group.
DEPS := $(RUN_DEPS) $(TEST_DEPS)

# Compiled objects are reused through ccache where it is installed (its cache: CCACHE_DIR, by
# default ~/.cache/ccache); decided when the recipe runs, after deps may have installed it.
LAUNCHER = $$(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: all deps run-deps ci-deps build build-window run test bench clean check-sanitize check-thread fuzz-deps fuzz package

all: build

deps:
	@missing=$$(for p in $(DEPS); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y $$missing; \
	fi

run-deps:
	@$(MAKE) --no-print-directory deps DEPS="$(RUN_DEPS)"

ci-deps:
	@$(MAKE) --no-print-directory deps DEPS="$(RUN_DEPS) $(TEST_DEPS) $(CI_DEPS)"

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON $(LAUNCHER)
	cmake --build $(BUILD) -j $(JOBS)

# Only the window, without the tests (GoogleTest is not among RUN_DEPS).
build-window: run-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF $(LAUNCHER)
	cmake --build $(BUILD) -j $(JOBS) --target tsccalc

run: build-window
	$(BUILD)/app/tsccalc

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

package: build
	@$(MAKE) --no-print-directory deps DEPS="dpkg-dev file"
	cd $(BUILD) && cpack -G DEB

# The sanitizer, thread and fuzz trees keep line tables only (-g1): their reports name every
# frame's function, file and line as with -g, and the compiler writes and the linker reads a
# fraction of the debugging information.
CHECK_FLAGS := -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"

# halt_on_error: the first fault fails the test. Leak checking stays on: the Qt code under test
# frees what it allocates and Qt's own start-up leaves nothing LeakSanitizer reports. A test that
# hangs (a modal box nobody answers) fails after 300 s instead of holding up the run. The tree
# builds only what the tests run: no benchmarks, no manual pages (the plain build checks those).
SAN_ENV := QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
           LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
           UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

check-sanitize: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTSC_SANITIZE=ON -DTSC_BUILD_BENCH=OFF \
	  -DTSC_BUILD_MANPAGES=OFF $(CHECK_FLAGS) $(LAUNCHER)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && $(SAN_ENV) ctest --output-on-failure --timeout 300 -j $(JOBS)

# The calculation and the window, where work runs on a worker thread; only their test targets
# (and tsccurve, which the window's picture tests run) are built.
TSAN_FLAGS := -fsanitize=thread -fno-omit-frame-pointer
THREAD_ENV := QT_QPA_PLATFORM=offscreen \
              TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp

check-thread: deps
	cmake -S . -B $(THREAD_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTSC_BUILD_BENCH=OFF -DTSC_BUILD_MANPAGES=OFF $(CHECK_FLAGS) \
	  -DCMAKE_CXX_FLAGS="$(TSAN_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
	  -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread $(LAUNCHER)
	cmake --build $(THREAD_BUILD) -j $(JOBS) --target tsc_calc_tests tsc_ui_tests
	$(THREAD_ENV) $(THREAD_BUILD)/tests/tsc_calc_tests
	$(THREAD_ENV) $(THREAD_BUILD)/tests/ui/tsc_ui_tests

fuzz-deps:
	@$(MAKE) --no-print-directory deps DEPS="$(FUZZ_DEPS)"

fuzz: fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTSC_BUILD_FUZZ=ON \
	  -DTSC_BUILD_UI=OFF -DTSC_BUILD_MANPAGES=OFF -DTSC_BUILD_BENCH=OFF -DBUILD_TESTING=OFF $(CHECK_FLAGS) $(LAUNCHER)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target tsc_fuzzers
	tests/fuzz/run.sh $(CURDIR)/$(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS)

bench: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/bench_calc
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/bench_chart
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/bench_memo
	bench/window_bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(THREAD_BUILD) $(FUZZ_BUILD)
