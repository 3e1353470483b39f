# The configure options of the two builds, shared by scripts/build.sh and
# scripts/test.sh (sourced), so that a build made by one is up to date for
# the other.
#
# Release: optimised, with line tables (debug information enough for a
# failing test, at a fraction of the build time of full debug information).
ZEL_RELEASE_OPTIONS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
# Sanitizers: AddressSanitizer and UndefinedBehaviorSanitizer at -O1, with
# the collector stress switch.
ZEL_SANITIZE_OPTIONS=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" -DZEL_SANITIZE=ON)
