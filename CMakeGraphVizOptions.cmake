# `cmake --graphviz=<file> <build dir>` draws the targets and their links
# (docs/folders.md lists what each may link). Test programs, Google
# Test and the benchmarks are left out of the drawing.
set(GRAPHVIZ_IGNORE_TARGETS ".*_tests$" "^bench_.*" "^GTest::.*" "^benchmark::.*")
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
