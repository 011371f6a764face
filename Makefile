# Drives both builds: the native tree (Linux library, simulators, native
# tests) and the win32 tree (ZELKAR.dll cross-built with MinGW, tested under
# Wine). The folders can be moved: make test NATIVE_DIR=build/mine
.PHONY: all deps check check-format format tidy native win32 tsan asan test test-asan test-native test-tsan test-win32 demo release vsix test-dap-client dap-client-packages dap-memory clean \
	fuzz-build fuzz fuzz-long session-memory soak

JOBS ?= 2
NATIVE_DIR ?= build/native
WIN32_DIR ?= build/win32
TSAN_DIR ?= build/tsan
# Sanitizer trees: light optimisation and line tables only, which builds in
# about half the time of -O2 -g and still names the line of every report.
# Unity builds (each target's files compiled eight at a time, so the
# headers are read once per eight), linked by lld.
SANITIZER_LINK = -fuse-ld=lld
SANITIZER_FLAGS = -DZELKAR_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
	-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_UNITY_BUILD=ON \
	-DCMAKE_EXE_LINKER_FLAGS=$(SANITIZER_LINK) -DCMAKE_SHARED_LINKER_FLAGS=$(SANITIZER_LINK)
ASAN_DIR ?= build/asan
CMAKE ?= cmake
# Ninja starts a target's compiles before the libraries it links are built,
# which keeps both cores of a small machine busy (make deps installs it).
GENERATOR ?= $(if $(shell command -v ninja),Ninja,Unix Makefiles)
CMAKE_CONFIGURE = $(CMAKE) -G "$(GENERATOR)"
CTEST ?= ctest
XVFB_RUN = xvfb-run -a -s "-screen 0 1024x768x24"

all: native win32

deps:
	bash scripts/install-deps.sh

# The shipped trees, optimised, with line tables for debug information:
# the .debug files kept beside the stripped binaries still turn a crash's
# addresses into functions and lines, and the trees build in three quarters
# of the time full -g takes.
SHIPPED_FLAGS = -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"

# The native tests are built and run once, in the AddressSanitizer tree
# (make test-asan): this tree builds what is shipped, the benchmarks and the
# programs the protocol client debugs. A unity build, as the other trees',
# which clang-tidy reads as it is compiled (make tidy).
$(NATIVE_DIR)/CMakeCache.txt:
	$(CMAKE_CONFIGURE) -S . -B $(NATIVE_DIR) -DZELKAR_TESTS=OFF -DCMAKE_UNITY_BUILD=ON $(SHIPPED_FLAGS)

# A unity build, as the sanitizer trees': each target's files are compiled
# eight at a time.
$(WIN32_DIR)/CMakeCache.txt:
	$(CMAKE_CONFIGURE) -S . -B $(WIN32_DIR) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake -DCMAKE_UNITY_BUILD=ON $(SHIPPED_FLAGS)

native: $(NATIVE_DIR)/CMakeCache.txt
	$(CMAKE) --build $(NATIVE_DIR) -j$(JOBS)

win32: $(WIN32_DIR)/CMakeCache.txt
	$(CMAKE) --build $(WIN32_DIR) -j$(JOBS)

# The tests where host threads meet (a stop during a go, the link lock, the
# debug adapter's request and run threads), built with ThreadSanitizer.
$(TSAN_DIR)/CMakeCache.txt:
	$(CMAKE_CONFIGURE) -S . -B $(TSAN_DIR) -DZELKAR_SANITIZE=thread -DZELKAR_QUICK_BUILD=ON $(SANITIZER_FLAGS)

tsan: $(TSAN_DIR)/CMakeCache.txt
	$(CMAKE) --build $(TSAN_DIR) -j$(JOBS) --target execution_control_tests probe_link_tests simprobe_paced_tests \
		dap_tests

# Every native test, with AddressSanitizer and UndefinedBehaviorSanitizer:
# memory out of bounds, use after free (a session end under a running go),
# undefined behaviour. Built with clang, so the libFuzzer targets (fuzz/)
# share its libraries instead of a tree of their own. Its unity batches hold
# sixteen files: a seventh less CPU time than eight.
ASAN_FLAGS = -DZELKAR_SANITIZE=address,undefined -DZELKAR_FUZZERS=ON -DCMAKE_C_COMPILER=clang-14 \
	-DCMAKE_CXX_COMPILER=clang++-14 $(SANITIZER_FLAGS)
$(ASAN_DIR)/CMakeCache.txt:
	$(CMAKE_CONFIGURE) -S . -B $(ASAN_DIR) $(ASAN_FLAGS) -DZELKAR_QUICK_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16

asan: $(ASAN_DIR)/CMakeCache.txt
	$(CMAKE) --build $(ASAN_DIR) -j$(JOBS)

