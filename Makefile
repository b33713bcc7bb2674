# make run   installs what is missing, builds, opens the window
# make test  installs what is missing, builds, runs every test
# make check-sanitize  every test again, built with AddressSanitizer and UBSan
# make fuzz  builds the libFuzzer targets with clang and runs each FUZZ_SECONDS seconds
# make package  builds the Debian package (build/tsccalc_<version>_<arch>.deb) with CPack
BUILD ?= build
SAN_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Debian 12 packages the build, the tests and the window need; then what renders the icon and
# writes the manual pages, what builds the Debian package (dpkg-shlibdeps, file), and what CI uses
# to validate and try the installed package.
DEPS := cmake make g++ pkg-config qt6-base-dev qt6-svg-dev qt6-qpa-plugins qt6-translations-l10n libgl-dev \
        libgtest-dev libgmock-dev libbenchmark-dev fonts-ipafont-gothic fonts-ipafont-mincho \
        librsvg2-bin help2man dpkg-dev file \
        desktop-file-utils appstream man-db xvfb xauth xdotool nlohmann-json3-dev python3 \
        libeigen3-dev python3-mpmath
# The fuzz targets: clang with libFuzzer and the sanitizer runtimes, nlohmann-json for the
# calculation library.
FUZZ_DEPS := cmake make clang libclang-rt-14-dev nlohmann-json3-dev libeigen3-dev

.PHONY: all deps build run test bench clean check-sanitize fuzz-deps fuzz package

all: build

deps:
	@missing=$$(for p in $(DEPS); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/app/tsccalc

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

package: build
	cd $(BUILD) && cpack -G DEB

# halt_on_error: the first fault fails the test. Leak checking stays on: the Qt code under test
# frees what it allocates and Qt's own start-up leaves nothing LeakSanitizer reports. A test that
# hangs (a modal box nobody answers) fails after 300 s instead of holding up the run.
SAN_ENV := QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
           UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

check-sanitize: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTSC_SANITIZE=ON -DTSC_BUILD_BENCH=OFF
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && $(SAN_ENV) ctest --output-on-failure --timeout 300 -j $(JOBS)

fuzz-deps:
	@$(MAKE) --no-print-directory deps DEPS="$(FUZZ_DEPS)"

fuzz: fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTSC_BUILD_FUZZ=ON \
	  -DTSC_BUILD_UI=OFF -DTSC_BUILD_MANPAGES=OFF -DTSC_BUILD_BENCH=OFF -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target tsc_fuzzers
	tests/fuzz/run.sh $(CURDIR)/$(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/bench_calc
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/bench_chart
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/bench_memo
	bench/window_bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
