# Drives both builds: the native tree (Linux library, simulators, native
# tests) and the win32 tree (ZELKAR.dll cross-built with MinGW, tested under
# Wine). The folders can be moved: make test NATIVE_DIR=build/mine
.PHONY: all deps native win32 test test-native test-win32 demo clean

JOBS ?= 2
NATIVE_DIR ?= build/native
WIN32_DIR ?= build/win32
CMAKE ?= cmake
CTEST ?= ctest
XVFB_RUN = xvfb-run -a -s "-screen 0 1024x768x24"

all: native win32

deps:
	bash scripts/install-deps.sh

$(NATIVE_DIR)/CMakeCache.txt:
	$(CMAKE) -S . -B $(NATIVE_DIR)

$(WIN32_DIR)/CMakeCache.txt:
	$(CMAKE) -S . -B $(WIN32_DIR) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake

native: $(NATIVE_DIR)/CMakeCache.txt
	$(CMAKE) --build $(NATIVE_DIR) -j$(JOBS)

win32: $(WIN32_DIR)/CMakeCache.txt
	$(CMAKE) --build $(WIN32_DIR) -j$(JOBS)

# Both test runs always happen; the target fails if either did.
test: deps
	$(MAKE) native win32
	status=0; \
	$(MAKE) test-native || status=1; \
	$(MAKE) test-win32 || status=1; \
	exit $$status

test-native:
	$(CTEST) --test-dir $(NATIVE_DIR) --output-on-failure -j$(JOBS)

# Under a virtual display: the Windows tests open real windows. Where Wine
# cannot run at all they are skipped, and said so here.
test-win32:
	@wine --version >/dev/null 2>&1 || echo "NOTE: Wine cannot run on this machine" \
	  "($$(wine --version 2>&1 | tail -n 1)): the Wine tests will be skipped"
	$(XVFB_RUN) $(CTEST) --test-dir $(WIN32_DIR) --output-on-failure

demo: deps
	$(MAKE) native
	$(NATIVE_DIR)/demo/zelkar_demo

clean:
	-if [ -d $(WIN32_DIR)/wineprefix ]; then WINEPREFIX=$(CURDIR)/$(WIN32_DIR)/wineprefix wineserver -k; fi
	rm -rf $(NATIVE_DIR) $(WIN32_DIR)
