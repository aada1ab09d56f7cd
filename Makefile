# Formiqa: everything a fresh Debian machine needs goes through these targets.
BUILD    ?= build
JOBS     ?= $(shell nproc)
# The Windows build: the mingw-w64 cross compiler, Wine for its tests, NSIS for its setup program,
# osslsigncode and openssl for signing (and its test), Python for the test reading the manifest, and
# what building RE2, libsodium, libxlsxwriter, libjpeg and qpdf from Debian's sources needs (windows/deps*.sh).
WINDOWS_PKGS := g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 nsis osslsigncode openssl python3 \
                dpkg-dev unicode-data autoconf automake libtool
WINDOWS_BUILD ?= build-windows
APT_PKGS := g++ cmake make pkg-config nlohmann-json3-dev libre2-dev zlib1g-dev libsodium-dev \
            libxlsxwriter-dev libcpp-httplib-dev googletest libgtest-dev chromium poppler-utils libqpdf-dev qpdf \
            python3-openpyxl \
            clang-19 libclang-rt-19-dev ccache lld xvfb x11-apps netpbm $(WINDOWS_PKGS)
SUDO     := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Fuzzing with libFuzzer: clang-19, as Debian 12's older clangs cannot read libstdc++ 12's <expected>.
FUZZ_BUILD   ?= $(BUILD)-fuzz
FUZZ_CXX     ?= clang++-19
FUZZ_SECONDS ?= 600
# The short check of `make test`: each fuzzer over its seeds and for 10 seconds more.
FUZZ_CHECK   := fuzz/run.sh $(FUZZ_BUILD) 10
# The unit tests run as this many ctest entries, all at once: most of their cases wait on the clock.
UNIT_TEST_SHARDS := 8

.PHONY: setup build lint run demo test bench pdf-corpus install package clean fuzz fuzz-build fuzz-check windows windows-build \
        docs-workbook

setup:
	@if ! dpkg -s $(APT_PKGS) >/dev/null 2>&1; then \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $(APT_PKGS); \
	fi
	@# Node.js may come from elsewhere than Debian (with its own npm): install only what is missing.
	@if ! command -v node >/dev/null || ! command -v npm >/dev/null; then \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends \
	    $$(command -v node >/dev/null || echo nodejs) $$(command -v npm >/dev/null || echo npm); \
	fi
	@if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then \
	  npm ci --no-audit --no-fund; \
	fi
	@windows/deps.sh
	@windows/deps-qpdf.sh

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFORMIQA_UNIT_TEST_SHARDS=$(UNIT_TEST_SHARDS)
	cmake --build $(BUILD) -j $(JOBS)

# The JavaScript linter (eslint.config.js) over the page script, the tests, the portal's and the
# benchmarks' scripts.
lint:
	node_modules/.bin/eslint .

# Formiqa against the real portal (needs a display).
run: build
	./$(BUILD)/formiqa

# The practice portal on 127.0.0.1 and Formiqa pointed at it.
demo: build
	portal-sim/demo.sh $(BUILD)

# Every phase in turn, each timed. The node test files share nothing (ports, folders and browsers
# of their own) and wait on the portal much of the time, so three run at a time: on 2 cores that
# keeps both busy.
test:
	@tests/run-phases.sh \
	  "set-up"                          "$(MAKE) --no-print-directory setup" \
	  "lint"                            "$(MAKE) --no-print-directory lint" \
	  "build"                           "$(MAKE) --no-print-directory build" \
	  "unit tests, host in a browser"   "cd $(BUILD) && ctest --output-on-failure -j $$(( $(UNIT_TEST_SHARDS) + 1 ))" \
	  "fuzz build"                      "$(MAKE) --no-print-directory fuzz-build" \
	  "fuzz check"                      "$(FUZZ_CHECK)" \
	  "Windows build"                   "$(MAKE) --no-print-directory windows-build" \
	  "Windows tests under Wine"        "windows/run-tests.sh $(WINDOWS_BUILD)" \
	  "browser and end-to-end tests"    "node --test --test-concurrency=3 tests/"

# Pictures of the results workbook in LibreOffice Calc for the README, from the workbook the
# end-to-end tests keep (made once, not by make test).
docs-workbook:
	@if ! dpkg -s libreoffice-calc xdotool >/dev/null 2>&1; then \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends libreoffice-calc xdotool; \
	fi
	docs/workbook-pictures.sh $(BUILD)/test-output/workbooks/results.xlsx

# formiqa.exe, Formiqa-<version>-setup.exe and Formiqa-<version>-windows.zip in $(WINDOWS_BUILD).
# With FORMIQA_SIGN_PFX (a PKCS#12 file) formiqa.exe, the setup program and its uninstaller are signed;
# the password is read from the environment's FORMIQA_SIGN_PASSWORD (see README.md, "On Windows").
windows: setup windows-build

windows-build:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=windows/toolchain.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DFORMIQA_SIGN_PFX="$${FORMIQA_SIGN_PFX:+$$(realpath -m -- "$$FORMIQA_SIGN_PFX")}"
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

fuzz-build:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DFORMIQA_FUZZ=ON -DFORMIQA_TESTS=OFF \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

# Every fuzzer for FUZZ_SECONDS (default 600) each; findings in $(FUZZ_BUILD)/fuzz-findings/.
fuzz: setup fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-check: fuzz-build
	$(FUZZ_CHECK)

bench: setup build
	node bench/run.mjs $(BUILD)

# Regenerates the committed EXP-like PDFs of tests/fixtures/pdfs (CI only reads them).
CORPUS_PKGS := ghostscript libreoffice-calc
pdf-corpus: setup
	@if ! dpkg -s $(CORPUS_PKGS) >/dev/null 2>&1; then \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $(CORPUS_PKGS); \
	fi
	node tests/fixtures/pdfs/make-corpus.mjs

install: build
	cmake --install $(BUILD)

# The Debian package, $(BUILD)/formiqa_<version>_amd64.deb.
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD)
