# make run  - set up, build and start Morvel
# make test - set up, build and run every test
# make package - set up, build and make the Debian package morvel_<version>_<arch>.deb here
BUILD ?= build

.PHONY: deps build run test package clean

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

package: build
	@rm -rf $(BUILD)/package
	@cpack --config $(BUILD)/CPackConfig.cmake -B $(BUILD)/package
	cp $(BUILD)/package/morvel_*.deb .

clean:
	rm -rf $(BUILD)
