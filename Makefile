# The two set-up commands are `make run` and `make test`; the rest are their parts.
SHELL := /bin/bash
.DEFAULT_GOAL := build
JOBS ?= $(shell nproc)

# A real shop's cloud configuration lives in config/tienda.json (kept out of git).
# Without it, `make build`/`make run` use the local emulators of config/demo.json.
CONFIG ?= $(if $(wildcard config/tienda.json),config/tienda.json,config/demo.json)
PAGE_SOURCES := $(shell find page -type f 2>/dev/null)
LAUNCHER_SOURCES := $(shell find launcher -type f 2>/dev/null)

.PHONY: deps build page launcher reglas run test test-launcher test-page test-e2e test-windows windows bench bench-almacen bench-sync soak clean

deps:
	@tools/deps.sh

build: deps page launcher

page: build/index.html
build/index.html: $(PAGE_SOURCES) $(CONFIG) FORCE
	@node page/build.mjs --config $(CONFIG) --out $@

launcher: build/index.html
	@cmake -S launcher -B build/launcher -G Ninja -DCMAKE_BUILD_TYPE=Release -DPAGINA_HTML=$(CURDIR)/build/index.html >/dev/null
	@cmake --build build/launcher -j $(JOBS)
	@cp --remove-destination build/launcher/Tormelin-Store-Programa build/Tormelin-Store-Programa

# The test build: same sources, local emulators and local fixture services.
build/pruebas/index.html: $(PAGE_SOURCES) config/pruebas.json FORCE
	@node page/build.mjs --config config/pruebas.json --out $@

build/pruebas/Tormelin-Store-Programa: build/pruebas/index.html FORCE
	@cmake -S launcher -B build/launcher-pruebas -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPAGINA_HTML=$(CURDIR)/build/pruebas/index.html >/dev/null
	@cmake --build build/launcher-pruebas -j $(JOBS)
	@cp --remove-destination build/launcher-pruebas/Tormelin-Store-Programa $@

# The access rules to publish for the shop of $(CONFIG): firestore.rules with
# its owner account (the configuration's "duena").
reglas: build/firestore.rules
build/firestore.rules: firestore.rules tools/reglas.mjs $(CONFIG)
	@node tools/reglas.mjs --config $(CONFIG) --out $@

run: build
	@tools/run.sh

test: deps
	@$(MAKE) --no-print-directory test-launcher test-page test-e2e test-windows

test-launcher: build/pruebas/Tormelin-Store-Programa
	@cd build/launcher-pruebas && ctest --output-on-failure -j $(JOBS)

# Each page test file keeps one core busy: as many at once as there are cores
# (node's own default leaves one idle, half of a two-core machine).
test-page: build/pruebas/index.html
	@node tools/tipos.mjs
	@node --test --test-concurrency=$(JOBS) tests/page/

test-e2e: build/pruebas/Tormelin-Store-Programa
	@tools/e2e.sh

# The cloud sync's seeded random runs over many seeds (VUELTAS, SEMILLA: see the scripts),
# then SEMILLAS_NAVEGADOR new seeds of the two-device run in the real browser
# (tests/e2e/sync-azar.test.mjs, about 5 minutes each).
SEMILLAS_NAVEGADOR ?= 4
soak: build/pruebas/Tormelin-Store-Programa
	@node tests/page/sync-soak.mjs
	@env -u SEMILLA SEMILLAS=$(SEMILLAS_NAVEGADOR) tools/aislado.sh tools/e2e.sh tests/e2e/sync-azar.test.mjs

test-windows:
	@if [ -x tools/wine-smoke.sh ]; then tools/wine-smoke.sh; else echo "windows: sin prueba todavía"; fi

windows: deps
	@if [ -x tools/windows.sh ]; then tools/windows.sh; else echo "windows: sin compilación todavía"; exit 1; fi

bench: build
	@bench/run.sh

bench-almacen: build/pruebas/index.html
	@tools/aislado.sh node bench/almacen.mjs

bench-sync: build/pruebas/index.html
	@tools/aislado.sh node bench/sync.mjs

clean:
	rm -rf build

FORCE:
