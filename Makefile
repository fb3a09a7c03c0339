# Two entry points; both go through scripts/bootstrap.sh, which installs what
# is missing and builds.
.PHONY: demo test asan bench format gallery

demo:
	scripts/bootstrap.sh build default
	scripts/demo.sh

test:
	scripts/bootstrap.sh test default

asan:
	scripts/bootstrap.sh test asan

bench:
	scripts/bootstrap.sh bench-deps
	scripts/bootstrap.sh build release
	scripts/bench.sh

# The pyx command line's picture gallery in docs/gallery (shown in README.md).
gallery:
	scripts/bootstrap.sh build default
	scripts/gallery.sh

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i
