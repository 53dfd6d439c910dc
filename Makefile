# make test   installs what is missing, checks formatting and include layering,
#             builds with sanitizers (warnings are errors) and runs every test
# make run    installs what is missing, builds and starts Vorn (with its
#             desktop entry installed for the user, see install-desktop)
# make install-desktop  installs the desktop entry that opens "vorn:" links in Vorn
# make bench  builds optimised and runs the benchmarks
.PHONY: all setup check test run install-desktop bench format clean

JOBS ?= $(shell nproc)
# A compile of one of the larger batches takes up to 5 GB, so a build runs no
# more compilers at once than the memory holds.
BUILD_JOBS ?= $(shell awk -v n=$(JOBS) '/MemTotal/ { m = int($$2 / 5242880); print (m < 1 ? 1 : (m < n ? m : n)) }' /proc/meminfo)
TEST_DIR ?= build/test
RUN_DIR ?= build/run
BENCH_DIR ?= build/bench
GENERATOR := -G Ninja
# Let clones in other folders share the compiler cache.
export CCACHE_BASEDIR := $(CURDIR)

# Tests that draw need a display; give them a virtual one when there is none.
ifeq ($(strip $(DISPLAY)$(WAYLAND_DISPLAY)),)
XVFB := xvfb-run -a
endif

all: test

setup:
	@bash scripts/setup

SOURCES = git ls-files -- 'kivo/*.h' 'kivo/*.cpp' 'VornCore/*.h' 'VornCore/*.cpp' 'Vorn/*.h' 'Vorn/*.cpp' \
	'VornMacSupport/*.h' 'VornMacSupport/*.cpp' 'bench/*.h' 'bench/*.cpp'

# The tree must be formatted by its .clang-format, and includes must follow
# the layering (scripts/check-includes says which way they may point).
check:
	@$(SOURCES) | xargs clang-format --dry-run --Werror
	@python3 scripts/check-includes

test: setup check
	cmake -S . -B $(TEST_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON -DVORN_BUILD_TESTS=ON -DVORN_WERROR=ON
	cmake --build $(TEST_DIR) -j $(BUILD_JOBS)
	cd $(TEST_DIR) && $(XVFB) ctest --output-on-failure -j $(JOBS) --timeout 600

run: setup
	cmake -S . -B $(RUN_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_BUILD_TESTS=OFF
	cmake --build $(RUN_DIR) -j $(BUILD_JOBS) --target Vorn
	@$(MAKE) --no-print-directory install-desktop
	$(RUN_DIR)/Vorn/Vorn

# The user's desktop entry for the built executable; it makes Vorn the
# handler of "vorn:" links (a second start hands the link to the running one).
DESKTOP_DIR ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/applications
install-desktop:
	@mkdir -p $(DESKTOP_DIR)
	@sed 's|@VORN_EXECUTABLE@|$(abspath $(RUN_DIR))/Vorn/Vorn|' share/vorn.desktop.in > $(DESKTOP_DIR)/vorn.desktop
	@if command -v update-desktop-database >/dev/null; then update-desktop-database -q $(DESKTOP_DIR) || true; fi
	@if command -v xdg-mime >/dev/null; then xdg-mime default vorn.desktop x-scheme-handler/vorn || true; fi
	@echo "Installed $(DESKTOP_DIR)/vorn.desktop"

bench: setup
	cmake -S . -B $(BENCH_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(BUILD_JOBS)
	@set -e; for b in $(BENCH_DIR)/bench/bench_*; do echo "== $$(basename $$b)"; $(XVFB) $$b --benchmark_counters_tabular=true; done

format:
	$(SOURCES) | xargs clang-format -i

clean:
	rm -rf build
