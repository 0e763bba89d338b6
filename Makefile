# make run  - set up, build and start Morvel
# make test - set up, build and run every test
BUILD ?= build

.PHONY: deps build run test clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -G Ninja >/dev/null
	@cmake --build $(BUILD)

run: build
	$(BUILD)/app/morvel

test: build
	@scripts/setup-print-queue
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure

clean:
	rm -rf $(BUILD)
