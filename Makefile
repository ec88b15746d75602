# Front door of the build: see README.md.
JOBS    ?= $(shell nproc)
RELEASE := build/release
ASAN    := build/asan
FUZZ    := build/fuzz
TSAN    := build/tsan

# The threaded test suites that tsan-test runs, by label. A suite joins by adding its label here;
# its tests are built as the executable <label>_tests. Tests that also carry the label
# sound_device play through a real audio device and stay out.
TSAN_LABELS := Streams jutl cs dc clwdll macos Components_Audio2 Components_Browser Components_Clipboard Components_File Components_Print e2e
tsan_label_regex := ^($(subst $(eval) ,|,$(strip $(TSAN_LABELS))))$$
# Tests that unlock a lock they do not hold on purpose, to see the failure reported; the
# sanitizer rightly stops them, so they are left out there by name.
TSAN_SKIPPED := Mutex.IsRecursiveAndReportsUnlockFailure Mutex.SynchronizedReleasesAtScopeEnd
# Helper programs that tests of those labels run.
TSAN_HELPERS := streams_oracle_tool zu-vovezu dc_screen_tests dc_menu_screen_tests dc_input_screen_tests \
  dc_loose_screen_tests clwdll_dialog_screen_tests macos_screen_tests jutl_box_screen_tests destroy_windows_of
tsan_skipped_regex := ^($(subst $(eval) ,|,$(strip $(TSAN_SKIPPED))))$$
CMAKE   := cmake -G Ninja -Wno-dev

.PHONY: all deps build run install-url-scheme test asan-test tsan-test bench soak fuzz clean

all: build

deps:
	@bash .ci/deps.sh

build:
	@$(CMAKE) -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

run: deps build
	@$(RELEASE)/app/macos/zu-vovezu $(ARGS)

# Registers the built client as the user's handler of mtolvane:// links (does not build).
URL_HANDLER := mtolvane-url-handler.desktop
# xdg-open's generic mode runs Exec's first word as it stands, so a program path with blanks or
# other characters that need quoting is replaced by a link in the user's bin folder.
install-url-scheme:
	@test -f "$(RELEASE)/app/macos/$(URL_HANDLER)" || { echo "Build the client first (make)."; exit 1; }
	@apps="$${XDG_DATA_HOME:-$$HOME/.local/share}/applications"; \
	 program="$$(cd "$(RELEASE)/app/macos" && pwd)/zu-vovezu"; \
	 case "$$program" in *[!A-Za-z0-9_./+,=:@%-]*) \
	   bin="$${XDG_BIN_HOME:-$$HOME/.local/bin}"; \
	   case "$$bin" in *[!A-Za-z0-9_./+,=:@%-]*) \
	     echo "The link to $$program would lie in $$bin, which needs quoting too: set XDG_BIN_HOME."; exit 1;; esac; \
	   mkdir -p "$$bin" && ln -sfn "$$program" "$$bin/zu-vovezu" && program="$$bin/zu-vovezu";; esac; \
	 mkdir -p "$$apps" && \
	 sed "s|^Exec=.*|Exec=$$program %u|" "$(RELEASE)/app/macos/$(URL_HANDLER)" > "$$apps/$(URL_HANDLER)" && \
	 xdg-mime default $(URL_HANDLER) x-scheme-handler/mtolvane

test: deps build
	@ctest --test-dir $(RELEASE) --output-on-failure -j $(JOBS) --timeout 300

asan-test: deps
	@$(CMAKE) -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCORVANE_BENCH=OFF >/dev/null
	@cmake --build $(ASAN) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS) --timeout 600

tsan-test: deps
	@CC=clang CXX=clang++ $(CMAKE) -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TSAN=ON -DCORVANE_BENCH=OFF >/dev/null
	@cmake --build $(TSAN) -j $(JOBS) --target $(addsuffix _tests,$(TSAN_LABELS)) $(TSAN_HELPERS)
	@TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/dc/mesa-tsan.supp \
	  ctest --test-dir $(TSAN) --output-on-failure -j $(JOBS) --timeout 600 -L '$(tsan_label_regex)' -LE '^sound_device$$' \
	  -E '$(tsan_skipped_regex)'

bench: deps
	@$(CMAKE) -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS) --target run_benchmarks

# The soak at full size: 200 000 requests per peer and transport; prints each run's figures.
SOAK_REQUESTS ?= 200000
soak: deps
	@$(CMAKE) -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS) --target e2e_tests
	@cd tests/e2e && CORVANE_SOAK_REQUESTS=$(SOAK_REQUESTS) $(CURDIR)/$(RELEASE)/tests/e2e/e2e_tests --gtest_filter='Transports/Soak.*'

fuzz: deps
	@CC=clang CXX=clang++ $(CMAKE) -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_FUZZ=ON -DCORVANE_FUZZ_JOBS=$(JOBS) >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS) --target run_fuzzers

clean:
	rm -rf build
