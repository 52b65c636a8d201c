# make run   - install what is missing, build the optimised hub and run it in the console
# make test  - install what is missing, build everything with sanitizers and run every test
# make tsan  - build the hub and the desktop app with ThreadSanitizer and run their tests (a build of its own)
# make bench - the hub's speed and memory benchmark, then the desktop app's start and memory, and
#              the weight of the front end's first view
# make run-app - install what is missing, build the optimised desktop app and open it

SHELL := /bin/bash
JOBS := $(shell nproc)

# ccache keys on paths relative to the checkout, so another clone reuses the same cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

# The test build's cloud: a fake on loopback inside each test's own network namespace.
TEST_CLOUD_API_BASE := http://127.0.0.1:18471
# The same fake stands in for the sign-in service in the front end's test build.
TEST_AUTH_EMULATOR := $(TEST_CLOUD_API_BASE)
# The test build's release host and web app channel: HTTPS servers on loopback whose certificates
# a test authority signs (the tests hand it to OpenSSL through SSL_CERT_FILE), and the test
# updater key, whose secret half the tests sign with.
TEST_RELEASE_HOST := https://127.0.0.1:18472
TEST_WEB_CHANNEL_URL := https://127.0.0.1:18473/web/stable
TEST_UPDATER_PUBKEY := $(shell sed -n 2p testing/update_keys/updater.pub)
# What a test build (folder $(1)) is built with: every built-in address on loopback, the test
# updater key, and the desktop app's privileged helper as that build makes it with the folder it
# installs the hub below: the tests mount a private one over it, each in a mount namespace of its
# own.
test_settings = \
  -DOVIK_CLOUD_API_BASE=$(TEST_CLOUD_API_BASE) \
  -DOVIK_AUTH_EMULATOR=$(TEST_AUTH_EMULATOR) \
  -DOVIK_RELEASE_LATEST_URL=$(TEST_RELEASE_HOST)/hub/releases/latest \
  -DOVIK_RELEASE_DOWNLOAD_BASE=$(TEST_RELEASE_HOST)/hub/releases/latest/download \
  -DOVIK_ROUTER_OS_RELEASE_PREFIX=$(TEST_RELEASE_HOST)/router-os/ \
  -DOVIK_WEB_CHANNEL_URL=$(TEST_WEB_CHANNEL_URL) \
  -DOVIK_UPDATER_PUBKEY=$(TEST_UPDATER_PUBKEY) \
  -DOVIK_HUB_ADMIN_PROGRAM=$(CURDIR)/$(1)/app/hub_admin/ovik-hub-admin \
  -DOVIK_HUB_INSTALL_ROOT=$(CURDIR)/$(1)/hub-install-root \
  -DOVIK_APP_AUTOMATION=ON

.PHONY: setup run run-app test tsan bench build-release build-test

setup:
	@scripts/setup

build-release: setup
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVIK_TESTS=OFF
	cmake --build build/release -j$(JOBS)

run: build-release
	mkdir -p .state
	SW_HUB_STATE_DIR=$(CURDIR)/.state build/release/hub/ovik-hub

# The desktop app on this desktop, in a network namespace of its own like everything else: only
# loopback, so it opens and shows the front end, but reaches no device and no cloud.
run-app: build-release
	scripts/netns-run build/release/app/app

# Shared libraries, so that the test programs do not each carry the whole hub, and line tables
# only, compressed: enough for the sanitizers' reports to name file and line. Full debug
# information in static programs took 7 GB of disk.
build-test: setup
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -gz -O1" -DOVIK_SANITIZE=ON \
	  -DBUILD_SHARED_LIBS=ON \
	  -DOVIK_WERROR=ON $(call test_settings,build/test)
	cmake --build build/test -j$(JOBS)

test: build-test
	cd build/test && ctest --output-on-failure -j$(JOBS)

# The hub's and the desktop app's tests under ThreadSanitizer, which cannot share a build with
# AddressSanitizer: a build of its own, so it is a target of its own rather than part of make
# test's time budget. GLib, GTK, WebKit and JavaScriptCore are not built with the sanitizer: it
# does not see their locks, so it is told to leave alone what happens inside them. Both folders'
# tests run even when the first fails.
tsan: setup
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -gz -O1" \
	  -DOVIK_SANITIZE_THREAD=ON -DBUILD_SHARED_LIBS=ON $(call test_settings,build/tsan)
	cmake --build build/tsan -j$(JOBS) --target hub/all app/all
	status=0; \
	(cd build/tsan/hub && ctest --output-on-failure -j$(JOBS)) || status=1; \
	(cd build/tsan/app && TSAN_OPTIONS="ignore_noninstrumented_modules=1 $${TSAN_OPTIONS:-}" \
	  ctest --output-on-failure -j$(JOBS)) || status=1; \
	exit $$status

bench: build-release
	scripts/bench build/release/hub/ovik-hub
	scripts/bench-app build/release/app/app_startup_bench
	cd app/web && node bench/run.mjs bench/first_view.mjs