# The fast first stage of make test, before the long builds: the tree's
# formatting, clang-tidy on the shipped code, the IDE protocol's numbers
# spelled only in their header, and the driver library built with every
# warning as an error (the native tree, so nothing is built twice).
CLANG_FORMAT ?= clang-format-14
RUN_CLANG_TIDY ?= run-clang-tidy-14
FORMATTED = git ls-files -z -- '*.cpp' '*.h' ':!:*/programs/*'
# The shipped code as the native tree compiles it: the unity files of the
# shipped folders' targets (the driver core's are at the top), and the files
# compiled alone. Their .cpp files are headers to clang-tidy, so the unity
# files' includes of them are no finding.
SHIPPED = (driver|platform|installer|ideside|hosttool|debuginfo|debugmodel|dap)
TIDY_SCOPE = '$(CURDIR)/$(SHIPPED)/|$(CURDIR)/$(NATIVE_DIR)/($(SHIPPED)/)?CMakeFiles/[^/]+/Unity/'
TIDY_CHECKS = -checks=-bugprone-suspicious-include

check: check-format tidy
	python3 scripts/check-ide-numbers.py .
	$(CMAKE) --build $(NATIVE_DIR) -j$(JOBS) --target zelkar_driver

check-format:
	$(FORMATTED) | xargs -0 $(CLANG_FORMAT) --dry-run -Werror

format:
	$(FORMATTED) | xargs -0 $(CLANG_FORMAT) -i

tidy: $(NATIVE_DIR)/CMakeCache.txt
	$(RUN_CLANG_TIDY) -p $(NATIVE_DIR) -quiet -extra-arg=-Wno-error $(TIDY_CHECKS) -j$(JOBS) $(TIDY_SCOPE) > $(NATIVE_DIR)/tidy.log 2>&1 \
		|| { grep -E 'warning:|error:' -A3 $(NATIVE_DIR)/tidy.log; echo "clang-tidy: findings above ($(NATIVE_DIR)/tidy.log)"; exit 1; }

# The stages of make test (scripts/test-stages.sh): check and the builds
# fail at once; every later stage runs whatever the ones before it did, and
# the target fails if any did. Each stage's output is kept in build/stages.
STAGES_DIR = build/stages
# make test's fuzzing is a short pass over each fuzzer's seeds and what it
# finds from them; make fuzz and make fuzz-long search for longer.
TEST_FUZZ_SECONDS = 10
TEST_STAGES = test-native test-dap-client test-vscode test-vscode-real test-tsan test-asan test-win32 fuzz
test: deps
	MAKE="$(MAKE)" MAKE_ARGS="FUZZ_SECONDS=$(TEST_FUZZ_SECONDS)" bash scripts/test-stages.sh $(STAGES_DIR) $(TEST_STAGES)

# The native tree's own tests: its Debian package built, installed and used.
test-native:
	$(CTEST) --test-dir $(NATIVE_DIR) --output-on-failure -j$(JOBS)

# zelkar dap driven by the protocol's own test client (tests/dap-client,
# versions pinned in its lock file) on sdcc programs of the native build.
test-dap-client: dap-client-packages
	ZELKAR=$(CURDIR)/$(NATIVE_DIR)/hosttool/zelkar \
	ZELKAR_SAMPLE=$(CURDIR)/$(NATIVE_DIR)/hosttool/sample/blinky.ihx \
	ZELKAR_CALL_CHAIN=$(CURDIR)/$(NATIVE_DIR)/tests/dap-client/programs/call_chain.ihx \
	ZELKAR_WATCH=$(CURDIR)/$(NATIVE_DIR)/tests/dap-client/programs/watch.ihx \
		npm --prefix tests/dap-client test

# The client's packages at the versions its lock file pins: installed again
# only when the lock file changed.
dap-client-packages: tests/dap-client/node_modules/.package-lock.json

tests/dap-client/node_modules/.package-lock.json: tests/dap-client/package-lock.json
	cd tests/dap-client && npm ci --no-audit --no-fund --ignore-scripts
	touch $@

test-tsan: tsan
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_DIR)/tests/native/exec/execution_control_tests
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_DIR)/tests/native/link/probe_link_tests
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_DIR)/tests/native/simprobe/simprobe_paced_tests
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_DIR)/tests/native/dap/dap_tests

test-asan: asan
	ASAN_OPTIONS=detect_leaks=1 $(CTEST) --test-dir $(ASAN_DIR) --output-on-failure -j$(JOBS)

# Under a virtual display: the Windows tests open real windows. Where Wine
# cannot run they are skipped with the reason, except under CI=true, where
# they fail. zelkar.exe is driven by the DAP client tests too
# (tests/win32/dap-client-wine.sh), with the client's packages installed.
test-win32: dap-client-packages
	$(XVFB_RUN) $(CTEST) --test-dir $(WIN32_DIR) --output-on-failure

# libFuzzer targets (fuzz/README.md), built in the AddressSanitizer tree.
# `make fuzz` runs each for FUZZ_SECONDS on a scratch copy of its seed corpus
# and fails on any finding; `make fuzz-long` runs each for FUZZ_LONG_SECONDS.
FUZZ_SECONDS ?= 45
FUZZ_LONG_SECONDS ?= 1800
FUZZERS ?= option_string_fuzzer intel_hex_fuzzer hostile_probe_fuzzer export_sequence_fuzzer \
	debug_info_fuzzer tools_ini_fuzzer drive_install_fuzzer
FUZZERS += zelkar_command_fuzzer debug_adapter_fuzzer

fuzz-build: $(ASAN_DIR)/CMakeCache.txt
	$(CMAKE) --build $(ASAN_DIR) -j$(JOBS) --target $(FUZZERS)

fuzz: deps
	$(MAKE) fuzz-build
	bash fuzz/run.sh $(ASAN_DIR) $(FUZZ_SECONDS) $(FUZZERS)

# Long runs in a tree of their own, everything optimised as the libraries
# are (make test's tree builds its text handling and harnesses unoptimised).
FUZZ_LONG_DIR ?= build/fuzz-long
$(FUZZ_LONG_DIR)/CMakeCache.txt:
	$(CMAKE_CONFIGURE) -S . -B $(FUZZ_LONG_DIR) $(ASAN_FLAGS) -DZELKAR_TESTS=OFF

fuzz-long: deps
	$(MAKE) $(FUZZ_LONG_DIR)/CMakeCache.txt
	$(CMAKE) --build $(FUZZ_LONG_DIR) -j$(JOBS) --target $(FUZZERS)
	bash fuzz/run.sh $(FUZZ_LONG_DIR) $(FUZZ_LONG_SECONDS) $(FUZZERS)

# What users get, all in one: the Windows zip (build/win32/release:
# Zelkar Drive.exe, ZELKAR.dll, VEDI4.cdb and zelkar.exe when that tree
# builds it, stripped; their debug information in release/debug), the
# Debian package (build/native/packages) and the VS Code extension for
# Linux and Windows (build/vsix).
.PHONY: deb test-vscode test-vscode-real vscode-real-packages extension-packages
VERSION := $(shell sed -n 's/^project.Zelkar VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
DEB = $(NATIVE_DIR)/packages/zelkar_$(VERSION)_amd64.deb
WIN32_RELEASE = $(WIN32_DIR)/release/Zelkar Drive

release: deps $(WIN32_DIR)/CMakeCache.txt
	$(CMAKE) --build $(WIN32_DIR) -j$(JOBS) --target release
	$(MAKE) deb vsix

# The Debian package from the native tree: only the packed programs are
# built, then cpack installs them as they are (stripped, their debug
# information in $(NATIVE_DIR)/debug).
deb: $(NATIVE_DIR)/CMakeCache.txt
	$(CMAKE) --build $(NATIVE_DIR) -j$(JOBS) --target zelkar zelkar-drive zelkar_driver zelkar_debian_changelog
	cd $(NATIVE_DIR) && cpack --config CPackConfig.cmake

# The VS Code extension (editors/vscode), packaged by @vscode/vsce at the
# version its lock file pins, once per platform with the program inside:
# Linux's zelkar and libzelkar.so.1 from the Debian package (zelkar's RPATH
# $$ORIGIN/../lib finds the library), Windows' zelkar.exe and ZELKAR.dll from
# the release folder when the Windows tree builds zelkar.exe.
# The VS Code extension's choice of the zelkar it starts (node's own test
# runner, no packages needed).
test-vscode:
	node --test editors/vscode/test/

VSIX_DIR = build/vsix

# The packaged Linux extension in a real VS Code workbench (code-server in
# Debian's Chromium, driven by puppeteer-core; tests/vscode-real, versions
# pinned in its lock file), debugging an sdcc program as a user does.
# Screenshots go into $(NATIVE_DIR)/vscode-real. Without Chromium or
# code-server it is skipped with the reason, except under CI=true, where it
# fails.
VSCODE_REAL_DIR = $(NATIVE_DIR)/vscode-real
VSCODE_REAL_PROGRAMS = $(NATIVE_DIR)/tests/native/vscode/programs
test-vscode-real:
	@if [ "$(CI)" != true ] && ! command -v chromium >/dev/null; then \
		echo "test-vscode-real: skipped: chromium is not installed (make deps installs it)"; exit 0; fi; \
	$(MAKE) vscode-real-packages vsix && \
	$(CMAKE) --build $(NATIVE_DIR) -j$(JOBS) --target vscode_workbench_programs && \
	rm -rf $(VSCODE_REAL_DIR) && mkdir -p $(VSCODE_REAL_DIR) && \
	ZELKAR_VSIX=$(CURDIR)/$(VSIX_DIR)/zelkar-8051-linux-x64-$(VERSION).vsix \
	ZELKAR_PROGRAM=$(CURDIR)/$(VSCODE_REAL_PROGRAMS)/levels.ihx \
	ZELKAR_SOURCE=$(CURDIR)/tests/native/vscode/programs/levels.c \
	ZELKAR_RUN_DIR=$(CURDIR)/$(VSCODE_REAL_DIR) \
	ZELKAR_REQUIRE=$(if $(filter true,$(CI)),1,0) \
		npm --prefix tests/vscode-real test

# code-server and puppeteer-core at the versions the lock file pins:
# installed again only when the lock file changed (minutes: code-server
# builds its native modules).
vscode-real-packages: tests/vscode-real/node_modules/.package-lock.json

tests/vscode-real/node_modules/.package-lock.json: tests/vscode-real/package-lock.json
	bash tests/vscode-real/install.sh
	touch $@

# The extension's packaging tools at the versions its lock file pins:
# installed again only when the lock file changed.
extension-packages: editors/vscode/node_modules/.package-lock.json

editors/vscode/node_modules/.package-lock.json: editors/vscode/package-lock.json
	cd editors/vscode && npm ci --no-audit --no-fund --ignore-scripts
	touch $@

vsix: deb extension-packages
	rm -rf $(VSIX_DIR)/linux-root && mkdir -p $(VSIX_DIR)/linux-root
	dpkg-deb -x $(DEB) $(VSIX_DIR)/linux-root
	bash scripts/package-vsix.sh linux-x64 $(VERSION) $(VSIX_DIR)/zelkar-8051-linux-x64-$(VERSION).vsix \
		bin/zelkar=$(VSIX_DIR)/linux-root/usr/bin/zelkar \
		lib/libzelkar.so.1=$(VSIX_DIR)/linux-root/usr/lib/libzelkar.so.$(VERSION)
	if [ -f "$(WIN32_RELEASE)/zelkar.exe" ]; then \
		bash scripts/package-vsix.sh win32-x64 $(VERSION) $(VSIX_DIR)/zelkar-8051-win32-x64-$(VERSION).vsix \
			"bin/zelkar.exe=$(WIN32_RELEASE)/zelkar.exe" "bin/ZELKAR.dll=$(WIN32_RELEASE)/ZELKAR.dll"; \
	else \
		echo "vsix: no zelkar.exe in $(WIN32_RELEASE) (make release builds it where the Windows tree has it);" \
			"the Windows extension starts zelkar from the PATH or zelkar.path"; \
		bash scripts/package-vsix.sh win32-x64 $(VERSION) $(VSIX_DIR)/zelkar-8051-win32-x64-$(VERSION).vsix; \
	fi

# The main job: the zelkar tool flashes the sample program into a simulated
# probe's chip and debugs it at C source level from a script.
demo: deps
	$(MAKE) native
	$(NATIVE_DIR)/hosttool/zelkar --sim debug $(NATIVE_DIR)/hosttool/sample/blinky.ihx -x hosttool/sample/tour.zk

# Peak memory of a 1,000- and a 10,000-stop zelkar dap session with the
# requests an editor makes at every stop (a measurement, not a test).
dap-memory: native
	python3 scripts/dap-session-memory.py $(NATIVE_DIR)/hosttool/zelkar $(NATIVE_DIR)/hosttool/sample/blinky.ihx

# Peak memory of a 400- and a 40,000-command zelkar session (a measurement,
# not a test): it stays flat however long the session runs.
session-memory: native
	bash scripts/session-memory.sh $(NATIVE_DIR)/hosttool/zelkar $(NATIVE_DIR)/hosttool/sample/blinky.ihx 400 40000

# The IDE's side through a long session (tests/soak): SOAK_OPERATIONS mixed
# operations with the chip in real time; it fails when a stop is not
# honoured, something reported done was not, or memory, file descriptors or
# threads grow. Minutes, not part of make test.
SOAK_OPERATIONS ?= 100000
soak: $(NATIVE_DIR)/CMakeCache.txt
	$(CMAKE) --build $(NATIVE_DIR) -j$(JOBS) --target ide_side_soak
	SOAK_OPERATIONS=$(SOAK_OPERATIONS) $(NATIVE_DIR)/tests/soak/ide_side_soak

clean:
	-if [ -d $(WIN32_DIR)/wineprefix ]; then WINEPREFIX=$(CURDIR)/$(WIN32_DIR)/wineprefix wineserver -k; fi
	rm -rf $(NATIVE_DIR) $(WIN32_DIR) $(TSAN_DIR) $(ASAN_DIR) $(VSIX_DIR)
